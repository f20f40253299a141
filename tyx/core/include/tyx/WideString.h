#pragma once
// WideString: the framework's UTF-16 text value, the twin of String for
// texts wanted without conversion (window-class names, string-table texts,
// arguments of wide platform calls). Built from UTF-16, from UTF-8 (code
// page 65001) and from numbers. Positions and lengths count UTF-16 units; a
// search that finds nothing gives npos. A plain value, like String.

#include "tyx/String.h"

namespace tyx {

class TYX_API WideString {
public:
    using ResourceId = uint64_t;
    enum : size_t { npos = size_t(-1) };  // not found (a constant, so nothing to import)

    // --- Construction -------------------------------------------------------
    WideString() = default;
    WideString(const WideString& other) = default;
    // Substring; a position beyond the length throws std::out_of_range.
    WideString(const WideString& other, size_t position, size_t count);
    WideString(const wchar_t* text);
    // Exactly length units; null gives the empty text.
    WideString(const wchar_t* text, size_t length);
    WideString(wchar_t ch, int count);
    WideString(int value);
    WideString(long value);
    WideString(short value);
    WideString(unsigned value);
    WideString(unsigned long value);
    WideString(unsigned short value);
    // UTF-8 up to its NUL; null gives the empty text.
    WideString(const char* text);
    // The first length characters of the UTF-8 text (counted by lead bytes,
    // ending at its NUL in any case).
    WideString(const char* text, size_t length);
    WideString(const ResourceId& id, HINSTANCE instance);
    WideString(const ResourceId& id, const Module* module);
    ~WideString();

    WideString& operator=(const WideString& other);
    WideString& operator=(const wchar_t* text);
    WideString& operator=(const char* text);
    WideString& operator+=(const WideString& other);
    WideString& operator+=(const wchar_t* text);
    WideString& operator+=(wchar_t ch);

    // --- Changing operations -------------------------------------------------
    WideString& TrimLeft(wchar_t ch);
    WideString& TrimRight(wchar_t ch);
    // Unit by unit through towlower/towupper up to the first NUL unit.
    WideString& ToLower();
    WideString& ToUpper();

    // --- Queries -------------------------------------------------------------
    const wchar_t* CStr() const { return text_.c_str(); }
    size_t Length() const { return text_.size(); }
    bool IsEmpty() const { return text_.empty(); }

    size_t Find(const wchar_t* text, size_t position = 0) const;
    size_t Find(wchar_t ch, size_t position = 0) const;
    bool Contains(const WideString& other) const { return Find(other.CStr()) != npos; }
    bool Contains(wchar_t ch) const { return Find(ch) != npos; }
    // swscanf "%d" (0 when the text holds no number).
    int ToInt() const;
    int64_t ToLong() const;
    // swscanf "%f": float precision, widened.
    double ToDouble() const;
    // Exactly the units of the text; freed with SysFreeString. Throws
    // XOutOfMemory when it cannot be allocated.
    BSTR ToBSTR() const;

    bool operator<(const WideString& other) const { return text_ < other.text_; }
    bool operator==(const WideString& other) const { return text_ == other.text_; }

    // --- Static operations ---------------------------------------------------
    static WideString Format(const wchar_t* format, ...);
    // A new[] buffer the caller deletes with delete[]; null without memory.
    // In a wide format %s is a wide string and %S a narrow one.
    static wchar_t* Vformat(const wchar_t* format, va_list arguments);
    // The string-table entry's units as they are; empty when missing.
    static WideString Load(const ResourceId& id, HINSTANCE instance);
    // Through the module's resource registry (Module::LoadWideString); a
    // null module reads the program's own executable.
    static WideString Load(const ResourceId& id, const Module* module);
    static WideString LoadFormat(const ResourceId& id, HINSTANCE instance, ...);
    // The module's instance (null: the program's own executable).
    static WideString LoadFormat(const ResourceId& id, const Module* module, ...);

private:
    std::wstring text_;
};

} // namespace tyx
