#pragma once
// A fresh, empty folder below the user's temporary directory for one test;
// the destructor removes it with everything written into it.
// Paths are UTF-8 with '\' separators.

#include <string>

namespace helioscribe::testing {

class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::string& path() const { return path_; }
    // path() joined with a relative name.
    std::string file(const std::string& name) const;
    // Writes bytes to a file below the folder, creating nothing else.
    void write(const std::string& name, const std::string& bytes) const;
    // Reads a whole file as bytes.
    std::string read(const std::string& name) const;

private:
    std::string path_;
};

// Directory of the running test executable (UTF-8, no trailing separator).
std::string executableDirectory();

} // namespace helioscribe::testing
