#pragma once
// The modal dialog that shows one text file read-only under a caption (the
// program's licence and credits). The file's encoding comes from its
// byte-order mark: UTF-8, UTF-16 or UTF-32 in either byte order, or 8-bit
// text (bytes as the code points 0 to 255) without one. Line ends are shown
// as they are.
//
// GUI thread only.

#include <cstdio>
#include <string>

class TextDlg {
public:
    // The whole text of a stream opened "rb", as UTF-8. A UTF-16 surrogate
    // pair is one character; a lone surrogate, a malformed UTF-8 sequence or
    // a value beyond U+10FFFF shows as U+FFFD; a code point 0 adds nothing.
    // A read error ends the text where it happened. Null gives the empty text.
    static std::string ReadText(std::FILE* file);
    // ReadText of the file at a UTF-8 path; the empty text when it cannot be
    // opened.
    static std::string LoadText(const std::string& path);
};
