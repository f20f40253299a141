/*
 * Looks up msvcrt's two bounded formatters by name and forwards each vformat overload to the one
 * of its character width. Each lookup runs once, on first use, and its pointer is kept.
 */
#include "Crt.h"

namespace tyx::crt {

namespace {

using NarrowFormatter = int(__cdecl*)(char*, size_t, const char*, va_list);
using WideFormatter = int(__cdecl*)(wchar_t*, size_t, const wchar_t*, va_list);

template <typename F>
F msvcrtFunction(const char* name) {
    HMODULE msvcrt = GetModuleHandleW(L"msvcrt.dll");
    // Needed only when the module is not loaded yet. It is not freed here, as the kept pointers
    // lead into it.
    if (!msvcrt) msvcrt = LoadLibraryW(L"msvcrt.dll");
    return reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(msvcrt, name)));
}

NarrowFormatter narrowFormatter() {
    static const NarrowFormatter f = msvcrtFunction<NarrowFormatter>("_vsnprintf");
    return f;
}

WideFormatter wideFormatter() {
    static const WideFormatter f = msvcrtFunction<WideFormatter>("_vsnwprintf");
    return f;
}

} // namespace

int vformat(char* buffer, size_t limit, const char* format, va_list arguments) {
    return narrowFormatter()(buffer, limit, format, arguments);
}

int vformat(wchar_t* buffer, size_t limit, const wchar_t* format, va_list arguments) {
    return wideFormatter()(buffer, limit, format, arguments);
}

} // namespace tyx::crt
