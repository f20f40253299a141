/*
 * Holds text pairs in a map, with a list of keys beside it that remembers the order of first
 * insertion. The setters check a pair against the store's key rule and then share one function
 * that keeps map and list in step. Saving walks the list and writes key=value lines; loading runs
 * a state machine over code points and feeds finished pairs to the same function. Numbers are kept
 * as text and parsed on each reading.
 */
#include "helioscribe/core/PropertyStore.h"

#include "hssdk/NumberText.h"
#include "helioscribe/system/Environment.h"
#include "helioscribe/system/Exceptions.h"
#include "helioscribe/system/TextFile.h"

namespace helioscribe::core {

namespace {

enum class CharClass { lineEnd, blank, letter, digit, underscore, dot, equals, other, end };

// Works on bytes and on code points alike. Negative input means that no character was read, a zero
// counts as a line end, and whatever lies beyond ASCII is "other".
CharClass classify(int c) {
    if (c < 0) return CharClass::end;
    if (c == 0 || c == '\n' || c == '\r') return CharClass::lineEnd;
    if (c == '\t' || c == '\v' || c == ' ') return CharClass::blank;
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) return CharClass::letter;
    if (c >= '0' && c <= '9') return CharClass::digit;
    if (c == '_') return CharClass::underscore;
    if (c == '.') return CharClass::dot;
    if (c == '=') return CharClass::equals;
    return CharClass::other;
}

void appendUtf8(std::string& text, uint32_t c) {
    // A longer sequence is no UTF-8: the store could not read its own file back.
    if (c > 0x10FFFF) c = 0xFFFD;
    if (c < 0x80) {
        text += char(c);
    } else if (c < 0x800) {
        text += char(0xC0 | (c >> 6));
        text += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        // Three bytes carry 4, 6 and 6 bits: U+20AC gives 0xE2, 0x82, 0xAC.
        text += char(0xE0 | (c >> 12));
        text += char(0x80 | ((c >> 6) & 0x3F));
        text += char(0x80 | (c & 0x3F));
    } else {
        text += char(0xF0 | (c >> 18));
        text += char(0x80 | ((c >> 12) & 0x3F));
        text += char(0x80 | ((c >> 6) & 0x3F));
        text += char(0x80 | (c & 0x3F));
    }
}

} // namespace

// The first character must be a letter or underscore; digits and dots may only follow. So "a.b1"
// passes and "1a" fails, and so does the empty key, whose closing zero is classified as a line
// end.
bool PropertyStore::isValidKey(const char* key) {
    if (!key) return false;
    CharClass first = classify(static_cast<unsigned char>(*key));
    if (first != CharClass::letter && first != CharClass::underscore) return false;
    for (const char* p = key + 1; *p; ++p) {
        switch (classify(static_cast<unsigned char>(*p))) {
        case CharClass::letter:
        case CharClass::digit:
        case CharClass::underscore:
        case CharClass::dot:
            break;
        default:
            return false;
        }
    }
    return true;
}

// Accepts what a line of the file can carry, the empty value included. The closing zero is no
// continuation byte, so a sequence cut short by the end of the text fails before anything behind
// it is read.
bool PropertyStore::isValidValue(const char* value) {
    if (!value) return false;
    const auto* p = reinterpret_cast<const unsigned char*>(value);
    while (*p) {
        unsigned char b = *p;
        if (b < 0x80) {
            // A line break would end the value on reading, and 0x1A marks the end of the file for
            // Windows text streams.
            if (b == '\n' || b == '\r' || b == 0x1A) return false;
            ++p;
            continue;
        }
        int length;
        uint32_t c;
        // 0xC0 and 0xC1 could only begin overlong forms, so two-byte sequences start at 0xC2.
        if (b >= 0xC2 && b <= 0xDF) { length = 2; c = b & 0x1F; }
        else if (b >= 0xE0 && b <= 0xEF) { length = 3; c = b & 0x0F; }
        else if (b >= 0xF0 && b <= 0xF4) { length = 4; c = b & 0x07; }
        else return false;
        for (int i = 1; i < length; ++i) {
            if ((p[i] & 0xC0) != 0x80) return false;
            c = (c << 6) | (p[i] & 0x3F);
        }
        // Overlong forms and code points beyond U+10FFFF decode differently.
        if ((length == 3 && c < 0x800) || (length == 4 && (c < 0x10000 || c > 0x10FFFF))) return false;
        p += length;
    }
    return true;
}

