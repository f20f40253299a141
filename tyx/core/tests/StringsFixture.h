#pragma once
// The resource-only test DLL with a small string table (fixtures/strings.rc),
// loaded once for the string tests.

#include "tyx/Tyx.h"

#include <gtest/gtest.h>

inline HINSTANCE testStrings() {
    static HINSTANCE instance = LoadLibraryExW(L"tyx_test_strings.dll", nullptr, LOAD_LIBRARY_AS_DATAFILE_EXCLUSIVE);
    return instance;
}
