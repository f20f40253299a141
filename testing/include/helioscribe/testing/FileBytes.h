#pragma once
// Whole files as bytes by UTF-8 path, for tests and for the stand-in
// programs they run as children. Users link the system library.

#include "helioscribe/system/TextFile.h"

#include <cstdio>
#include <string>

namespace helioscribe::testing {

// The file's bytes; empty when it cannot be read.
inline std::string readFileBytes(const std::string& path) {
    std::string bytes;
    if (std::FILE* file = system::openFile(path, "rb")) {
        char buffer[4096];
        for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;) bytes.append(buffer, n);
        std::fclose(file);
    }
    return bytes;
}

// Creates or replaces the file; false when not every byte was written.
inline bool writeFileBytes(const std::string& path, const std::string& bytes) {
    std::FILE* file = system::openFile(path, "wb");
    if (!file) return false;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    return std::fclose(file) == 0 && written;
}

} // namespace helioscribe::testing
