#pragma once
// PropertyStore: a string-to-string settings store with typed access and a
// text file form of "key=value" lines (the user properties file "user.conf"
// is one). The system and user properties and every store a plug-in makes
// are PropertyStore objects owned by counted handles of the properties
// service; plug-ins reach them only through that service.
//
// Keys and values are UTF-8. A store only grows: a key keeps the position at
// which it was first stored, and the file lists keys in that order.
// Numbers are written "%d" and "%g" with '.' as the decimal point and read
// back the same way, whatever the run-time locale is.
//
// A file pair is one that reads back unchanged from the file form: the key
// is a letter or '_' followed by letters, digits, '_' and '.', and the value
// is well-formed UTF-8 without CR, LF or Ctrl-Z (which ends a text file on
// input). Stores of file keys (the default: user properties and plug-in
// stores) refuse every other pair on set. The system properties hold
// environment names and keys such as "plug-ins.dir" and accept any key and
// value; they are never read from a file, and their save writes only the
// file pairs.
//
// Threads: no lock; one thread at a time per store.

#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace helioscribe::core {

// Where the loader takes its characters from: code points, -1 at the end.
class CodePointSource {
public:
    virtual ~CodePointSource() = default;
    // True when the input failed; checked before every character.
    virtual bool failed() = 0;
    virtual int readChar() = 0;
    // True once the input is used up. A reader may also answer -1 (or a
    // negative value) for text it cannot decode; this tells that apart
    // from the end, so the rest of the input is not taken as absent.
    virtual bool atEnd() = 0;
};

enum class KeyRule { filePairs, anyPair };

class PropertyStore {
public:
    explicit PropertyStore(KeyRule rule = KeyRule::filePairs) : rule(rule) {}
    PropertyStore(const PropertyStore&) = delete;
    PropertyStore& operator=(const PropertyStore&) = delete;

    // A null key reads as a missing key in every getter.
    bool contains(const char* key) const;
    // The stored value, valid until the key is set again or the store dies;
    // null when missing.
    const char* getString(const char* key) const;
    std::string getString(const char* key, const std::string& defaultValue) const;
    int64_t getLength(const char* key) const;
    // As atoi; 0 when missing.
    int getInt(const char* key) const;
    // As "%lf" in the C locale; 0.0 when missing or not a number.
    double getDouble(const char* key) const;
    float getFloat(const char* key) const;

    // Each setter returns false, storing nothing, for a null key or value,
    // and in a store of file pairs for a pair that is no file pair.
    bool setString(const char* key, const char* value);
    bool setString(const std::string& key, const std::string& value) {
        return setString(key.c_str(), value.c_str());
    }
    bool setInt(const char* key, int value);
    bool setDouble(const char* key, double value);
    bool setFloat(const char* key, float value) { return setDouble(key, double(value)); }

    // Writes the UTF-8 mark and one "key=value" line per file pair in first-
    // insertion order. Throws IoException when a write fails.
    void save(FILE* file) const;
    // Reads the file form through the text file reader and stores each pair
    // read; null does nothing. Throws IoException on a read error and
    // Utf8Exception on malformed text (malformed UTF-8, or a UTF-32 unit of
    // 0x80000000 or more); pairs read before stay. A value keeps only well-
    // formed UTF-8: a UTF-16 surrogate pair becomes one character, and a
    // code point above U+10FFFF becomes U+FFFD.
    void load(FILE* file);
    // The scanner behind load(FILE*).
    void load(CodePointSource& source);

    // Keys in first-insertion order.
    const std::vector<std::string>& keys() const { return keyOrder; }

    static bool isValidKey(const char* key);
    static bool isValidValue(const char* value);
    KeyRule keyRule() const { return rule; }

private:
    bool accepts(const char* key, const char* value) const;
    void store(const std::string& key, const std::string& value);

    std::map<std::string, std::string> values;
    std::vector<std::string> keyOrder;
    KeyRule rule;
};

} // namespace helioscribe::core
