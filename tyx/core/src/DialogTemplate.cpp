// Dialog templates, as the Win32 documentation lays them out (little-endian,
// strings UTF-16):
//
//               classic (DLGTEMPLATE)      extended (DLGTEMPLATEEX)
//   signature   second WORD not 0xFFFF     WORD version, WORD 0xFFFF
//   help id     -                          DWORD at 4
//   ex. style   DWORD at 4                 DWORD at 8
//   style       DWORD at 0                 DWORD at 12
//   item count  WORD at 8                  WORD at 16
//   x y cx cy   16-bit at 10..16           16-bit at 18..24
//   menu        from 18                    from 26
//
// then the class (name or ordinal), the title, and with DS_SETFONT the point
// size (extended: also WORD weight, BYTE italic, BYTE character set) and the
// face name. Items start at multiples of 4: classic items hold style,
// extended style, x y cx cy and a WORD id, class at 18; extended items help
// id, extended style, style, x y cx cy and a DWORD id, class at 24. Then the
// title (name or ordinal) and a WORD count of creation data. A name or
// ordinal is 0xFFFF and a 16-bit ordinal, or a NUL-terminated string.

#include "tyx/DialogTemplate.h"

#include "tyx/Dc.h"
#include "tyx/Gdi.h"

#include <cstdlib>
#include <cstring>

