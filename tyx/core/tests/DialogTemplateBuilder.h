#pragma once
// Dialog templates of both layouts written field by field, the way the
// Win32 documentation lays them out, so the parser and the dialogs are
// checked against blocks they did not make. Classes and titles given as
// MAKEINTRESOURCEW values are written as ordinals. Dialogs are tool
// windows that do not take the activation: Wine may wait for a window
// manager when it hides another shown top-level window, and the test
// display has none.

#include <windows.h>

#include <cstdint>
#include <cstring>
#include <cwchar>
#include <vector>

namespace tyx::testing {

struct DialogItemSpec {
    DWORD style;
    DWORD id;
    const wchar_t* className;  // a name or MAKEINTRESOURCEW(ordinal)
    const wchar_t* title;      // a text or MAKEINTRESOURCEW(ordinal)
    WORD creationBytes = 0;
    short x = 5, y = 5, cx = 40, cy = 12;
};

class DialogTemplateBuilder {
public:
    static constexpr DWORD kExStyle = WS_EX_CONTROLPARENT | WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE;

    // Header: without a face the style keeps no DS_SETFONT.
    DialogTemplateBuilder(bool extended, DWORD style, const wchar_t* title, const wchar_t* className = L"",
                          const wchar_t* face = nullptr)
        : extended_(extended), style_(face ? style | DS_SETFONT : style), title_(title), className_(className),
          face_(face) {}

    DialogTemplateBuilder& Add(const DialogItemSpec& item) {
        items_.push_back(item);
        return *this;
    }

    // The whole block, its end padded to a multiple of 4.
    std::vector<uint8_t> Build() const {
        Writer out;
        if (extended_) {
            out.Word(1);
            out.Word(0xFFFF);
            out.Dword(7);  // help id
            out.Dword(kExStyle);
            out.Dword(style_);
        } else {
            out.Dword(style_);
            out.Dword(kExStyle);
        }
        out.Word(WORD(items_.size()));
        for (short value : {short(0), short(0), short(160), short(90)})
            out.Word(WORD(value));
        out.Word(0);  // no menu
        out.Field(className_);
        out.Text(title_);
        if (face_) {
            out.Word(9);
            if (extended_) {
                out.Word(700);
                out.Word(0x0101);  // italic 1, character set 1
            }
            out.Text(face_);
        }
        for (const DialogItemSpec& item : items_) {
            out.Align();
            if (extended_) {
                out.Dword(0);
                out.Dword(0);
                out.Dword(item.style);
            } else {
                out.Dword(item.style);
                out.Dword(0);
            }
            for (short value : {item.x, item.y, item.cx, item.cy})
                out.Word(WORD(value));
            if (extended_)
                out.Dword(item.id);
            else
                out.Word(WORD(item.id));
            out.Field(item.className);
            out.Field(item.title);
            // A classic count includes its own WORD; an extended one only the data.
            out.Word(item.creationBytes && !extended_ ? item.creationBytes + 2 : item.creationBytes);
            for (WORD index = 0; index < item.creationBytes; ++index)
                out.bytes.push_back(uint8_t(0xA0 + index));
        }
        out.Align();
        return out.bytes;
    }

private:
    struct Writer {
        std::vector<uint8_t> bytes;
        void Word(WORD value) { Raw(&value, sizeof value); }
        void Dword(DWORD value) { Raw(&value, sizeof value); }
        void Raw(const void* data, size_t size) {
            auto* from = static_cast<const uint8_t*>(data);
            bytes.insert(bytes.end(), from, from + size);
        }
        void Text(const wchar_t* text) { Raw(text, (std::wcslen(text) + 1) * sizeof(wchar_t)); }
        void Field(const wchar_t* field) {
            if (IS_INTRESOURCE(field)) {
                Word(0xFFFF);
                Word(WORD(reinterpret_cast<uintptr_t>(field)));
            } else {
                Text(field);
            }
        }
        void Align() {
            while (bytes.size() % 4)
                bytes.push_back(0);
        }
    };

    bool extended_;
    DWORD style_;
    const wchar_t* title_;
    const wchar_t* className_;
    const wchar_t* face_;
    std::vector<DialogItemSpec> items_;
};

} // namespace tyx::testing