bool PropertyStore::contains(const char* key) const {
    return key && values.count(key) != 0;
}

// The pointer stays good only until this value is changed or the store is destroyed.
const char* PropertyStore::getString(const char* key) const {
    if (!key) return nullptr;
    auto it = values.find(key);
    return it == values.end() ? nullptr : it->second.c_str();
}

std::string PropertyStore::getString(const char* key, const std::string& defaultValue) const {
    const char* value = getString(key);
    return value ? std::string(value) : defaultValue;
}

int64_t PropertyStore::getLength(const char* key) const {
    if (!key) return 0;
    auto it = values.find(key);
    return it == values.end() ? 0 : int64_t(it->second.size());
}

int PropertyStore::getInt(const char* key) const {
    const char* value = getString(key);
    return value ? hssdk::parseInt(value) : 0;
}

double PropertyStore::getDouble(const char* key) const {
    const char* value = getString(key);
    return value ? hssdk::parseDouble(value) : 0.0;
}

float PropertyStore::getFloat(const char* key) const {
    return float(getDouble(key));
}

// A store with the anyPair rule takes whatever is not null. Pairs that do not fit the file format
// live in memory only, since save skips them.
bool PropertyStore::accepts(const char* key, const char* value) const {
    if (!key || !value) return false;
    return rule == KeyRule::anyPair || (isValidKey(key) && isValidValue(value));
}

bool PropertyStore::setString(const char* key, const char* value) {
    if (!accepts(key, value)) return false;
    store(key, value);
    return true;
}

bool PropertyStore::setInt(const char* key, int value) {
    // The empty string stands in for the value, so that only the key is really tested; the
    // formatted number is stored unchecked.
    if (!accepts(key, "")) return false;
    store(key, hssdk::formatInt(value));
    return true;
}

bool PropertyStore::setDouble(const char* key, double value) {
    if (!accepts(key, "")) return false;
    store(key, hssdk::formatDouble(value));
    return true;
}

// A known key keeps its place in the order and only gets the new value. A new key enters the list
// first, because taking it off again cannot fail; if the map then throws, both are as before. save
// relies on this, since it looks up each listed key with at.
void PropertyStore::store(const std::string& key, const std::string& value) {
    auto it = values.find(key);
    if (it != values.end()) {
        it->second = value;
        return;
    }
    keyOrder.push_back(key);
    try {
        values.emplace(key, value);
    } catch (...) {
        keyOrder.pop_back();
        throw;
    }
}

namespace {

// Lets the parser read a stdio stream. The stream is borrowed, and closing it stays with the
// caller.
class FileSource : public CodePointSource {
public:
    explicit FileSource(FILE* file) : file(file) { reader.open(file); }
    bool failed() override { return std::ferror(file) != 0; }
    int readChar() override { return reader.readChar(); }
    bool atEnd() override { return std::feof(file) != 0; }

private:
    FILE* file;
    system::TextFileReader reader;
};

} // namespace

void PropertyStore::save(FILE* file) const {
    system::TextFileWriter writer;
    writer.open(file, system::TextEncodingUtf8);
    for (const std::string& key : keyOrder) {
        const std::string& value = values.at(key);
        // Only an anyPair store can hold such pairs. Written out, they would be skipped or misread
        // by the next load.
        if (rule == KeyRule::anyPair && !(isValidKey(key.c_str()) && isValidValue(value.c_str()))) continue;
        writer.writeLine(key + "=" + value);
    }
}

void PropertyStore::load(FILE* file) {
    if (!file) return;
    FileSource source(file);
    load(source);
}

