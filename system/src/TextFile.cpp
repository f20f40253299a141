/*
 * Opens files by UTF-8 name and reads or writes text as plain bytes, UTF-8, UTF-16 or UTF-32. A
 * reader's open has to come first: it examines the byte order mark, sets encoding and swapBytes,
 * and leaves the stream just past the mark for readChar and readLine. A writer's open is told the
 * encoding and writes the mark, after which write and writeLine convert UTF-8 text to the file's
 * units where these are wider than a byte. The opening and positioning helpers report failure
 * through their result.
 */
#include "helioscribe/system/TextFile.h"

#include "helioscribe/system/Exceptions.h"
#include "helioscribe/system/Utf.h"

#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <bit>
#include <vector>

namespace helioscribe::system {
namespace {

constexpr bool littleEndian = std::endian::native == std::endian::little;

[[noreturn]] void throwLastError() { throw IoException(GetLastError()); }

// A short count from fread or an EOF from fgetc can mean either the end of the file or a failure.
// Running this straight after the read tells the two apart.
void checkRead(std::FILE* file) {
    if (std::ferror(file)) throwLastError();
}

uint16_t swap16(uint16_t v) { return uint16_t((v >> 8) | (v << 8)); }
uint32_t swap32(uint32_t v) {
    return (v >> 24) | ((v >> 8) & 0xFF00u) | ((v << 8) & 0xFF0000u) | (v << 24);
}

// One unit of a UTF-16 or UTF-32 file; false at the end (an incomplete last
// unit counts as the end).
bool readUnit(TextFileReader& reader, uint32_t& unit) {
    if (reader.encoding == TextEncodingUtf16) {
        uint16_t v;
        size_t got = std::fread(&v, 1, 2, reader.file);
        checkRead(reader.file);
        if (got != 2) return false;
        unit = reader.swapBytes ? swap16(v) : v;
        return true;
    }
    uint32_t v;
    size_t got = std::fread(&v, 1, 4, reader.file);
    checkRead(reader.file);
    if (got != 4) return false;
    unit = reader.swapBytes ? swap32(v) : v;
    return true;
}

void writeBytes(std::FILE* file, const void* bytes, size_t size) {
    if (std::fwrite(bytes, 1, size, file) != size) throwLastError();
}

} // namespace

std::FILE* openFile(const char* name, const char* mode) {
    if (!name || !mode) return nullptr;
    try {
        // The N flag keeps child processes from inheriting the file handle. It is appended to the
        // caller's mode, so "rb" opens as "rbN".
        std::wstring wideMode = utf8ToWide(mode) + L"N";
        return _wfopen(utf8ToWide(name).c_str(), wideMode.c_str());
    } catch (const Utf8Exception&) {
        return nullptr;
    }
}

int64_t filePosition(std::FILE* file) {
    std::fpos_t position;
    if (!file || std::fgetpos(file, &position) != 0) return -1;
    // fpos_t is a 64-bit integer in the Windows C runtime, so positions beyond 2 GB survive, which
    // the long returned by ftell could not hold.
    return int64_t(position);
}

int setFilePosition(std::FILE* file, int64_t position) {
    if (!file) return -1;
    std::fpos_t value = std::fpos_t(position);
    return std::fsetpos(file, &value);
}

// --- TextFileReader ----------------------------------------------------------

void TextFileReader::open(std::FILE* stream) {
    file = stream;
    encoding = TextEncoding8Bit;
    swapBytes = false;
    if (!file) return;
    // The reader drops CR itself; a text-mode stream would end a UTF-16 or
    // UTF-32 file at a 1A byte and collapse 0D 0A byte pairs inside units.
    _setmode(_fileno(file), _O_BINARY);
    unsigned char b[4] = {};
    size_t n = std::fread(b, 1, 4, file);
    if (n >= 3 && b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF) {
        encoding = TextEncodingUtf8;
    } else if (n >= 2) {
        if (b[0] == 0xFE && b[1] == 0xFF) {
            encoding = TextEncodingUtf16;
            // FE FF announces big-endian units, which a little-endian host has to swap: the bytes
            // 00 41 load as 0x4100 and become 0x0041.
            swapBytes = littleEndian;
        } else if (b[0] == 0xFF && b[1] == 0xFE) {
            encoding = TextEncodingUtf16;
            swapBytes = !littleEndian;
        }
        // This test runs after the UTF-16 one and overrides it, because the UTF-32 mark FF FE 00
        // 00 begins with the UTF-16 mark FF FE. A little-endian UTF-16 file whose first character
        // is NUL is therefore taken as UTF-32.
        if (n == 4) {
            if (b[0] == 0x00 && b[1] == 0x00 && b[2] == 0xFE && b[3] == 0xFF) {
                encoding = TextEncodingUtf32;
                swapBytes = littleEndian;
            } else if (b[0] == 0xFF && b[1] == 0xFE && b[2] == 0x00 && b[3] == 0x00) {
                encoding = TextEncodingUtf32;
                swapBytes = !littleEndian;
            }
        }
    }
    long skip = encoding == TextEncodingUtf8    ? 3
                : encoding == TextEncodingUtf16 ? 2
                : encoding == TextEncodingUtf32 ? 4
                                                : 0;
    // The probe may have read past the mark or, in a file under four bytes, hit the end. The flags
    // are cleared and the stream is moved to the first byte of text; a leftover error flag would
    // make a later checkRead throw.
    std::clearerr(file);
    std::fseek(file, skip, SEEK_SET);
}

// Gives -1 at the end of the file, but also for a stray continuation byte or a truncated UTF-8
// sequence, so a caller can't tell these apart. UTF-16 is returned unit by unit: a character above
// U+FFFF takes two calls, one for each surrogate.
int32_t TextFileReader::readChar() {
    switch (encoding) {
    case TextEncoding8Bit: {
        int c = std::fgetc(file);
        return c == EOF ? -1 : int32_t(c);
    }
    case TextEncodingUtf8: {
        int c = std::fgetc(file);
        if (c == EOF) {
            checkRead(file);
            return -1;
        }
        if (c < 0x80) return c;
        int length = 0;
        // The leading one bits of the first byte give the sequence length: 0xE2 is 11100010, so
        // length becomes 3 and two more bytes are wanted. The limit of 4 keeps the read within
        // sequence and leaves its last byte as a NUL.
        for (unsigned mask = 0x80; mask && (unsigned(c) & mask) && length < 4; mask >>= 1) ++length;
        if (length == 1) return -1;  // a continuation byte where a character should begin
        char sequence[5] = {char(c), 0, 0, 0, 0};
        size_t want = size_t(length - 1);
        size_t got = std::fread(sequence + 1, 1, want, file);
        checkRead(file);
        if (got != want) return -1;
        return int32_t(decodeUtf8Char(sequence).codePoint);
    }
    case TextEncodingUtf16:
    case TextEncodingUtf32: {
        uint32_t unit;
        return readUnit(*this, unit) ? int32_t(unit) : -1;
    }
    default:
        return -1;
    }
}

// Line ends are skipped before the text, so blank lines are not returned and the LF left over from
// a CR LF pair is dropped. For a CR LF CR LF b, the calls give "a", then "b", then an empty string
// at the end of the file.
std::string TextFileReader::readLine() {
    switch (encoding) {
    case TextEncoding8Bit:
    case TextEncodingUtf8: {
        int c;
        do c = std::fgetc(file);
        while (c == '\r' || c == '\n');
        std::string line;
        while (c != EOF && c != '\r' && c != '\n') {
            line += char(c);
            c = std::fgetc(file);
        }
        checkRead(file);
        return line;
    }
    case TextEncodingUtf16:
    case TextEncodingUtf32: {
        uint32_t unit;
        bool more;
        do more = readUnit(*this, unit);
        while (more && (unit == '\r' || unit == '\n'));
        std::vector<uint32_t> units;
        // more has to be tested before unit, since readUnit leaves unit unchanged when it reaches
        // the end.
        while (more && unit != '\r' && unit != '\n') {
            units.push_back(unit);
            more = readUnit(*this, unit);
        }
        if (encoding == TextEncodingUtf16) {
            // A NUL unit ends the conversion, as in the converters' texts.
            std::wstring wide;
            for (uint32_t u : units) wide += wchar_t(u);
            return wideToUtf8(wide.c_str());
        }
        // The converter is passed no length, so the list needs a terminating zero. It also keeps
        // data() pointing at a real element when no units were read.
        units.push_back(0);
        return utf32ToUtf8(units.data());
    }
    default:
        return std::string();
    }
}

// --- TextFileWriter ----------------------------------------------------------

void TextFileWriter::open(std::FILE* stream, int32_t code) {
    file = stream;
    encoding = code;
    // Line ends are written as they are given; no CR may be added inside units.
    if (file) _setmode(_fileno(file), _O_BINARY);
    // The UTF-16 and UTF-32 marks announce little-endian order, while write and writeLine emit
    // units in host order. The two have to agree.
    static const unsigned char utf8Mark[] = {0xEF, 0xBB, 0xBF};
    static const unsigned char utf16Mark[] = {0xFF, 0xFE};
    static const unsigned char utf32Mark[] = {0xFF, 0xFE, 0x00, 0x00};
    switch (encoding) {
    case TextEncodingUtf8: writeBytes(file, utf8Mark, sizeof utf8Mark); break;
    case TextEncodingUtf16: writeBytes(file, utf16Mark, sizeof utf16Mark); break;
    case TextEncodingUtf32: writeBytes(file, utf32Mark, sizeof utf32Mark); break;
    default: break;
    }
}

void TextFileWriter::write(const std::string& text) {
    switch (encoding) {
    case TextEncoding8Bit:
    case TextEncodingUtf8:
        for (char c : text)
            if (std::fputc(static_cast<unsigned char>(c), file) == EOF) throwLastError();
        break;
    case TextEncodingUtf16: {
        // The whole text is converted before anything is written, by the
        // converter's own rules (four-byte characters become surrogate
        // pairs; the three-byte form of a surrogate is taken as it is).
        const std::wstring units = utf8ToWide(text);
        for (wchar_t u : units) {
            uint16_t v = uint16_t(u);
            writeBytes(file, &v, 2);
        }
        break;
    }
    case TextEncodingUtf32: {
        // Every character is decoded before the first unit is written, so an exception during
        // decoding leaves the file as it was.
        std::vector<uint32_t> units;
        const char* p = text.c_str();
        const char* end = p + text.size();
        while (p < end) {
            DecodedChar c = decodeUtf8Char(p);
            units.push_back(c.codePoint);
            p = c.next;
        }
        for (uint32_t u : units) writeBytes(file, &u, 4);
        break;
    }
    default:
        break;
    }
}

// The line end is a single LF as wide as the file's units, for example the bytes 0A 00 in UTF-16
// on a little-endian host.
void TextFileWriter::writeLine(const std::string& text) {
    write(text);
    switch (encoding) {
    case TextEncoding8Bit:
    case TextEncodingUtf8:
        if (std::fputc('\n', file) == EOF) throwLastError();
        break;
    case TextEncodingUtf16: {
        uint16_t lf = '\n';
        writeBytes(file, &lf, 2);
        break;
    }
    case TextEncodingUtf32: {
        uint32_t lf = '\n';
        writeBytes(file, &lf, 4);
        break;
    }
    default:
        break;
    }
}

} // namespace helioscribe::system
