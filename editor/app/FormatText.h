#pragma once
// printf-style formatting into a string of exactly the needed length, for
// the editor's texts whose formats come from its own string table. The
// format must be a trusted text of the program: its conversions are taken
// as they stand.

#include <string>

std::string formatText(const char* format, ...);
