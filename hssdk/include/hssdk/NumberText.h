#pragma once
// Number texts of settings and files: integers in the "%d" shape, floating-
// point values in the "%g" shape (six significant digits), always with '.'
// as the decimal point. The conversions never consult or change the
// run-time locale, so they are safe on any thread while another thread
// switches it, and files read the same under every user locale.

#include <string>

namespace hssdk {

std::string formatInt(int value);
// As "%g": 0.1, 0.666667, 1234.57, 1e+06, inf, nan.
std::string formatDouble(double value);
// As atoi: leading blanks, a sign, digits; 0 when there are none. Values
// beyond the int range are clamped.
int parseInt(const char* text);
// As sscanf "%lf": leading blanks, then the longest numeric prefix ("2.5abc"
// gives 2.5, "1,5" gives 1); 0.0 when the text does not begin with a number
// (one sign at most: "--5" is no number), which *isNumber then tells.
double parseDouble(const char* text, bool* isNumber = nullptr);

} // namespace hssdk
