// Reader and writer of curve text files; the format is described in
// helioscribe/curve/CurveFile.h.
#include "helioscribe/curve/CurveFile.h"

#include "helioscribe/curve/DiscreteCurve.h"
#include "helioscribe/curve/PolynomialCurve.h"
#include "helioscribe/system/Exceptions.h"
#include "helioscribe/system/Paths.h"
#include "hssdk/TornSaveText.h"
#include "helioscribe/system/SaveFile.h"
#include "helioscribe/system/TextFile.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>

namespace helioscribe::curve {

namespace {

// The factories that type words select, registered beside their one
// reader, so that every binary that reads curve files links them.
DiscreteCurveFactory discreteFactory;
PolynomialCurveFactory polynomialFactory;
// Objects of one source file are constructed in the order they are written and destroyed in
// reverse. The factories therefore have to stay above these lines, so that the table never holds
// the address of a factory that is not yet built or already gone.
CurveRegistryUser discreteRegistration("discrete", discreteFactory);
CurveRegistryUser polynomialRegistration("polynomial", polynomialFactory);

// Takes an int so that EOF can be passed in: it matches nothing here, which lets the reader test
// for white space before it tests for the end of the file. Carriage returns count as white, so
// files with either line ending read alike.
bool isWhite(int c) { return c == '\t' || c == '\n' || c == '\r' || c == ' '; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isNameCharacter(int c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }

[[noreturn]] void failAtLine(const char* text, int line) {
    throw CurveException(std::string(text) + std::to_string(line));
}

// The number of a value token: its longest leading part of the form sign,
// digits with an optional point, exponent. False when it has none.
bool readNumber(const std::string& token, double& value) {
    // For example "-.5x" gives -0.5 and ignores the x, "1e" gives 1, and "." or "abc" gives false
    // because no digit was seen.
    const char* const start = token.c_str();
    const char* p = start;
    if (*p == '+' || *p == '-') ++p;
    bool digits = false;
    for (; isDigit(*p); ++p) digits = true;
    if (*p == '.')
        for (++p; isDigit(*p); ++p) digits = true;
    if (!digits) return false;
    const char* end = p;
    bool negativeExponent = false;
    if (*p == 'e' || *p == 'E') {
        const char* q = p + 1;
        if (*q == '+' || *q == '-') negativeExponent = *q++ == '-';
        // An exponent counts only if a digit follows it. Otherwise end stays behind the mantissa
        // and the sign seen after the e is forgotten.
        if (isDigit(*q)) {
            while (isDigit(*q)) ++q;
            end = q;
        } else {
            negativeExponent = false;
        }
    }
    // from_chars accepts no leading plus, so the sign is stepped over here and put back at the
    // end.
    const bool negative = *start == '-';
    const char* magnitude = start + (*start == '+' || *start == '-' ? 1 : 0);
    auto result = std::from_chars(magnitude, end, value, std::chars_format::general);
    // from_chars leaves value unset when the number is out of range, so it is filled in here:
    // 1e-400 becomes 0, 1e400 becomes infinity, and -1e400 minus infinity.
    if (result.ec == std::errc::result_out_of_range)
        value = negativeExponent ? 0.0 : HUGE_VAL;
    else if (result.ec != std::errc() || result.ptr != end)
        return false;
    if (negative) value = -value;
    return true;
}

// "%.9g" with the exponent widened to three digits: 1.25e-005, 1e+020.
std::string formatValue(double value) {
    char buffer[64];
    // Nine significant digits are kept, so a double with more is rounded by saving and loading.
    // to_chars ignores the locale, so the decimal point is always a point.
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 9);
    std::string text(buffer, result.ptr);
    const size_t e = text.find('e');
    // e + 2 is the first exponent digit, behind the e and its sign. In "1.25e-05" the e is at 4
    // and two digits follow, so one zero goes in at 6. Text without an exponent is left as it is.
    if (e != std::string::npos && text.size() - (e + 2) < 3) text.insert(e + 2, 3 - (text.size() - (e + 2)), '0');
    return text;
}

// Closes the stream on every way out.
struct InputFile {
    std::FILE* file;
    ~InputFile() {
        if (file) std::fclose(file);
    }
};

std::string cantOpen(const char* fileName) { return std::string("can't open curve file ") + fileName; }

// The bytes of an existing file, none when there is no file.
std::string existingBytes(const char* fileName) {
    InputFile input{system::openFile(fileName, "rb")};
    if (!input.file) {
        // A file that exists but cannot be opened must not pass for a missing one: the caller
        // would then replace its contents with the new block alone.
        if (system::fileExists(fileName)) throw CurveException(cantOpen(fileName));
        return {};
    }
    std::string bytes;
    char buffer[65536];
    size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, input.file)) > 0) bytes.append(buffer, got);
    // fread also returns 0 on an error. Without this test a half-read file would be written back
    // as if it were whole.
    if (std::ferror(input.file)) throw CurveException(cantOpen(fileName));
    return bytes;
}

} // namespace

