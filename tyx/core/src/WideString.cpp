/*
 * Holds UTF-16 text in one std::wstring, text_, and turns other kinds of value into it and back.
 * UTF-8 text goes through fromUtf8 and numbers through numberText, while resource strings come
 * from Load, on which the resource constructors and LoadFormat build. Null text counts as empty
 * when constructing or assigning and adds nothing when appending. The editing methods change text_
 * in place and return the object, so calls can be chained.
 */
#include "tyx/WideString.h"

#include "Crt.h"
#include "TextValues.h"
#include "StringTable.h"
#include "tyx/Buffers.h"
#include "tyx/Exceptions.h"
#include "tyx/Module.h"

#include <cstdio>
#include <cwctype>
#include <type_traits>

namespace tyx {

namespace {

// A null text, a maximum of 0 and a failed conversion give the same empty string, so callers
// cannot tell them apart.
std::wstring fromUtf8(const char* text, size_t maximum) {
    if (!text || maximum == 0) return std::wstring();
    WideBuffer<512> buffer(text, CP_UTF8, maximum);
    return buffer.text ? std::wstring(buffer.text, buffer.length) : std::wstring();
}

template <typename Number>
std::wstring numberText(Number value) {
    // %d and %u read an int-sized argument, so a wider type must be cast before it gets here. The
    // longest result, -2147483648, takes 11 units and a zero, well within the 16.
    static_assert(sizeof(Number) == sizeof(int));
    wchar_t out[16];
    crt::format(out, std::size(out), std::is_signed_v<Number> ? L"%d" : L"%u", value);
    // Guarantees an end for the std::wstring built from out, even if the formatting filled the
    // whole array.
    out[std::size(out) - 1] = 0;
    return out;
}

} // namespace

// A count past the end is cut to what is there, but a position beyond the length throws
// std::out_of_range.
WideString::WideString(const WideString& other, size_t position, size_t count) : text_(other.text_, position, count) {}

WideString::WideString(const wchar_t* text) : text_(text ? text : L"") {}

// Takes exactly length units, zeros among them included.
WideString::WideString(const wchar_t* text, size_t length) {
    if (text) text_.assign(text, length);
}

// A negative count gives an empty string instead of turning into a huge size_t.
WideString::WideString(wchar_t ch, int count) : text_(size_t(count > 0 ? count : 0), ch) {}

WideString::WideString(int value) : text_(numberText(int(value))) {}

// On Windows long has 32 bits like int, so the cast loses nothing.
WideString::WideString(long value) : text_(numberText(int(value))) {}

WideString::WideString(short value) : text_(numberText(int(value))) {}

WideString::WideString(unsigned value) : text_(numberText(unsigned(value))) {}

WideString::WideString(unsigned long value) : text_(numberText(unsigned(value))) {}

WideString::WideString(unsigned short value) : text_(numberText(int(value))) {}

WideString::WideString(const char* text) : text_(fromUtf8(text, SIZE_MAX)) {}

WideString::WideString(const char* text, size_t length) : text_(fromUtf8(text, length)) {}

WideString::WideString(const ResourceId& id, HINSTANCE instance) : WideString(Load(id, instance)) {}

WideString::WideString(const ResourceId& id, const Module* module) : WideString(Load(id, module)) {}

WideString::~WideString() = default;

WideString& WideString::operator=(const WideString& other) {
    text_ = other.text_;
    return *this;
}

WideString& WideString::operator=(const wchar_t* text) {
    text_ = text ? text : L"";
    return *this;
}

WideString& WideString::operator=(const char* text) {
    text_ = fromUtf8(text, SIZE_MAX);
    return *this;
}

WideString& WideString::operator+=(const WideString& other) {
    text_ += other.text_;
    return *this;
}

WideString& WideString::operator+=(const wchar_t* text) {
    if (text) text_ += text;
    return *this;
}

WideString& WideString::operator+=(wchar_t ch) {
    text_ += ch;
    return *this;
}

WideString& WideString::TrimLeft(wchar_t ch) {
    detail::trimLeft(text_, ch);
    return *this;
}

WideString& WideString::TrimRight(wchar_t ch) {
    detail::trimRight(text_, ch);
    return *this;
}

WideString& WideString::ToLower() {
    detail::mapUntilNul(text_, [](wchar_t c) { return wchar_t(std::towlower(c)); });
    return *this;
}

WideString& WideString::ToUpper() {
    detail::mapUntilNul(text_, [](wchar_t c) { return wchar_t(std::towupper(c)); });
    return *this;
}

// Returns npos when nothing is found; text must not be null.
size_t WideString::Find(const wchar_t* text, size_t position) const { return text_.find(text, position); }

size_t WideString::Find(wchar_t ch, size_t position) const { return text_.find(ch, position); }

// Reads leading digits after optional blanks and a sign: "12abc" gives 12. Without a number the
// preset 0 remains.
int WideString::ToInt() const {
    int value = 0;
    std::swscanf(text_.c_str(), L"%d", &value);
    return value;
}

int64_t WideString::ToLong() const { return ToInt(); }

double WideString::ToDouble() const {
    float value = 0;
    std::swscanf(text_.c_str(), L"%f", &value);
    return value;
}

// Passing the length keeps embedded zeros in the copy. The caller owns the result and frees it
// with SysFreeString.
BSTR WideString::ToBSTR() const {
    BSTR result = SysAllocStringLen(text_.data(), UINT(text_.size()));
    if (!result) throw XOutOfMemory();
    return result;
}

WideString WideString::Format(const wchar_t* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    WideString result = detail::takeText<WideString>(Vformat(format, arguments));
    va_end(arguments);
    return result;
}

wchar_t* WideString::Vformat(const wchar_t* format, va_list arguments) {
    return detail::formatWithEstimate(format, arguments);
}

WideString WideString::Load(const ResourceId& id, HINSTANCE instance) {
    std::wstring units = detail::loadStringTableEntry(instance, id);
    return WideString(units.data(), units.size());
}

WideString WideString::Load(const ResourceId& id, const Module* module) {
    // The cast selects the HINSTANCE overload; a bare nullptr would fit both and not compile.
    if (!module) return Load(id, HINSTANCE(nullptr));
    // Resource numbers have 16 bits, so a larger id cannot be a string number and gives an empty
    // string.
    return id > 0xFFFF ? WideString() : module->LoadWideString(unsigned(id));
}

WideString WideString::LoadFormat(const ResourceId& id, const Module* module, ...) {
    va_list arguments;
    va_start(arguments, module);
    // With a module, the text is loaded through its instance handle, not through LoadWideString as
    // in Load.
    WideString result = detail::formatLoaded(Load(id, module ? module->GetInstance() : HINSTANCE(nullptr)), arguments);
    va_end(arguments);
    return result;
}

WideString WideString::LoadFormat(const ResourceId& id, HINSTANCE instance, ...) {
    va_list arguments;
    va_start(arguments, instance);
    WideString result = detail::formatLoaded(Load(id, instance), arguments);
    va_end(arguments);
    return result;
}

} // namespace tyx