// Reads pairs until the source ends and merges them into the store; a repeated key takes the last
// value. With "a.b =x y" the blank ends the key, the equals sign starts the value and "x y" is
// stored. Blanks after the equals sign belong to the value. A state may change without reading on,
// and the new state then judges the same character again.
void PropertyStore::load(CodePointSource& source) {
    enum class State { lineStart, inKey, afterKey, inValue, skipLine };
    State state = State::lineStart;
    std::string key;
    std::string value;
    int c = 0;
    CharClass kind = CharClass::end;
    // Reads one character ahead. A negative result counts as the end only if the source confirms
    // it; otherwise it is a read error or malformed text, and both throw.
    auto next = [&]() {
        if (source.failed()) throw system::IoException(system::lastError());
        c = source.readChar();
        kind = classify(c);
        if (kind == CharClass::end && !source.atEnd()) {
            if (source.failed()) throw system::IoException(system::lastError());
            // Taking this for the end would drop the rest of the file while the load succeeds.
            throw system::Utf8Exception("core : properties : malformed text");
        }
    };
    next();
    for (;;) {
        switch (state) {
        case State::lineStart:
            switch (kind) {
            case CharClass::letter:
            case CharClass::underscore:
                // Only ASCII letters and the underscore get here, so the narrowing loses nothing.
                key.assign(1, char(c));
                next();
                state = State::inKey;
                break;
            case CharClass::blank:
            case CharClass::lineEnd:
                next();
                break;
            case CharClass::end:
                return;
            default:
                // Covers lines beginning with a digit, a dot, an equals sign or another mark such
                // as "#": nothing from them is stored.
                state = State::skipLine;
                break;
            }
            break;
        case State::inKey:
            switch (kind) {
            case CharClass::letter:
            case CharClass::digit:
            case CharClass::underscore:
            case CharClass::dot:
                key += char(c);
                next();
                break;
            // Dropped without ending the key, so "a-b=1" is stored under "ab".
            case CharClass::other:
                next();
                break;
            case CharClass::equals:
                value.clear();
                next();
                state = State::inValue;
                break;
            case CharClass::blank:
            case CharClass::lineEnd:
                next();
                state = State::afterKey;
                break;
            // A key without an equals sign stores nothing.
            case CharClass::end:
                return;
            }
            break;
        case State::afterKey:
            switch (kind) {
            case CharClass::blank:
            case CharClass::lineEnd:
                next();
                break;
            case CharClass::equals:
                value.clear();
                next();
                state = State::inValue;
                break;
            case CharClass::end:
                return;
            default:
                // Text after a finished key spoils the line: "a b=1" stores neither "a" nor "b".
                state = State::skipLine;
                break;
            }
            break;
        case State::inValue:
            switch (kind) {
            case CharClass::lineEnd:
                // The line end is left for lineStart, which steps over it. The second half of a CR
                // LF pair passes there as an empty line.
                if (!key.empty()) store(key, value);
                state = State::lineStart;
                break;
            case CharClass::end:
                // The last line needs no line end.
                if (!key.empty()) store(key, value);
                return;
            // Equals signs and blanks land here too, so "a=b=c" gives "a" the value "b=c".
            default: {
                uint32_t point = uint32_t(c);
                // The next unit must be known before this one is encoded, since the two may form a
                // pair.
                next();
                // UTF-16 files bring a supplementary character as two units;
                // encoded one by one they would not be UTF-8.
                if (point >= 0xD800 && point <= 0xDBFF && c >= 0xDC00 && c <= 0xDFFF) {
                    // 0xD83D and 0xDE00 give 0x10000 + 0xF400 + 0x200 = 0x1F600. The second unit
                    // is used up here, hence the extra step.
                    point = 0x10000 + ((point - 0xD800) << 10) + (uint32_t(c) - 0xDC00);
                    next();
                }
                appendUtf8(value, point);
                break;
            }
            }
            break;
        case State::skipLine:
            switch (kind) {
            case CharClass::lineEnd:
                state = State::lineStart;
                break;
            case CharClass::end:
                return;
            default:
                next();
                break;
            }
            break;
        }
    }
}

} // namespace helioscribe::core
