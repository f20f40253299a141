/*
 * Carries error texts in exceptions. XBase keeps its text in a fixed field inside the object, so
 * copying one needs no allocation; XTyx adds a code and can take its text from a module's string
 * table, with the system's error text as the fallback. Report hands an exception to a module's
 * handler.
 */
#include "tyx/Exceptions.h"

#include "Crt.h"
#include "tyx/Module.h"

#include <cstring>

namespace tyx {

XBase::XBase() { text_[0] = 0; }

XBase::XBase(const char* text) { SetText(text); }

XBase::XBase(const XBase& other) { SetText(other.text_); }

XBase& XBase::operator=(const XBase& other) {
    if (this != &other) SetText(other.text_);
    return *this;
}

XBase::~XBase() = default;

void XBase::SetText(const char* text) {
    // Longer texts are cut to the field.
    size_t length = text ? strnlen(text, sizeof(text_) - 1) : 0;
    std::memcpy(text_, text ? text : "", length);
    text_[length] = 0;
}

// Returns a block that the system allocated: the caller frees it with LocalFree. It is null if the
// code has no text. The trailing line break is removed so that the text can stand inside a
// sentence.
char* XBase::SystemErrorText(DWORD errorCode) {
    char* text = nullptr;
    // There are no arguments for inserts such as %1: they stay as written.
    DWORD length = FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                      FORMAT_MESSAGE_ARGUMENT_ARRAY | FORMAT_MESSAGE_IGNORE_INSERTS,
                                  nullptr, errorCode, 0, reinterpret_cast<char*>(&text), 0, nullptr);
    if (!length || !text) return nullptr;
    if (length && text[length - 1] == '\n') text[--length] = 0;
    if (length && text[length - 1] == '\r') text[--length] = 0;
    return text;
}

XTyx::XTyx(const char* text) : XBase(text), code_(0) {}

XTyx::XTyx(int stringNumber, const Module* module)
    : XBase(LoadText(nullptr, unsigned(stringNumber), module)), code_(stringNumber) {}

XTyx::XTyx(const XTyx& other) : XBase(other), code_(other.code_) {}

XTyx::~XTyx() = default;

XTyx* XTyx::Clone() const { return new XTyx(*this); }

// A null module means the library module; if that is missing too, the result is -1.
int XTyx::Report(Module* module) const {
    if (!module) module = Module::LibraryModule();
    return module ? module->HandleException(*this) : -1;
}

// The result points to one static buffer that the next call overwrites, so the text must be copied
// before then, as the XTyx constructor does through SetText. found, when given, tells a loaded
// string from the fallback text.
const char* XTyx::LoadText(int* found, unsigned number, const Module* module) {
    static char buffer[256];
    buffer[sizeof(buffer) - 1] = 0;
    bool loaded = module && LoadStringA(module->GetInstance(), number, buffer, int(sizeof(buffer))) != 0;
    if (found) *found = loaded ? 1 : 0;
    if (!loaded) {
        // The error code is read before any other call can change it.
        char* system = SystemErrorText(GetLastError());
        crt::format(buffer, sizeof(buffer) - 1, "Exception #%u %s", number, system ? system : "");
        if (system) LocalFree(system);
    }
    return buffer;
}

XAlloc::XAlloc(const char* text) : XTyx(text) {}

XOutOfMemory::XOutOfMemory() : XTyx(kStringOutOfMemory, Module::LibraryModule()) {}

} // namespace tyx
