#pragma once
// In-memory Win32 dialog templates of both layouts: the classic DLGTEMPLATE
// with DLGITEMTEMPLATE items and the extended DLGTEMPLATEEX with
// DLGITEMTEMPLATEEX items, told apart by 0xFFFF in the second WORD of the
// extended layout. DialogTemplateParser reads fields, measures the header and
// the items, copies a template, copies it without the items the dialog
// manager cannot create, and parses it into records. DialogUnits converts
// dialog units into pixels for a font.
//
// A template block carries no size of its own: every function trusts the
// block's counts and strings, so only templates from the program's own
// resources or built by the framework are handed in. Items start at
// multiples of 4 from the block's (4-aligned) address. Blocks made here come
// from malloc; the caller frees them with free. The parser runs on any
// thread; DialogUnits measures through a device context on the GUI thread.

#include "tyx/CountedRef.h"
#include "tyx/Rect.h"
#include "tyx/String.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tyx {

// The header of a template as values.
struct DialogTemplateHeader {
    uint32_t version = 0;  // first WORD of an extended template; 0 for a classic one
    uint32_t helpId = 0;   // 0 for a classic template
    uint32_t exStyle = 0;
    uint32_t style = 0;
    uint16_t itemCount = 0;
    int16_t x = 0, y = 0, cx = 0, cy = 0;  // dialog units
    String className;                      // always "#32770", whatever the template names
    String caption;
    uint16_t pointSize = 0;         // 0 without DS_SETFONT
    uint16_t weight = 0;            // extended with DS_SETFONT only
    uint16_t italicAndCharset = 0;  // the two bytes as one value; extended with DS_SETFONT only
    String faceName;                // empty without DS_SETFONT
};

// One item of a template as values.
struct DialogItem {
    uint32_t helpId = 0;  // 0 for a classic item
    uint32_t exStyle = 0;
    uint32_t style = 0;
    int16_t x = 0, y = 0, cx = 0, cy = 0;  // dialog units
    uint16_t id = 0;                       // the low 16 bits of an extended item's id
    String className;                      // the name, or the predefined class of an ordinal ("" for others)
    String title;                          // "" for a title given as an ordinal
};

class TYX_API DialogTemplateParser {
public:
    static bool IsExtended(const void* dialogTemplate);

    // --- Fields -----------------------------------------------------------------
    static DWORD* GetStyleAddress(void* dialogTemplate);
    static DWORD* GetExStyleAddress(void* dialogTemplate);
    static WORD* GetItemCountAddress(void* dialogTemplate);
    static DWORD GetStyle(const void* dialogTemplate);
    static DWORD GetExStyle(const void* dialogTemplate);
    static WORD GetItemCount(const void* dialogTemplate);

    // --- Walking ----------------------------------------------------------------
    static size_t AlignDword(size_t value) { return (value + 3) & ~size_t(3); }
    // The position after the string's terminating 0.
    static const WORD* SkipString(const WORD* text);
    // Two WORDs on for an ordinal (0xFFFF first), else past the string.
    static const WORD* SkipNameOrOrdinal(const WORD* field);
    // Bytes from the template start to the end of the header (menu, class,
    // title and, with DS_SETFONT, the font block and its face name).
    static size_t GetHeaderSize(const void* dialogTemplate);
    static const void* GetFirstItem(const void* dialogTemplate);
    // Bytes from the item start to the end of its creation data. The
    // creation-data count of a classic item counts its own WORD, as the
    // Win32 layout defines it; an extended item's count only the data.
    static size_t GetItemSize(const void* item, bool extended);
    static const void* GetNextItem(const void* item, bool extended);
    // The item's title field (after its class).
    static const WORD* GetItemTitle(const void* item, bool extended);

    // --- Copies (malloc; the caller frees) ------------------------------------
    // The header and every item, each item's size rounded up to 4.
    static void* Copy(const void* dialogTemplate);
    // Without the items whose class is a name beginning with '{'; the
    // template itself when it has none (then nothing is to be freed).
    static void* StripItems(const void* dialogTemplate);

    // --- Parsing ------------------------------------------------------------------
    static void ReadHeader(const void* dialogTemplate, DialogTemplateHeader& header);
    // Appends one DialogItem per item, in template order.
    static void ReadItems(const void* dialogTemplate, std::vector<CountedRef<DialogItem>>& items);
};

// Dialog units to pixels by a font's average character width over the
// 52-letter alphabet and its character height. The rectangles hold
// {x, y, cx, cy}: the last two are a width and a height, not a corner.
class TYX_API DialogUnits {
public:
    // {average character width, character height} in pixels.
    static SIZE GetBaseUnits(HFONT font);
    static Rect Scale(SIZE baseUnits, int x, int y, int cx, int cy);
    static Rect ScaleRect(SIZE baseUnits, const RECT& dialogUnits);
    // With a font of that face name and height (weight 400, character set 0).
    static Rect ToPixels(const char* faceName, int fontHeight, int x, int y, int cx, int cy);
    static Rect RectToPixels(const char* faceName, int fontHeight, const RECT& dialogUnits);
};

} // namespace tyx
