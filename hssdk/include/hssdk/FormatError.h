#pragma once
// The format error text: one text per thread that the image-format plug-in
// sets when one of its entries fails (a 0 or null result) and that callers
// read on the same thread right after the failed call. The core plug-in
// publishes the table "hssdk::FormatError"; hssdk::FormatError is the static
// facade over the bound table.
//
// Threads: any; each thread sees only its own text.

namespace hssdk {

struct FormatErrorServices {
    // Copies the text into the calling thread's slot; null changes nothing.
    void (*setMessage)(const char* text);
    // The calling thread's text, "" when never set; valid until the thread
    // sets another.
    const char* (*getMessage)();
};

// Bound by bindFormatServices; null while the table is not registered.
extern const FormatErrorServices* formatErrorServices;

// Forwards to the bound table; the table must be bound.
class FormatError {
public:
    static void setMessage(const char* text) { formatErrorServices->setMessage(text); }
    static const char* getMessage() { return formatErrorServices->getMessage(); }
};

// The calling thread's format error text, or the fallback when no
// FormatError table is bound or the text is empty; what the clients put into
// the exceptions they throw after a failed entry.
const char* formatErrorText(const char* fallback);

} // namespace hssdk
