/*
 * Shows a text file in a modal dialog, tolerating damaged encoding. Show builds the dialog and
 * runs it; OnInitDialog then calls LoadText, which opens the path and passes the file to ReadText.
 * ReadText feeds the characters one at a time to CodePoints, which repairs surrogates and returns
 * UTF-8, converted to UTF-16 for the edit control.
 */
#include "views/TextDlg.h"

#include "app/HelioscribeApp.h"
#include "app/ResourceIds.h"

#include "helioscribe/system/Exceptions.h"
#include "helioscribe/system/TextFile.h"
#include "helioscribe/system/Utf.h"

#include <memory>
#include <vector>

namespace {

constexpr uint32_t replacement = 0xFFFD;

bool isHighSurrogate(uint32_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool isLowSurrogate(uint32_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// Collects code points as they are read, joining surrogate pairs and
// replacing what has no character of its own.
class CodePoints {
public:
    // A high surrogate is held back until the next value arrives. 0xD83D then 0xDE00 gives 0x10000
    // + (0x3D << 10) + 0x200 = 0x1F600. If no low one follows, the held one becomes a replacement
    // and the new value is still handled: 0xD83D then 'A' gives 0xFFFD, 'A'. Zeros are dropped
    // because finish ends the text with one.
    void add(uint32_t c) {
        if (pendingHigh_) {
            const uint32_t high = pendingHigh_;
            pendingHigh_ = 0;
            if (isLowSurrogate(c)) {
                points_.push_back(0x10000 + ((high - 0xD800) << 10) + (c - 0xDC00));
                return;
            }
            points_.push_back(replacement);
        }
        if (isHighSurrogate(c)) {
            pendingHigh_ = c;
        } else if (isLowSurrogate(c) || c > 0x10FFFF) {
            points_.push_back(replacement);
        } else if (c != 0) {
            points_.push_back(c);
        }
    }

    // Call it once, at the end: it appends the terminator to the collected points. A high
    // surrogate still waiting becomes a replacement.
    std::string finish() {
        if (pendingHigh_) points_.push_back(replacement);
        pendingHigh_ = 0;
        points_.push_back(0);
        return helioscribe::system::utf32ToUtf8(points_.data());
    }

private:
    std::vector<uint32_t> points_;
    uint32_t pendingHigh_ = 0;
};

} // namespace

std::string TextDlg::ReadText(std::FILE* file) {
    if (!file) return std::string();
    helioscribe::system::TextFileReader reader;
    reader.open(file);
    CodePoints text;
    for (;;) {
        int32_t c;
        try {
            c = reader.readChar();
        } catch (const helioscribe::system::Utf8Exception&) {
            // The malformed sequence has been consumed; go on after it.
            text.add(replacement);
            continue;
        } catch (const helioscribe::system::IoException&) {
            // A read error ends the loop, but the text read so far is still returned.
            break;
        }
        if (c < 0) {
            // A negative result has two meanings, and only the stream's state tells the end of the
            // file or an error from a stray byte.
            if (std::feof(file) || std::ferror(file)) break;
            // A UTF-8 continuation byte where a character should begin.
            text.add(replacement);
            continue;
        }
        text.add(uint32_t(c));
    }
    return text.finish();
}

// A file that cannot be opened gives the same empty text as an empty file. The file is closed when
// the pointer goes out of scope, after ReadText has finished.
std::string TextDlg::LoadText(const std::string& path) {
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(helioscribe::system::openFile(path, "rb"), std::fclose);
    if (!file) return std::string();
    return ReadText(file.get());
}

TYX_DISPATCH_TOKEN(TextDlg)

void* TextDlg::CastTo(tyx::ClassToken token) { return token == ClassToken() ? this : Dialog::CastTo(token); }

void TextDlg::RegisterEvents() { Dialog::RegisterEvents(); }

TextDlg::TextDlg(tyx::Window* parent, const std::string& caption, const std::string& path)
    : Dialog(parent, MAKEINTRESOURCEA(IDD_TEXT_FILE), currentModule()), caption_(caption), path_(path) {}

TextDlg::~TextDlg() = default;

void TextDlg::Show(HWND parent, const std::string& caption, const std::string& path) {
    TextDlg(tyx::windowFromHandle(parent), caption, path).DoModal();
}

BOOL TextDlg::OnInitDialog(HWND focus) {
    const BOOL made = Dialog::OnInitDialog(focus);
    if (!made) return made;
    CenterOnOwner(GetParent() ? GetParent()->tyx::Window::GetHandle() : nullptr);
    SetWindowTextW(GetHandle(), helioscribe::system::utf8ToWide(caption_).c_str());
    if (HWND edit = GetDlgItem(IDC_TEXT_FILE_EDIT))
        SetWindowTextW(edit, helioscribe::system::utf8ToWide(LoadText(path_)).c_str());
    // The button takes the focus, so the text shows unselected.
    if (HWND button = GetDlgItem(IDCANCEL)) {
        SetFocus(button);
        // FALSE tells Windows that the focus is already set; TRUE would let it move the focus to
        // its default control.
        return FALSE;
    }
    return made;
}