namespace tyx {

namespace {

// Reads Win32 dialog templates in place, makes filtered copies of them and converts dialog units
// to pixels. IsExtended comes first: its answer picks the offsets from which the other functions
// read. The strings have no stored length, so a later field is found only by skipping the ones
// before it: GetHeaderSize leads to the first item, and GetItemSize leads from one item to the
// next. Copy and StripItems share copyItems, while ReadHeader and ReadItems use the same walk to
// fill plain structures. The unit functions stand apart, measuring a font and scaling by the
// result.
const uint8_t* bytes(const void* block) { return static_cast<const uint8_t*>(block); }

// Copied with memcpy so that the offset needs no particular alignment and the bytes are not read
// through a pointer of another type.
WORD wordAt(const void* block, size_t offset) {
    WORD value;
    std::memcpy(&value, bytes(block) + offset, sizeof value);
    return value;
}

DWORD dwordAt(const void* block, size_t offset) {
    DWORD value;
    std::memcpy(&value, bytes(block) + offset, sizeof value);
    return value;
}

// Positions and sizes are signed: a stored 0xFFF6 comes back as -10, not 65526.
int16_t shortAt(const void* block, size_t offset) { return int16_t(wordAt(block, offset)); }

// Unlike wordAt this hands out a pointer into the block, which the Skip functions then advance one
// WORD at a time.
const WORD* wordsAt(const void* block, size_t offset) {
    return reinterpret_cast<const WORD*>(bytes(block) + offset);
}

// A classic template starts with the style itself, so its second WORD, the one IsExtended tests,
// is the upper half of that style.
size_t styleOffset(bool extended) { return extended ? 12 : 0; }
size_t exStyleOffset(bool extended) { return extended ? 8 : 4; }
size_t countOffset(bool extended) { return extended ? 16 : 8; }
size_t menuOffset(bool extended) { return extended ? 26 : 18; }
size_t itemFixedSize(bool extended) { return extended ? 24 : 18; }

// Rounds the address and not the offset within the template, so source items are found correctly
// only if the template itself starts at a multiple of 4.
const void* alignedAddress(const void* position) {
    return reinterpret_cast<const void*>(DialogTemplateParser::AlignDword(reinterpret_cast<uintptr_t>(position)));
}

// The field must hold a string. Callers test for 0xFFFF first wherever an ordinal may stand
// instead.
String textOf(const WORD* field) { return String(reinterpret_cast<const wchar_t*>(field)); }

// Unknown ordinals give an empty name, so ReadItems still adds the item, only without a class.
const char* predefinedClass(WORD ordinal) {
    switch (ordinal) {
    case 0x0080:
        return "Button";
    case 0x0081:
        return "Edit";
    case 0x0082:
        return "Static";
    case 0x0083:
        return "Listbox";
    case 0x0084:
        return "Scrollbar";
    case 0x0085:
        return "Combobox";
    default:
        return "";
    }
}

// Looks at the first WORD of the item's class field. A class name starting with an opening brace
// matches, while an ordinal starts with 0xFFFF and cannot.
bool isPlaceholder(const void* item, bool extended) {
    return wordAt(item, itemFixedSize(extended)) == '{';
}

// A new block of the header and the kept items, each at its multiple of 4,
// with the item count set to the kept ones.
template <typename Keep>
void* copyItems(const void* dialogTemplate, Keep keep) {
    bool extended = DialogTemplateParser::IsExtended(dialogTemplate);
    size_t headerSize = DialogTemplateParser::GetHeaderSize(dialogTemplate);
    WORD count = DialogTemplateParser::GetItemCount(dialogTemplate);
    // The first pass only adds up sizes, so that one allocation holds everything. Both passes must
    // ask keep the same question and get the same answer, or the second would write past the
    // total.
    size_t total = DialogTemplateParser::AlignDword(headerSize);
    const void* item = DialogTemplateParser::GetFirstItem(dialogTemplate);
    for (WORD index = 0; index < count; ++index, item = DialogTemplateParser::GetNextItem(item, extended))
        if (keep(item, extended))
            total += DialogTemplateParser::AlignDword(DialogTemplateParser::GetItemSize(item, extended));
    // Zeroed memory gives the padding between items a defined value. It comes from calloc, so the
    // block has to be released with free.
    auto* block = static_cast<uint8_t*>(std::calloc(1, total));
    if (!block)
        return nullptr;
    // The header must be in place before the count is written: GetItemCountAddress reads the
    // signature from the new block to choose between offsets 8 and 16.
    std::memcpy(block, dialogTemplate, headerSize);
    size_t position = DialogTemplateParser::AlignDword(headerSize);
    WORD kept = 0;
    item = DialogTemplateParser::GetFirstItem(dialogTemplate);
    for (WORD index = 0; index < count; ++index, item = DialogTemplateParser::GetNextItem(item, extended)) {
        if (!keep(item, extended))
            continue;
        // Only the item's true size is copied, but the position moves on by the rounded size: an
        // item of 30 bytes is followed by the next one 32 bytes later.
        size_t size = DialogTemplateParser::GetItemSize(item, extended);
        std::memcpy(block + position, item, size);
        position += DialogTemplateParser::AlignDword(size);
        ++kept;
    }
    *DialogTemplateParser::GetItemCountAddress(block) = kept;
    return block;
}

} // namespace

// --- Fields -----------------------------------------------------------------------

bool DialogTemplateParser::IsExtended(const void* dialogTemplate) { return wordAt(dialogTemplate, 2) == 0xFFFF; }

// Points into the caller's block, so writes change the template itself. Toggling DS_SETFONT this
// way without adding or removing the font block shifts where GetHeaderSize expects the first item.
DWORD* DialogTemplateParser::GetStyleAddress(void* dialogTemplate) {
    return reinterpret_cast<DWORD*>(static_cast<uint8_t*>(dialogTemplate) + styleOffset(IsExtended(dialogTemplate)));
}

DWORD* DialogTemplateParser::GetExStyleAddress(void* dialogTemplate) {
    return reinterpret_cast<DWORD*>(static_cast<uint8_t*>(dialogTemplate) + exStyleOffset(IsExtended(dialogTemplate)));
}

// Writing a smaller count hides the items at the end; nothing is moved or freed.
WORD* DialogTemplateParser::GetItemCountAddress(void* dialogTemplate) {
    return reinterpret_cast<WORD*>(static_cast<uint8_t*>(dialogTemplate) + countOffset(IsExtended(dialogTemplate)));
}

DWORD DialogTemplateParser::GetStyle(const void* dialogTemplate) {
    return dwordAt(dialogTemplate, styleOffset(IsExtended(dialogTemplate)));
}

DWORD DialogTemplateParser::GetExStyle(const void* dialogTemplate) {
    return dwordAt(dialogTemplate, exStyleOffset(IsExtended(dialogTemplate)));
}

WORD DialogTemplateParser::GetItemCount(const void* dialogTemplate) {
    return wordAt(dialogTemplate, countOffset(IsExtended(dialogTemplate)));
}

// --- Walking ------------------------------------------------------------------------

const WORD* DialogTemplateParser::SkipString(const WORD* text) {
    // Stops at the terminator and returns the WORD after it, so an empty string still takes up one
    // WORD.
    while (*text)
        ++text;
    return text + 1;
}

const WORD* DialogTemplateParser::SkipNameOrOrdinal(const WORD* field) {
    // An ordinal is two WORDs, the 0xFFFF mark and the number. An absent menu or class is a single
    // zero WORD, which SkipString handles as an empty string.
    return *field == 0xFFFF ? field + 2 : SkipString(field);
}

// Walks menu, class, title and font in their stored order. A classic template with none of them
// has three zero WORDs from 18, giving 24; the extended form gives 26 + 6 = 32. The result is not
// rounded up to 4, which is left to GetFirstItem and copyItems.
size_t DialogTemplateParser::GetHeaderSize(const void* dialogTemplate) {
    bool extended = IsExtended(dialogTemplate);
    const WORD* position = SkipNameOrOrdinal(wordsAt(dialogTemplate, menuOffset(extended)));  // menu
    position = SkipNameOrOrdinal(position);                                                   // class
    position = SkipString(position);                                                          // title
    // The font block exists only with this style bit. Before the face name come one WORD in the
    // classic form and three in the extended one: point size, weight, then italic and character
    // set together.
    if (GetStyle(dialogTemplate) & DS_SETFONT)
        position = SkipString(position + (extended ? 3 : 1));  // font block, face name
    return size_t(reinterpret_cast<const uint8_t*>(position) - bytes(dialogTemplate));
}

const void* DialogTemplateParser::GetFirstItem(const void* dialogTemplate) {
    return alignedAddress(bytes(dialogTemplate) + GetHeaderSize(dialogTemplate));
}

// The class field sits right after the fixed part, so skipping it gives the title, which may
// itself be an ordinal.
const WORD* DialogTemplateParser::GetItemTitle(const void* item, bool extended) {
    return SkipNameOrOrdinal(wordsAt(item, itemFixedSize(extended)));
}

size_t DialogTemplateParser::GetItemSize(const void* item, bool extended) {
    const WORD* countField = SkipNameOrOrdinal(GetItemTitle(item, extended));
    // The classic count includes its own WORD, the extended one does not. A count of 6 therefore
    // means 4 more bytes in a classic item and 6 in an extended one; a classic count of 0 or 2
    // means none.
    size_t data = *countField;
    if (!extended)
        data = data > sizeof(WORD) ? data - sizeof(WORD) : 0;
    return size_t(reinterpret_cast<const uint8_t*>(countField + 1) - bytes(item)) + data;
}

// Needs the same extended flag as the template the item came from, as an item carries no mark of
// its own form. After the last item the result points past the template, so loops must stop by the
// item count.
const void* DialogTemplateParser::GetNextItem(const void* item, bool extended) {
    return alignedAddress(bytes(item) + GetItemSize(item, extended));
}

// --- Copies -------------------------------------------------------------------------

void* DialogTemplateParser::Copy(const void* dialogTemplate) {
    // Keeps every item, yet the result need not match byte for byte: padding is zeroed and
    // anything after the last item is left out. Null means the allocation failed.
    return copyItems(dialogTemplate, [](const void*, bool) { return true; });
}

void* DialogTemplateParser::StripItems(const void* dialogTemplate) {
    bool extended = IsExtended(dialogTemplate);
    WORD count = GetItemCount(dialogTemplate);
    bool any = false;
    const void* item = GetFirstItem(dialogTemplate);
    for (WORD index = 0; index < count && !any; ++index, item = GetNextItem(item, extended))
        any = isPlaceholder(item, extended);
    // With nothing to strip, the caller gets its own pointer back instead of a copy. It must
    // compare the two before freeing the result, or it would free the original.
    if (!any)
        return const_cast<void*>(dialogTemplate);
    return copyItems(dialogTemplate, [](const void* kept, bool isExtended) { return !isPlaceholder(kept, isExtended); });
}

// --- Parsing --------------------------------------------------------------------------

void DialogTemplateParser::ReadHeader(const void* dialogTemplate, DialogTemplateHeader& header) {
    bool extended = IsExtended(dialogTemplate);
    // Reset first, so that fields the template lacks, such as the help id of a classic one or the
    // font without DS_SETFONT, hold defaults and not values from an earlier read.
    header = DialogTemplateHeader();
    if (extended) {
        header.version = wordAt(dialogTemplate, 0);
        header.helpId = dwordAt(dialogTemplate, 4);
    }
    header.exStyle = GetExStyle(dialogTemplate);
    header.style = GetStyle(dialogTemplate);
    header.itemCount = GetItemCount(dialogTemplate);
    // The four 16-bit values directly follow the item count: 8 + 2 = 10 in the classic form, 16 +
    // 2 = 18 in the extended one.
    size_t geometry = countOffset(extended) + 2;
    header.x = shortAt(dialogTemplate, geometry);
    header.y = shortAt(dialogTemplate, geometry + 2);
    header.cx = shortAt(dialogTemplate, geometry + 4);
    header.cy = shortAt(dialogTemplate, geometry + 6);
    // The system's own dialog class. The class field in the template is skipped below and does not
    // reach the header.
    header.className = "#32770";
    const WORD* title = SkipNameOrOrdinal(SkipNameOrOrdinal(wordsAt(dialogTemplate, menuOffset(extended))));
    header.caption = textOf(title);
    if (!(header.style & DS_SETFONT))
        return;
    const WORD* font = SkipString(title);
    header.pointSize = font[0];
    if (extended) {
        header.weight = font[1];
        // Two bytes in one WORD: italic in the low byte, character set in the high byte.
        header.italicAndCharset = font[2];
    }
    header.faceName = textOf(font + (extended ? 3 : 1));
}

// Appends to the vector without clearing it, so items from an earlier call stay in front. Creation
// data is stepped over by GetNextItem and not stored.
void DialogTemplateParser::ReadItems(const void* dialogTemplate, std::vector<CountedRef<DialogItem>>& items) {
    bool extended = IsExtended(dialogTemplate);
    WORD count = GetItemCount(dialogTemplate);
    const void* item = GetFirstItem(dialogTemplate);
    for (WORD index = 0; index < count; ++index, item = GetNextItem(item, extended)) {
        auto* read = new DialogItem;
        size_t geometry = extended ? 12 : 8;
        if (extended) {
            read->helpId = dwordAt(item, 0);
            read->exStyle = dwordAt(item, 4);
            read->style = dwordAt(item, 8);
            // The extended id is a DWORD, of which only the low half is kept: 0x00010064 becomes
            // 0x0064.
            read->id = WORD(dwordAt(item, 20));
        } else {
            read->style = dwordAt(item, 0);
            read->exStyle = dwordAt(item, 4);
            read->id = wordAt(item, 16);
        }
        read->x = shortAt(item, geometry);
        read->y = shortAt(item, geometry + 2);
        read->cx = shortAt(item, geometry + 4);
        read->cy = shortAt(item, geometry + 6);
        const WORD* className = wordsAt(item, itemFixedSize(extended));
        read->className = className[0] == 0xFFFF ? String(predefinedClass(className[1])) : textOf(className);
        const WORD* title = GetItemTitle(item, extended);
        // A title given as an ordinal names a resource and has no text, so the title keeps its
        // default.
        if (title[0] != 0xFFFF)
            read->title = textOf(title);
        items.push_back(CountedRef<DialogItem>(read));
    }
}

// --- Dialog units -----------------------------------------------------------------------

SIZE DialogUnits::GetBaseUnits(HFONT font) {
    // The framework's alphabet, with its "qrts" as it has always been.
    static const char alphabet[] = "abcdefghijklmnopqrtsuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
    // The array size counts the terminating NUL, so one is taken off, leaving 52 letters.
    const size_t length = sizeof alphabet - 1;
    Font selected(font, false);
    DesktopDc dc;
    dc.SelectFont(selected);
    SIZE extent = dc.GetTextExtent(alphabet, length);
    // The font is deselected before the device context and the Font object go out of scope.
    dc.RestoreFont();
    // The average letter width, rounded down: 370 pixels over 52 letters give 7. The height is
    // taken as measured.
    return SIZE{extent.cx / LONG(length), extent.cy};
}

// A horizontal dialog unit is a quarter of the base width, a vertical one an eighth of the base
// height. MulDiv rounds to the nearest pixel: with base units 7 by 13, x = 10 gives 17.5 and so
// 18, and y = 10 gives 16.25 and so 16.
Rect DialogUnits::Scale(SIZE baseUnits, int x, int y, int cx, int cy) {
    return Rect(MulDiv(x, baseUnits.cx, 4), MulDiv(y, baseUnits.cy, 8), MulDiv(cx, baseUnits.cx, 4),
                MulDiv(cy, baseUnits.cy, 8));
}

Rect DialogUnits::ScaleRect(SIZE baseUnits, const RECT& dialogUnits) {
    // Right and bottom travel as cx and cy. Scale treats its four numbers independently, so they
    // get the same horizontal and vertical factors either way.
    return Scale(baseUnits, dialogUnits.left, dialogUnits.top, dialogUnits.right, dialogUnits.bottom);
}

namespace {

SIZE baseUnitsOf(const char* faceName, int fontHeight) {
    // The font lives only for the measurement, so each ToPixels or RectToPixels call creates it
    // anew. For many rectangles, get the base units once and call Scale.
    Font font(faceName, fontHeight, 0, 0, 0, FW_NORMAL, 0, FALSE, FALSE, FALSE, 0, OUT_STRING_PRECIS, 0, 0);
    return DialogUnits::GetBaseUnits(font.GetFont());
}

} // namespace

Rect DialogUnits::ToPixels(const char* faceName, int fontHeight, int x, int y, int cx, int cy) {
    return Scale(baseUnitsOf(faceName, fontHeight), x, y, cx, cy);
}

Rect DialogUnits::RectToPixels(const char* faceName, int fontHeight, const RECT& dialogUnits) {
    return ScaleRect(baseUnitsOf(faceName, fontHeight), dialogUnits);
}

} // namespace tyx
