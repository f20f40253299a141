#pragma once
// The framework's exception family. XBase carries a fixed 256-byte text, so
// building an exception never allocates and cannot fail; XTyx adds the
// number of the framework string whose text it carries (0 for a plain text).
// Texts are ANSI (loaded with LoadStringA and FormatMessageA), unlike the
// UTF-8 texts of the rest of the framework. Thrown by value, caught by
// reference; the message loop and the window procedure catch XTyx and park a
// Clone of it.
//
// Framework string numbers are listed in tyx220.rc (32729-32767).

#include "tyx/Tyx.h"

namespace tyx {

class Module;

// Framework string numbers thrown by the classes of this library.
enum : int {
    kStringOutOfMemory = 32761,     // "Not enough memory."
    kStringInvalidModule = 32760,   // "Invalid window handle."
};

class TYX_API XBase {
public:
    XBase();
    // Copies at most 255 characters of text (null gives the empty text).
    explicit XBase(const char* text);
    XBase(const XBase& other);
    XBase& operator=(const XBase& other);
    virtual ~XBase();

    const char* Text() const { return text_; }

    // The system's text for an error code without its trailing line end;
    // freed by the caller with LocalFree; null when the system has none.
    static char* SystemErrorText(DWORD errorCode);

protected:
    void SetText(const char* text);

private:
    char text_[256];
};

class TYX_API XTyx : public XBase {
public:
    // A plain text, code 0.
    explicit XTyx(const char* text);
    // The text LoadText gives for the string number and module.
    XTyx(int stringNumber, const Module* module);
    XTyx(const XTyx& other);
    ~XTyx() override;

    int Code() const { return code_; }

    // A new heap copy of text and code; derived classes that do not override
    // it clone as plain XTyx.
    virtual XTyx* Clone() const;

    // Module::HandleException of module (null: the library module) with
    // this exception: 0 go on, anything else stop.
    int Report(Module* module) const;

    // The string from the module's instance; when there is none, "Exception
    // #<number> " followed by the system's text for the last error. found,
    // when given, receives 1 when the string was loaded. One static buffer
    // serves every call (GUI thread only); callers copy at once.
    static const char* LoadText(int* found, unsigned number, const Module* module);

private:
    int code_;
};

// An allocation failure with a text of its own.
class TYX_API XAlloc : public XTyx {
public:
    explicit XAlloc(const char* text);
};

// Thrown when the string classes cannot allocate: string 32761.
class TYX_API XOutOfMemory : public XTyx {
public:
    XOutOfMemory();
};

} // namespace tyx
