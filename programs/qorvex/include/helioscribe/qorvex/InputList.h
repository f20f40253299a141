#pragma once
// The input list of a merge: the positional arguments of the command line
// (or command file) become the list of image files and a table of the
// exposure numbers given with them.
//
// Argument syntax: a path alone, or a path followed by up to three numbers,
// each after a comma: F-number, exposure time in seconds, exposure bias in
// EV. The path may hold commas itself, so the split is found from the end:
// characters are skipped backwards while they are digits, '.', ',', '-' or
// blanks; the first ',' at or after where the scan stopped ends the path
// (without one the argument is a plain path). Also skipped are the exponent
// of e-notation (an 'e' or 'E' between a digit or '.' and a digit or sign,
// and a '+' after it), a '+' right after a comma, and a '/' between a digit
// or '.' and a digit or '.'. Each field runs to the next ',' or the end and
// is read whole, blanks around it allowed (programs::readWholeNumber, '.' as
// the decimal point): the F-number and the bias as real numbers, the time
// also as a fraction (1/250). An empty or missing field is 0. A field that
// is not one number, or a fourth field, throws
// helioscribe::system::CommandLineException naming the field and the
// argument; arguments before it are already replaced and entered. Where
// the path so found names no file but the text before an earlier comma does
// (at most three fields after it), the path ends there: a number that is no
// number ("a.jpg,8,0x10") is named, not taken for part of a file's name.
//
//     a.tif,8,0.01,-1   ->  a.tif: 8, 0.01, -1
//     img,2005,8,0.5    ->  img: 2005, 8, 0.5
//     a.tif,8,1/60,+1   ->  a.tif: 8, 0.0166667, 1
//     f2.jpg,8,1e-3,0   ->  f2.jpg: 8, 0.001, 0
//     image,8           ->  image: 8 (the 'e' follows a letter)
//     a.tif,8,1.2.5,0   ->  "invalid exposure time '1.2.5' in input: a.tif,8,1.2.5,0"
//     a.tif,8,1,5,0     ->  "more than three numbers in input: a.tif,8,1,5,0"
//     a.tif,8, 1/250    ->  a.tif: 8, 0.004
//
// Threads: single-threaded.

#include <map>
#include <string>
#include <vector>

namespace helioscribe::qorvex {

// The exposure numbers an input was given with.
struct InputExposure {
    std::string name;
    float fNumber = 0;
    float exposureTime = 0;
    float exposureBias = 0;
};

// Path (compared byte by byte) to its numbers; the first entry of a path
// given twice stays.
using InputTable = std::map<std::string, InputExposure>;

// Replaces every argument that carries numbers by its path and enters the
// numbers into the table under the path; throws on a number it cannot read
// whole (see above). Looks at the file system for what each path names.
void parseInputList(std::vector<std::string>& arguments, InputTable& table);

// Drops repeated arguments (the first stays), then appends the files each
// argument (a path or a wildcard pattern) matches, each file once across all
// arguments. An argument that matches nothing prints "can't open input
// file(s) %s\n" on standard error and ends the expansion with -6 (the files
// found so far stay in the list); otherwise 0. Listing failures other than
// "not found" throw helioscribe::system::IoException.
int expandInputFiles(const std::vector<std::string>& arguments, std::vector<std::string>& files);

} // namespace helioscribe::qorvex
