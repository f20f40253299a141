#pragma once
// Environment variables set for a scope, and the folders that a program a
// test runs keeps its files in.

#include "helioscribe/testing/TempFolder.h"

#include <initializer_list>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace helioscribe::testing {

// Sets variables of this process, and so of the children it starts, while
// the object lives; each one is then put back as it was (unset where it was
// unset), the last set first. Names and values are UTF-8.
class ScopedVariables {
public:
    ScopedVariables() = default;
    ScopedVariables(std::initializer_list<std::pair<const char*, std::string>> values);
    ~ScopedVariables();
    ScopedVariables(const ScopedVariables&) = delete;
    ScopedVariables& operator=(const ScopedVariables&) = delete;

    void set(const char* name, const std::string& value);

private:
    std::vector<std::pair<std::wstring, std::optional<std::wstring>>> saved_;
};

// The folders of a program that a test runs in its own process or starts:
// its settings in "user" below the test's folder (APPDATA and
// HELIO_USER_DIR) and its temporary files in "temp" (TMP and TEMP), made
// where missing and named by the variables while the object lives. At its
// start the program reads what other runs left in both, and settles some
// of it (the notes of saves that ended, the folders of runs that ended):
// in folders of its own it never reads or removes what a program of
// another test running meanwhile on the same Wine prefix leaves, nor that
// one what it leaves. Programs meant to share their temporary files (a
// second editor on the same save) are given the same folder as temp.
class ProgramFolders {
public:
    explicit ProgramFolders(const TempFolder& folder) : ProgramFolders(folder, folder.file("temp")) {}
    ProgramFolders(const TempFolder& folder, std::string temp);

    const std::string user;
    const std::string temp;

private:
    ScopedVariables variables_;
};

} // namespace helioscribe::testing
