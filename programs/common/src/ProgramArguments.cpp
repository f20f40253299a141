/*
 * Rebuilds the process's own command line as UTF-8 texts and an argv-like pointer array that ends
 * in null, even when Windows fails to split the line.
 */
#include "helioscribe/programs/ProgramArguments.h"

#include "helioscribe/system/Utf.h"

#include <windows.h>

#include <shellapi.h>

namespace helioscribe::programs {

ProgramArguments::ProgramArguments() {
    int count = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!wide) {
        pointers_.push_back(nullptr);
        return;
    }
    try {
        for (int i = 0; i < count; ++i) texts_.push_back(system::wideToUtf8(wide[i]));
    } catch (...) {
        LocalFree(wide);
        throw;
    }
    LocalFree(wide);
    // Pointers are taken after the last push_back, since growth of texts_ can move the characters.
    for (std::string& text : texts_) pointers_.push_back(text.data());
    pointers_.push_back(nullptr);
}

} // namespace helioscribe::programs