// Walks the file one character at a time until the block named curveName ends. Values are appended
// to what the vector already holds, and typeName is overwritten by every block passed, so both are
// meaningful only when the call returns normally. With "discrete a = 0 1; polynomial b = 2;" and
// the name b, the numbers 0 and 1 are checked but dropped, typeName changes from discrete to
// polynomial, and values receives 2.
void parseCurveFile(const char* fileName, const char* curveName, std::string& typeName,
                    std::vector<double>& values) {
    if (!fileName) throw CurveException("curve loader: file name: null pointer exception");
    if (!curveName) throw CurveException("curve loader: curve name: null pointer exception");
    InputFile input{system::openFile(fileName, "r")};
    if (!input.file) throw CurveException(cantOpen(fileName));

    // Between two characters the whole position in the grammar is held by state, token and found.
    // A block runs through the states in this order, skipping beforeEquals when the equals sign
    // touches the name, and going back to beforeValue or inValue for each further number.
    enum State { betweenBlocks, inType, beforeName, inName, beforeEquals, beforeValue, inValue, afterValue };
    State state = betweenBlocks;
    std::string token;
    int line = 1;
    int tokenLine = 1;
    bool found = false;
    for (;;) {
        const int c = std::getc(input.file);
        // getc gives EOF for a read error too; testing it first keeps a failing disk from being
        // reported as a missing curve or a cut-off file.
        if (c == EOF && std::ferror(input.file)) throw CurveException(std::string("can't read curve file ") + fileName);
        bool blockEnds = false;
        switch (state) {
        case betweenBlocks:
            if (isWhite(c)) break;
            if (c == EOF) throw CurveException("curve name not in file");
            if (c < 'a' || c > 'z') failAtLine("invalid curve type specifier in line: ", line);
            token.assign(1, char(c));
            state = inType;
            break;
        case inType:
            if (c == EOF) failAtLine("invalid curve type specifier in line: ", line);
            if (isWhite(c)) {
                typeName = token;
                state = beforeName;
            } else {
                // Only the first character of a type word is restricted. Whether the word is known
                // is decided later, by the registry lookup in readBlock, and only for the block
                // that was asked for.
                token += char(c);
            }
            break;
        case beforeName:
            if (isWhite(c)) break;
            if (!isNameCharacter(c)) failAtLine("invalid character in line: ", line);
            token.assign(1, char(c));
            state = inName;
            break;
        case inName:
            if (isWhite(c) || c == '=') {
                // The comparison is exact, including case. found then stays fixed until the next
                // block's name has been read.
                found = token == curveName;
                state = c == '=' ? beforeValue : beforeEquals;
            } else if (isNameCharacter(c)) {
                token += char(c);
            } else {
                failAtLine("invalid character in line: ", line);
            }
            break;
        case beforeEquals:
            if (isWhite(c)) break;
            if (c != '=') failAtLine("invalid character in line: ", line);
            state = beforeValue;
            break;
        case beforeValue:
            if (isWhite(c)) break;
            if (c == EOF) throw CurveException("unexpected end of file found");
            // Anything but white space starts a value, even a comma or semicolon. "1,;" therefore
            // does not end the block: the semicolon becomes a token, and readNumber rejects it
            // once a separator follows.
            token.assign(1, char(c));
            tokenLine = line;
            state = inValue;
            break;
        case inValue:
            if (c == EOF) throw CurveException("unexpected end of file found");
            if (isWhite(c) || c == ',' || c == ';') {
                double number = 0.0;
                // Numbers of blocks that were not asked for are checked as well, so a bad value
                // ahead of the wanted block fails the load.
                if (!readNumber(token, number)) failAtLine("invalid character in line: ", tokenLine);
                if (found) values.push_back(number);
                blockEnds = c == ';';
                state = c == ',' ? beforeValue : afterValue;
            } else {
                token += char(c);
            }
            break;
        case afterValue:
            if (isWhite(c)) break;
            if (c == EOF) throw CurveException("unexpected end of file found");
            if (c == ',') {
                state = beforeValue;
            } else if (c == ';') {
                blockEnds = true;
            } else {
                // A new value without a comma.
                token.assign(1, char(c));
                tokenLine = line;
                state = inValue;
            }
            break;
        }
        // Counted after the switch, so that an error raised on the line feed itself still names
        // the line it ends.
        if (c == '\n') ++line;
        if (blockEnds) {
            // The first block with the name wins, and nothing behind it is read or checked.
            if (found) return;
            state = betweenBlocks;
        }
    }
}

