#pragma once
// Curve text files (".crv"): any number of blocks, each a type word, a
// name and a list of numbers. As the writers produce a block:
//
//     (empty line)
//     discrete red =
//       0,
//       0.5,
//       1;
//     (empty line)
//
// Values are written as "%.9g" writes them with three-digit exponents
// (1.25e-005); '.' is the decimal point under every locale, and no
// conversion consults or changes the run-time locale.
//
// The reader accepts more. White space is tab, LF, CR and space. A block
// is: a type word (a lower-case letter, then anything but white space),
// white space, a name (letters and '_' only, case-sensitive), optional white
// space, '=', values separated by ',' or by white space alone, ';'. A value
// is a run of characters other than white space, ',' and ';'; its number is
// its longest leading part of the form sign, digits with an optional point,
// exponent (two or three exponent digits alike); what follows is ignored,
// and a value without a number is an error. Error texts give the 1-based
// line of the fault.
//
// Stateless; any thread.

#include "helioscribe/curve/Curve.h"

#include <string>
#include <vector>

namespace helioscribe::curve {

// The first block named curveName: its type word into typeName, its numbers
// appended to values. Throws CurveException; the file is closed on every path.
void parseCurveFile(const char* fileName, const char* curveName, std::string& typeName,
                    std::vector<double>& values);
// The named block as a new curve of the kind its type word names, owned by
// the caller; CurveException "curve type not found" when no factory has it.
Curve* loadCurve(const char* fileName, const char* curveName);
// The numbers of the named block, as loadCurve would build a curve from them.
std::vector<double> loadCurveValues(const char* fileName, const char* curveName);

// Writes one block. Mode "w" (or "wb") replaces the file, "a" (or "ab")
// appends a block; without 'b' line ends are written as CR LF. The old file
// is replaced only once the whole new one is on the disk, so a failed write
// leaves it as it was. Throws CurveException.
void saveCurveBlock(const char* fileName, const char* curveName, const char* mode, const char* typeName,
                    const std::vector<double>& values);

} // namespace helioscribe::curve
