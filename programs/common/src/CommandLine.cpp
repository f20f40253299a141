// The option-table parser and the command-file reader of the console
// programs. The table grammar and every error text are listed in
// CommandLine.h and below; the texts are part of the programs' interface
// (the editor's plug-ins show them), so they stay exactly as written,
// blanks included.

#include "helioscribe/system/CommandLine.h"

#include "helioscribe/programs/NumberText.h"
#include "helioscribe/system/TextFile.h"
#include "helioscribe/system/TextVector.h"
#include "helioscribe/system/Utf.h"

#include <windows.h>

#include <bit>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <new>
#include <optional>
#include <string_view>
#include <vector>

namespace helioscribe::system {
namespace {

// Ordered byte-wise, rebuilt on every call.
using OptionTable = std::map<std::string, OptionSpec>;

[[noreturn]] void fail(std::string text) { throw CommandLineException(std::move(text)); }

// The table's end reads as no character at all.
[[noreturn]] void failTable(char c) {
    std::string text = "invalid format string specification: ";
    if (c) text += c;
    fail(text);
}

bool isTypeLetter(char c) { return c == 'c' || c == 'd' || c == 'f' || c == 's'; }

std::string slotName(int n) { return std::string{'[', char('0' + n), ']'}; }

// --- Reading the table ----------------------------------------------------------

class TableReader {
public:
    TableReader(std::span<void* const> destinations) : destinations_(destinations) {}

    OptionTable read(const char* table) {
        enum State { between, firstNameChar, name, delimiter, optionType, slotType };
        State state = between;
        std::string optionName;
        bool glued = false;
        int32_t list = 0;
        int slots = 0;
        for (const char* p = table;; ++p) {
            const char c = *p;
            switch (state) {
            case between:
                if (c == '\0') return std::move(options_);
                if (c == ' ' || c == '\t') break;
                if (c == '-') {
                    optionName.clear();
                    state = firstNameChar;
                } else if (c == '%' || c == '$') {
                    list = c == '$';
                    state = slotType;
                } else {
                    failTable(c);
                }
                break;
            case firstNameChar:
                if (c == '\0' || c == '\t' || c == ' ' || c == '$' || c == '%' || c == '-')
                    fail("invalid format string specification: missing option identifier");
                optionName += c;
                state = name;
                break;
            case name:
                if (c == '\0' || c == ' ' || c == '\t') {
                    enter(optionName, OptionSpec{' ', nullptr, 0, 0});
                    if (c == '\0') return std::move(options_);
                    state = between;
                } else if (c == '#' || c == ':') {
                    glued = c == '#';
                    state = delimiter;
                } else {
                    optionName += c;
                }
                break;
            case delimiter:
                if (c == '0' || c == '1') {
                    // A flag takes no value, so a glued form makes no difference to it.
                    void* destination = next();
                    *static_cast<int*>(destination) = c - '0';
                    enter(optionName, OptionSpec{c, destination, 0, 0});
                    state = between;
                } else if (c == '%' || c == '$') {
                    list = c == '$';
                    state = optionType;
                } else {
                    failTable(c);
                }
                break;
            case optionType:
                if (!isTypeLetter(c)) failTable(c);
                enter(optionName, OptionSpec{c, next(), list, uint8_t(glued)});
                state = between;
                break;
            case slotType:
                if (!isTypeLetter(c)) failTable(c);
                enter(slotName(slots++), OptionSpec{c, next(), list, 0});
                state = between;
                break;
            }
        }
    }

private:
    void* next() {
        if (used_ == destinations_.size())
            fail("invalid format string specification: missing destination pointer");
        return destinations_[used_++];
    }
    // The first entry of a name wins.
    void enter(const std::string& optionName, const OptionSpec& spec) { options_.emplace(optionName, spec); }