namespace {

// The numbers of the named block and the factory of its type word.
CurveFactory& readBlock(const char* fileName, const char* curveName, std::vector<double>& values) {
    std::string typeName;
    parseCurveFile(fileName, curveName, typeName, values);
    CurveFactory* factory = CurveFactory::findFactory(CurveFactory::getRegistry(), typeName);
    // Unknown type words fail here even for loadCurveValues, which needs no factory. That function
    // does not compare the word with the kind of its caller, so any registered type is accepted.
    if (!factory) throw CurveException("curve type not found");
    return *factory;
}

} // namespace

std::vector<double> loadCurveValues(const char* fileName, const char* curveName) {
    std::vector<double> values;
    readBlock(fileName, curveName, values);
    return values;
}

Curve* loadCurve(const char* fileName, const char* curveName) {
    std::vector<double> values;
    // readBlock runs before create is entered, and create takes the vector by reference, so it
    // sees the filled values. The caller owns the returned curve.
    return readBlock(fileName, curveName, values).create(values);
}

void saveCurveBlock(const char* fileName, const char* curveName, const char* mode, const char* typeName,
                    const std::vector<double>& values) {
    if (!fileName) throw CurveException("curve writer: file name: null pointer exception");
    if (!curveName) throw CurveException("curve writer: curve name: null pointer exception");
    // The first letter chooses between replacing the file and adding to it; b and s may stand
    // anywhere in the mode and are looked up below.
    if (!mode || (mode[0] != 'w' && mode[0] != 'a')) throw CurveException(cantOpen(fileName));
    // A block needs one value; an empty one could not be read back.
    if (values.empty()) throw CurveException("curve writer: curve has no values");
    const bool lineFeedsOnly = std::strchr(mode, 'b') != nullptr;
    const char* const lineEnd = lineFeedsOnly ? "\n" : "\r\n";

    // Appending also writes the whole file: the old bytes are read first and the new block is put
    // behind them.
    std::string bytes = mode[0] == 'a' ? existingBytes(fileName) : std::string();
    // The leading line end separates the block from old text that may lack one. The values 0 and 1
    // of a discrete curve named a, in a mode with b, give an empty line, "discrete a =", "  0,", "
    // 1;" and another empty line.
    bytes.append(lineEnd).append(typeName).append(" ").append(curveName).append(" =").append(lineEnd);
    for (size_t i = 0; i < values.size(); ++i) {
        const bool last = i + 1 == values.size();
        bytes.append("  ").append(formatValue(values[i])).append(last ? ";" : ",").append(lineEnd);
        if (last) bytes.append(lineEnd);
    }

    // Declared outside both try blocks, because the handler of the second still needs the object
    // to ask about a torn save.
    std::unique_ptr<system::FileReplacement> output;
    try {
        // "s": the file is the caller's scratch file, written into as it
        // stands and put in place by the caller.
        output = std::make_unique<system::FileReplacement>(
            fileName, std::strchr(mode, 's') ? system::SaveFile::ownScratch : system::SaveFile::besideTarget);
    } catch (const system::Exception&) {
        throw CurveException(cantOpen(fileName));
    }
    try {
        output->write(bytes.data(), bytes.size());
        output->commit();
    } catch (const system::Exception&) {
        // A file left torn: the failure names where its old and new data
        // are kept, and so tells it.
        system::TornSave& torn = output->tornSave();
        const std::string kept = torn.target().empty() ? std::string() : " (" + hssdk::tornSaveWarning(torn.facts()) + ")";
        torn.settle(system::TornSaveAnswer::keep);
        throw CurveException(std::string("can't write curve file ") + fileName + kept);
    }
}

} // namespace helioscribe::curve
