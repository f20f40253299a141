#pragma once
// The font codes of the "hssdk::Font" table both ways, and whether the GDI
// tables are registered.

#include "hssdk/gui/GdiTables.h"

#include <windows.h>

#include <string>

bool gdiServicesRegistered();

namespace fontcodes {

// The LOGFONTW of the SDK's codes; size in points at dpi; the face name cut
// to 31 UTF-16 characters.
LOGFONTW logFont(const char* faceName, int32_t width, int32_t size, int32_t family, int32_t italic, int32_t weight,
                 int32_t quality, int32_t charSet, int32_t underline, int dpi);
// The SDK's codes of a font; the face name cut at a character boundary.
hssdk::FontInfo fontInfo(const LOGFONTW& font, int dpi);
// name into field of size bytes, cut before the character that does not
// fit whole, terminated.
void copyFaceName(const std::string& name, char* field, size_t size);

} // namespace fontcodes
bool dcServicesRegistered();
