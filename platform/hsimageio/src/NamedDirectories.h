#pragma once
// The named directories a format's file object holds ("image", "exif",
// "gps", a format's own), each with a reference of its own that the
// destructor gives back. Set by the caller before a save, filled by the
// format when it reads a file.
//
// Threads: used by the one thread that uses the file object.

#include <map>
#include <string>

namespace hsimageio {

class NamedDirectories {
public:
    // area names the format in failure texts ("area : fault").
    explicit NamedDirectories(std::string area) : area_(std::move(area)) {}
    ~NamedDirectories();
    NamedDirectories(const NamedDirectories&) = delete;
    NamedDirectories& operator=(const NamedDirectories&) = delete;

    // Keeps the caller's directory under the name, replacing one kept there.
    void set(const char* name, void* directory);
    // The directory kept under the name (borrowed); FormatFailure when none is.
    void* get(const char* name) const;
    // The directory kept under the name, or null.
    void* find(const std::string& name) const;
    // Keeps a new directory handle (count 0) under the name; destroys it when
    // it cannot be kept. Returns the handle. A new empty directory when none
    // is given.
    void* keepNew(const std::string& name, void* handle = nullptr);

private:
    void keep(const std::string& name, void* handle);

    std::string area_;
    std::map<std::string, void*> directories_;
};

} // namespace hsimageio
