#pragma once
// String: the framework's narrow text value, UTF-8 by convention; the text
// type of the framework's interfaces (window texts, resource and class
// names, menu texts, messages). Converted to and from UTF-16 with code page
// 65001 at the Win32 boundary. Copies are values. A plain value: distinct
// strings may be used on different threads, one string not changed while
// another thread reads it.
//
// Positions and lengths count bytes; a search that finds nothing gives
// String::npos (-1). Formatting allocates once from its own size estimate
// and cuts output beyond it (floating conversions always have room for the
// longest double); a format with a conversion the estimate does not know
// (anything but c C s S d i o u x X p e f g G n, with the size prefixes h l
// L) gives the empty text without reading an argument. Texts are loaded from Win32 string tables by instance.

#include "tyx/Tyx.h"

#include <oleauto.h>

#include <cstdarg>
#include <cstdint>
#include <string>

namespace tyx {

class Module;

class TYX_API String {
public:
    using ResourceId = uint64_t;  // a string-table id, 0 to 65535
    enum : size_t { npos = size_t(-1) };  // not found (a constant, so nothing to import)

    // --- Construction -------------------------------------------------------
    String() = default;
    String(const String& other) = default;
    // The other's bytes from position on, at most count of them; a position
    // beyond the length throws std::out_of_range.
    String(const String& other, size_t position, size_t count);
    // Up to the first NUL; null gives the empty text.
    String(const char* text);
    // Exactly length bytes; null gives the empty text.
    String(const char* text, size_t length);
    String(char ch, int count);
    String(int value);
    String(long value);
    String(short value);
    String(unsigned value);
    String(unsigned long value);
    String(unsigned short value);
    // UTF-16 up to the terminator, as UTF-8; null gives the empty text.
    String(const wchar_t* text);
    // Exactly length UTF-16 units, as UTF-8.
    String(const wchar_t* text, size_t length);
    String(const ResourceId& id, HINSTANCE instance);
    String(const ResourceId& id, const Module* module);
    ~String();

    String& operator=(const String& other);
    String& operator=(const char* text);
    String& operator=(const wchar_t* text);
    String& operator+=(const String& other);
    String& operator+=(const char* text);
    String& operator+=(char ch);

    // --- Changing operations -------------------------------------------------
    String& TrimLeft(char ch);
    String& TrimRight(char ch);
    // Byte-wise through the runtime's tolower/toupper up to the first NUL:
    // in the default locale only ASCII letters change.
    String& ToLower();
    String& ToUpper();

    // --- Queries -------------------------------------------------------------
    const char* CStr() const { return text_.c_str(); }
    size_t Length() const { return text_.size(); }
    bool IsEmpty() const { return text_.empty(); }

    // The first position at or after position where text occurs (text must
    // not be null; the empty text is found at position when that is at most
    // the length).
    size_t Find(const char* text, size_t position = 0) const;
    size_t Find(char ch, size_t position = 0) const;
    bool Contains(const String& other) const { return Find(other.CStr()) != npos; }
    bool Contains(char ch) const { return Find(ch) != npos; }
    // atol of the text (0 when it does not start with a number).
    int ToInt() const;
    int64_t ToLong() const;
    double ToDouble() const;
    // A new BSTR of the text read as UTF-8; the caller frees it with
    // SysFreeString. Throws XOutOfMemory when it cannot be allocated.
    BSTR ToBSTR() const;

    // Unsigned byte-wise order, a prefix first.
    bool operator<(const String& other) const { return text_ < other.text_; }
    bool operator==(const String& other) const { return text_ == other.text_; }

    // --- Static operations ---------------------------------------------------
    static String Format(const char* format, ...);
    // A new[] buffer the caller deletes with delete[]; null without memory.
    static char* Vformat(const char* format, va_list arguments);
    // The string-table text of id from instance; empty when it is missing.
    static String Load(const ResourceId& id, HINSTANCE instance);
    // From the module's instance (null: the program's own executable),
    // without its resource registry.
    static String Load(const ResourceId& id, const Module* module);
    // The loaded text used as a format for the arguments; empty, without
    // reading them, when the text is missing.
    static String LoadFormat(const ResourceId& id, HINSTANCE instance, ...);
    // The module's instance (null: the program's own executable).
    static String LoadFormat(const ResourceId& id, const Module* module, ...);
    // Decimal text and NUL: out holds 12 bytes (FormatInt) or 11 (FormatUInt).
    static void FormatInt(int value, char* out);
    static void FormatUInt(unsigned value, char* out);

private:
    std::string text_;
};

} // namespace tyx
