#pragma once
// The modal dialog that shows one text file read-only under a caption (the
// program's licence and credits). The file's encoding comes from its
// byte-order mark: UTF-8, UTF-16 or UTF-32 in either byte order, or 8-bit
// text (bytes as the code points 0 to 255) without one. Line ends are shown
// as they are. The dialog comes up centred over its parent.
//
// GUI thread only.

#include "tyx/Dialog.h"

#include <cstdio>
#include <string>

class TextDlg : public tyx::Dialog {
    TYX_DISPATCH_CLASS(TextDlg)
public:
    // The dialog over template 401 of the editor's module, its only button
    // ending it (IDCANCEL, as Escape and closing do); caption and path
    // (UTF-8) are copied. The creator runs DoModal.
    TextDlg(tyx::Window* parent, const std::string& caption, const std::string& path);
    ~TextDlg() override;

    // One modal run with the framework window of the handle as parent (no
    // parent for a handle without one), as the License and Credits commands
    // run it.
    static void Show(HWND parent, const std::string& caption, const std::string& path);

    // The caption, then the file's text into the edit (empty when the file
    // cannot be read).
    BOOL OnInitDialog(HWND focus) override;

    const std::string& GetCaption() const { return caption_; }
    const std::string& GetPath() const { return path_; }

    // The whole text of a stream opened "rb", as UTF-8. A UTF-16 surrogate
    // pair is one character; a lone surrogate, a malformed UTF-8 sequence or
    // a value beyond U+10FFFF shows as U+FFFD; a code point 0 adds nothing.
    // A read error ends the text where it happened. Null gives the empty text.
    static std::string ReadText(std::FILE* file);
    // ReadText of the file at a UTF-8 path; the empty text when it cannot be
    // opened.
    static std::string LoadText(const std::string& path);

private:
    std::string caption_;
    std::string path_;
};