    std::span<void* const> destinations_;
    size_t used_ = 0;
    OptionTable options_;
};

// --- Values -----------------------------------------------------------------------

template <typename T>
void put(const OptionSpec& spec, T value) {
    if (spec.list)
        static_cast<std::vector<T>*>(spec.destination)->push_back(std::move(value));
    else
        *static_cast<T*>(spec.destination) = std::move(value);
}

// The value is one number of the form, or the option is refused.
template <typename Number>
void putNumber(const std::string& optionName, const OptionSpec& spec, const std::string& value,
               programs::NumberForm form) {
    const std::optional<double> number = programs::readWholeNumber(value, form);
    if (!number) fail("invalid parameter '" + value + "' for option: -" + optionName);
    put(spec, Number(*number));
}

// Stores (or appends) a non-empty value by the entry's kind.
void store(const std::string& optionName, const OptionSpec& spec, const std::string& value) {
    switch (spec.kind) {
    case 'c': put(spec, value[0]); break;
    case 'd': putNumber<int>(optionName, spec, value, programs::NumberForm::whole); break;
    case 'f': putNumber<double>(optionName, spec, value, programs::NumberForm::real); break;
    case 's': put(spec, value); break;
    default: break;
    }
}

void record(CommandLineOptions* given, const std::string& optionName) {
    if (given) given->names.insert(optionName);
}

// --- Reading the arguments ---------------------------------------------------------

void parseOption(const OptionTable& options, const char* argument, CommandLineOptions* given) {
    std::string optionName;
    const char* p = argument + 1;
    for (;; ++p) {
        const char c = *p;
        if (c == '\0' || c == ' ' || c == '\t') {
            // The name ends without a value; the rest of the argument is dropped.
            if (optionName.empty()) fail("option specifier '-'  without an option name");
            auto found = options.find(optionName);
            if (found == options.end()) fail("unknown option: -" + optionName);
            const OptionSpec& spec = found->second;
            if (spec.kind == '0')
                *static_cast<int*>(spec.destination) = 1;
            else if (spec.kind == '1')
                *static_cast<int*>(spec.destination) = 0;
            else if (spec.kind != ' ')
                fail("missing parameter for option: -" + optionName);
            record(given, optionName);
            return;
        }
        if (c == ':') {
            if (optionName.empty()) fail("option specifier '-:' without an option name");
            auto found = options.find(optionName);
            if (found == options.end()) fail("unknown option: -" + optionName);
            const OptionSpec& spec = found->second;
            if (spec.kind == ' ' || spec.kind == '0' || spec.kind == '1')
                fail("option has no parameter: -" + optionName);
            ++p;
            break;
        }
        optionName += c;
        // A glued option ends at the shortest prefix that names it.
        auto found = options.find(optionName);
        if (found != options.end() && found->second.glued) {
            if (p[1] == ':') fail("wrong option delimiter: ':' for " + optionName);
            ++p;
            break;
        }
    }
    const std::string value = p;
    if (value.empty()) fail("missing parameter for option '-" + optionName + "'");
    store(optionName, options.at(optionName), value);
    record(given, optionName);
}

} // namespace

void parseCommandLineWith(int argc, char** argv, const char* table, CommandLineOptions* given,
                          std::span<void* const> destinations) {
    if (argc < 0) fail("invalid argument counter");
    if (argc == 0) return;
    if (!table || !argv) fail("null pointer");
    const OptionTable options = TableReader(destinations).read(table);

    int slot = 0;
    for (int i = 1; i < argc; ++i) {
        const char* argument = argv[i];
        if (!argument) fail("null pointer");
        if (argument[0] == '-') {
            parseOption(options, argument, given);
            continue;
        }
        if (argument[0] == '\0') continue;
        const std::string name = slotName(slot);
        auto found = options.find(name);
        if (found == options.end()) {
            ++slot;  // no such slot: the value is dropped, its name still recorded
        } else {
            store(name, found->second, argument);
            if (!found->second.list) ++slot;
        }
        record(given, name);
    }
}

int countArguments(char** argv) {
    int n = 0;
    if (argv)
        while (argv[n]) ++n;
    return n;
}

// --- Command files ----------------------------------------------------------------

namespace {

[[noreturn]] void failFile(const char* format, const char* path) {
    char text[1024];
    std::snprintf(text, sizeof text, format, path);
    fail(text);
}

enum class Encoding { eightBit, utf8, utf16, utf32 };

struct FileEncoding {
    Encoding encoding;
    bool bigEndian;
};

const char* encodingName(Encoding encoding) {
    switch (encoding) {
    case Encoding::utf16: return "UTF-16";
    case Encoding::utf32: return "UTF-32";
    default: return "UTF-8";
    }
}

// Strict UTF-8: shortest forms, no surrogates, nothing above U+10FFFF, no NUL.
bool isWellFormedUtf8(std::string_view text) {
    auto p = reinterpret_cast<const unsigned char*>(text.data());
    auto end = p + text.size();
    while (p < end) {
        const unsigned b = *p++;
        if (b == 0) return false;
        if (b < 0x80) continue;
        int followers;
        uint32_t cp, least;
        if ((b & 0xE0) == 0xC0) followers = 1, cp = b & 0x1F, least = 0x80;
        else if ((b & 0xF0) == 0xE0) followers = 2, cp = b & 0x0F, least = 0x800;
        else if ((b & 0xF8) == 0xF0) followers = 3, cp = b & 0x07, least = 0x10000;
        else return false;
        if (end - p < followers) return false;
        for (int i = 0; i < followers; ++i, ++p) {
            if ((*p & 0xC0) != 0x80) return false;
            cp = cp << 6 | (*p & 0x3Fu);
        }
        if (cp < least || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    }
    return true;
}

// The code points of UTF-16 or UTF-32 units (a pair of surrogates joined);
// nothing when the units are malformed or hold U+0000, which no argument
// can carry.
std::optional<std::vector<uint32_t>> decodeUnits(std::string_view bytes, Encoding encoding, bool bigEndian) {
    const size_t size = encoding == Encoding::utf16 ? 2 : 4;
    if (bytes.size() % size) return std::nullopt;
    auto unitAt = [&](size_t i) {
        uint32_t v = 0;
        for (size_t k = 0; k < size; ++k) {
            const size_t byte = bigEndian ? k : size - 1 - k;
            v = v << 8 | static_cast<unsigned char>(bytes[i * size + byte]);
        }
        return v;
    };
    const size_t count = bytes.size() / size;
    std::vector<uint32_t> codePoints;
    codePoints.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        uint32_t cp = unitAt(i);
        if (cp >= 0xD800 && cp <= 0xDBFF && size == 2) {
            if (i + 1 == count) return std::nullopt;
            const uint32_t low = unitAt(++i);
            if (low < 0xDC00 || low > 0xDFFF) return std::nullopt;
            cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
        } else if (cp == 0 || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
            return std::nullopt;
        }
        codePoints.push_back(cp);
    }
    return codePoints;
}

// A file without a byte-order mark that holds NUL bytes is UTF-16 or UTF-32,
// not 8-bit text. UTF-32 is taken only when its units decode and stay out of
// the unassigned planes 3 to 13, where UTF-16 text read four bytes at a time
// lands; UTF-16's byte order is the one whose high bytes hold more zeros.
FileEncoding guessWideEncoding(std::string_view bytes) {
    for (bool bigEndian : {false, true}) {
        auto codePoints = decodeUnits(bytes, Encoding::utf32, bigEndian);
        if (!codePoints) continue;
        bool plausible = true;
        for (uint32_t cp : *codePoints)
            if (cp >= 0x30000 && cp < 0xE0000) plausible = false;
        if (plausible) return {Encoding::utf32, bigEndian};
    }
    size_t evenZeros = 0, oddZeros = 0;
    for (size_t i = 0; i < bytes.size(); ++i)
        if (bytes[i] == '\0') ++(i % 2 ? oddZeros : evenZeros);
    return {Encoding::utf16, evenZeros > oddZeros};
}

// 8-bit text in the ANSI code page as UTF-8.
std::optional<std::string> ansiToUtf8(std::string_view bytes) {
    if (bytes.empty()) return std::string();
    if (bytes.size() > size_t(INT32_MAX)) return std::nullopt;
    const int length = MultiByteToWideChar(CP_ACP, 0, bytes.data(), int(bytes.size()), nullptr, 0);
    if (length <= 0) return std::nullopt;
    std::wstring wide(size_t(length), L'\0');
    MultiByteToWideChar(CP_ACP, 0, bytes.data(), int(bytes.size()), wide.data(), length);
    return wideToUtf8(wide);
}

// The file's text as UTF-8; nothing when it is malformed in its encoding.
// 8-bit text that is not UTF-8 is in the ANSI code page.
std::optional<std::string> decodeText(std::string_view bytes, FileEncoding& file) {
    if (file.encoding == Encoding::eightBit) {
        if (bytes.find('\0') == std::string_view::npos)
            return isWellFormedUtf8(bytes) ? std::optional<std::string>(bytes) : ansiToUtf8(bytes);
        file = guessWideEncoding(bytes);
    }
    if (file.encoding == Encoding::utf8) {
        if (!isWellFormedUtf8(bytes)) return std::nullopt;
        return std::string(bytes);
    }
    auto codePoints = decodeUnits(bytes, file.encoding, file.bigEndian);
    if (!codePoints) return std::nullopt;
    codePoints->push_back(0);
    return utf32ToUtf8(codePoints->data());
}

std::vector<std::string> splitLines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find_first_of("\r\n", start);
        if (end == std::string::npos) end = text.size();
        if (end > start) lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

// Closes the stream however the reading ends.
struct FileCloser {
    std::FILE* file;
    ~FileCloser() { std::fclose(file); }
};

} // namespace

char** readArgumentFile(const char* path) {
    if (!path) fail("PRECONDITION FAILED: argument file name != 0");
    try {
        // Binary: in text mode a UTF-16 unit with a 1A byte (U+041A) would end the file.
        std::FILE* stream = openFile(path, "rb");
        if (!stream) failFile("can't open argument file '%s'", path);
        FileCloser closer{stream};

        TextFileReader reader;
        reader.open(stream);
        if (std::ferror(stream)) failFile("can't read file '%s'", path);
        FileEncoding file{Encoding::eightBit, false};
        switch (reader.encoding) {
        case TextEncodingUtf8: file = {Encoding::utf8, false}; break;
        case TextEncodingUtf16: file = {Encoding::utf16, reader.swapBytes}; break;
        case TextEncodingUtf32: file = {Encoding::utf32, reader.swapBytes}; break;
        default: break;
        }
        static_assert(std::endian::native == std::endian::little, "swapped means big-endian here");

        std::string bytes;
        char chunk[4096];
        while (size_t got = std::fread(chunk, 1, sizeof chunk, stream)) bytes.append(chunk, got);
        if (std::ferror(stream)) failFile("can't read from argument file '%s'", path);

        std::optional<std::string> text = decodeText(bytes, file);
        if (!text) {
            const std::string format = std::string("malformed ") + encodingName(file.encoding) +
                                       " text in argument file '%s'";
            failFile(format.c_str(), path);
        }
        std::vector<std::string> arguments{"<file>"};
        for (std::string& line : splitLines(*text)) arguments.push_back(std::move(line));
        char** block = packTextVector(arguments, [](uint64_t size) { return std::malloc(size); });
        if (!block) fail("not enough memory to allocate argument vector");
        return block;
    } catch (const std::bad_alloc&) {
        fail("not enough memory to allocate argument vector");
    }
}

} // namespace helioscribe::system
