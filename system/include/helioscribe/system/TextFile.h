#pragma once
// Opening run-time file streams by UTF-8 name, and reading and writing text
// files in the encodings a byte-order mark announces.
//
// TextFileReader and TextFileWriter work on a stream the caller opened (and
// closes) and expect it in binary mode ("rb", "wb"; every caller in the
// library opens them so): the reader drops CR itself, and in the run-time
// library's text mode a UTF-16 or UTF-32 file would end at a 1A byte and lose
// the 0D of 0D 0A byte pairs inside its units, while the writer's LF would
// gain a CR byte inside a unit.
//
// A reader or writer belongs to one thread at a time; neither keeps shared state.

#include <cstdint>
#include <cstdio>
#include <string>

namespace helioscribe::system {

// Encoding codes shared by reader and writer.
enum TextEncoding : int32_t {
    TextEncoding8Bit = 1,  // no mark; one byte per character
    TextEncodingUtf8 = 2,  // EF BB BF
    TextEncodingUtf16 = 3, // FE FF or FF FE when reading; FF FE when writing
    TextEncodingUtf32 = 4, // 00 00 FE FF or FF FE 00 00 when reading; FF FE 00 00 when writing
};

// _wfopen of the UTF-8 name with the mode extended by "N" (the handle is not
// inherited by child processes); null when the file cannot be opened or the
// name or mode is not valid UTF-8. The mode is kept otherwise: text modes
// translate line ends and end the input at a 1A byte.
std::FILE* openFile(const char* name, const char* mode);
inline std::FILE* openFile(const std::string& name, const char* mode) { return openFile(name.c_str(), mode); }
// The stream position (fgetpos), -1 when it cannot be read.
int64_t filePosition(std::FILE* file);
// fsetpos's result: 0 on success.
int setFilePosition(std::FILE* file, int64_t position);

class TextFileReader {
public:
    TextFileReader() = default;

    // Attaches the reader to a stream at the start of its file, detects the
    // encoding from its first bytes and positions the stream after the mark.
    void open(std::FILE* file);
    // The next code point; -1 at the end of the input (and for a stray UTF-8
    // continuation byte, or a read error in 8-bit text). Surrogate units of
    // UTF-16 come one by one. Throws IoException on a read error in
    // encodings 2 to 4, Utf8Exception on other malformed UTF-8.
    int32_t readChar();
    // The next non-empty line as UTF-8, without its line end (CR, LF or
    // both); the empty string at the end. 8-bit text keeps its bytes.
    // Throws IoException on a read error.
    std::string readLine();

    std::FILE* file = nullptr;  // not owned
    int32_t encoding = TextEncoding8Bit;
    bool swapBytes = false;     // the file's byte order differs from the machine's
};

class TextFileWriter {
public:
    TextFileWriter() = default;

    // Attaches the writer and writes the encoding's mark (nothing for 1 or
    // an unknown code). Throws IoException when the mark cannot be written.
    void open(std::FILE* file, int32_t encoding);
    // Writes UTF-8 text in the encoding, in the machine's byte order. In
    // UTF-16 a character above U+FFFF throws Utf8Exception ("system :
    // utf32_t -> utf16_t : char too big") before anything is written. A
    // failed stream write throws IoException; what was written stays.
    void write(const std::string& text);
    // write, then one LF in the encoding.
    void writeLine(const std::string& text);

    std::FILE* file = nullptr;  // not owned
    int32_t encoding = TextEncoding8Bit;
};

} // namespace helioscribe::system
