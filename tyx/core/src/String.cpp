/*
 * Implements a byte string over std::string that treats its text as UTF-8 when converting to or
 * from UTF-16. Wide input goes through fromWide, numbers through the digit writers, and resource
 * texts through Load, which reads UTF-16 units and uses the wide constructor. The formatting calls
 * share Vformat or formatLoaded. Null text pointers are taken as empty text by the constructors,
 * assignments and appends.
 */
#include "tyx/String.h"

#include "Crt.h"
#include "TextValues.h"
#include "StringTable.h"
#include "tyx/Buffers.h"
#include "tyx/Exceptions.h"
#include "tyx/Module.h"

#include <cctype>
#include <cstdlib>

namespace tyx {

namespace {

// The text of a narrow buffer over count UTF-16 units (-1: to the terminator).
std::string fromWide(const wchar_t* text, int count) {
    if (!text || count == 0) return std::string();
    NarrowBuffer<512> buffer(text, CP_UTF8, count);
    // The buffer is copied up to its first zero byte, so a zero unit inside a counted text ends
    // the result there.
    return buffer.text ? std::string(buffer.text) : std::string();
}

std::string decimal(int value) {
    // Room for the longest int, "-2147483648", which is 11 characters, and the terminator. The
    // unsigned version needs one less, as 4294967295 has 10 digits and no sign.
    char out[12];
    String::FormatInt(value, out);
    return out;
}

std::string decimal(unsigned value) {
    char out[11];
    String::FormatUInt(value, out);
    return out;
}

// Digits of value, last first, into the end of scratch; returns the first.
char* digitsOf(uint64_t value, char* end) {
    char* p = end;
    // The test comes after the first digit, so 0 gives "0" and not an empty text. For 120 the loop
    // writes 0, 2, 1 from the end backwards and returns the address of the 1. No terminator is
    // written.
    do {
        *--p = char('0' + value % 10);
        value /= 10;
    } while (value);
    return p;
}

} // namespace

String::String(const String& other, size_t position, size_t count) : text_(other.text_, position, count) {}

String::String(const char* text) : text_(text ? text : "") {}

String::String(const char* text, size_t length) {
    if (text) text_.assign(text, length);
}

// A zero or negative count gives an empty string; cast directly to size_t, -1 would ask for a huge
// one.
String::String(char ch, int count) : text_(size_t(count > 0 ? count : 0), ch) {}

String::String(int value) : text_(decimal(value)) {}

// A long has 32 bits on Windows, so the cast to int loses nothing.
String::String(long value) : text_(decimal(int(value))) {}

String::String(short value) : text_(decimal(int(value))) {}

String::String(unsigned value) : text_(decimal(value)) {}

String::String(unsigned long value) : text_(decimal(unsigned(value))) {}

String::String(unsigned short value) : text_(decimal(unsigned(value))) {}

String::String(const wchar_t* text) : text_(fromWide(text, -1)) {}

// The conversion takes an int count, in which -1 means "to the terminator". A length above INT_MAX
// could turn into such a value, so it gives an empty string instead.
String::String(const wchar_t* text, size_t length)
    : text_(length > size_t(INT_MAX) ? std::string() : fromWide(text, int(length))) {}

String::String(const ResourceId& id, HINSTANCE instance) : String(Load(id, instance)) {}

String::String(const ResourceId& id, const Module* module) : String(Load(id, module)) {}

String::~String() = default;

String& String::operator=(const String& other) {
    text_ = other.text_;
    return *this;
}

String& String::operator=(const char* text) {
    text_ = text ? text : "";
    return *this;
}

String& String::operator=(const wchar_t* text) {
    text_ = fromWide(text, -1);
    return *this;
}

String& String::operator+=(const String& other) {
    text_ += other.text_;
    return *this;
}

String& String::operator+=(const char* text) {
    if (text) text_ += text;
    return *this;
}

String& String::operator+=(char ch) {
    text_ += ch;
    return *this;
}

String& String::TrimLeft(char ch) {
    detail::trimLeft(text_, ch);
    return *this;
}

String& String::TrimRight(char ch) {
    detail::trimRight(text_, ch);
    return *this;
}

String& String::ToLower() {
    // The cast to unsigned char is needed because tolower is undefined for negative values other
    // than EOF, and bytes from 128 up are negative in a signed char.
    detail::mapUntilNul(text_, [](char c) { return char(std::tolower(static_cast<unsigned char>(c))); });
    return *this;
}

String& String::ToUpper() {
    detail::mapUntilNul(text_, [](char c) { return char(std::toupper(static_cast<unsigned char>(c))); });
    return *this;
}

size_t String::Find(const char* text, size_t position) const { return text_.find(text, position); }

size_t String::Find(char ch, size_t position) const { return text_.find(ch, position); }

int String::ToInt() const { return int(std::atol(text_.c_str())); }

int64_t String::ToLong() const { return int64_t(std::atol(text_.c_str())); }

double String::ToDouble() const { return std::atof(text_.c_str()); }

// The caller owns the result and frees it with SysFreeString. An empty string gives an allocated
// BSTR of length 0, not null.
BSTR String::ToBSTR() const {
    int units = 0;
    if (!text_.empty()) {
        if (text_.size() > size_t(INT_MAX)) throw XOutOfMemory();
        // The first pass only counts units, the second fills the BSTR. The byte count leaves out
        // the terminator, which SysAllocStringLen adds itself, and zero bytes inside the text are
        // kept.
        units = MultiByteToWideChar(CP_UTF8, 0, text_.data(), int(text_.size()), nullptr, 0);
    }
    BSTR result = SysAllocStringLen(nullptr, UINT(units));
    if (!result) throw XOutOfMemory();
    if (units) MultiByteToWideChar(CP_UTF8, 0, text_.data(), int(text_.size()), result, units);
    return result;
}

String String::Format(const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    String result = detail::takeText<String>(Vformat(format, arguments));
    va_end(arguments);
    return result;
}

char* String::Vformat(const char* format, va_list arguments) {
    return detail::formatWithEstimate(format, arguments);
}

String String::Load(const ResourceId& id, HINSTANCE instance) {
    std::wstring units = detail::loadStringTableEntry(instance, id);
    return String(units.data(), units.size());
}

String String::Load(const ResourceId& id, const Module* module) {
    // A null module falls back on a null instance.
    return Load(id, module ? module->GetInstance() : HINSTANCE(nullptr));
}

String String::LoadFormat(const ResourceId& id, const Module* module, ...) {
    va_list arguments;
    va_start(arguments, module);
    String result = detail::formatLoaded(Load(id, module), arguments);
    va_end(arguments);
    return result;
}

String String::LoadFormat(const ResourceId& id, HINSTANCE instance, ...) {
    va_list arguments;
    va_start(arguments, instance);
    String result = detail::formatLoaded(Load(id, instance), arguments);
    va_end(arguments);
    return result;
}

// out needs 12 bytes for the longest value and its terminator.
void String::FormatInt(int value, char* out) {
    char scratch[12];
    char* end = scratch + sizeof(scratch);
    // Negated in 64 bits, because -2147483648 has no positive counterpart in an int; here it
    // becomes 2147483648. Its 10 digits and the sign take 11 of the 12 scratch bytes.
    char* first = digitsOf(value < 0 ? 0 - uint64_t(int64_t(value)) : uint64_t(value), end);
    if (value < 0) *--first = '-';
    size_t length = size_t(end - first);
    std::memcpy(out, first, length);
    out[length] = 0;
}

// out needs 11 bytes: up to 10 digits and the terminator.
void String::FormatUInt(unsigned value, char* out) {
    char scratch[11];
    char* end = scratch + sizeof(scratch);
    char* first = digitsOf(value, end);
    size_t length = size_t(end - first);
    std::memcpy(out, first, length);
    out[length] = 0;
}

} // namespace tyx
