/*
 * Tests what PropertyStore reads from text, keeps and writes back. The scanner tests feed it code
 * points from memory through TextSource, while the PropertyStoreFile tests go through real files
 * in a temporary folder, so that the byte decoding and the saved form take part as well. Results
 * are compared as lists of pairs in the order of the store's keys. Two rules run through the
 * tests: what is saved must load back unchanged, and a load that fails keeps the pairs completed
 * before the failure.
 */
#include "helioscribe/core/PropertyStore.h"

#include "helioscribe/system/Exceptions.h"
#include "helioscribe/system/TextFile.h"
#include "helioscribe/testing/TempFolder.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

using helioscribe::core::CodePointSource;
using helioscribe::core::PropertyStore;

namespace {

// Code points of a UTF-8 text, then -1; optionally fails after n characters.
class TextSource : public CodePointSource {
public:
    explicit TextSource(const std::string& text, size_t failAfter = size_t(-1)) : failAfter(failAfter) {
        // The mask keeps the payload bits of the lead byte: for C3 A4 it is 0x3F >> 1 = 0x1F,
        // giving 3, then 3 << 6 | 0x24 = U+00E4. Nothing is validated, which lets tests pass
        // surrogates and values past U+10FFFF, but a text must not stop inside a sequence.
        for (size_t i = 0; i < text.size();) {
            unsigned char b = text[i];
            int length = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
            uint32_t c = length == 1 ? b : b & (0x3F >> (length - 1));
            for (int k = 1; k < length; ++k) c = (c << 6) | (text[i + k] & 0x3F);
            points.push_back(int(c));
            i += length;
        }
    }
    bool failed() override { return read >= failAfter; }
    // The read past the end still counts, so atEnd turns true only after a -1 was returned, as
    // feof does after a failed read.
    int readChar() override { return read < points.size() ? points[read++] : (++read, -1); }
    bool atEnd() override { return read > points.size(); }

private:
    std::vector<int> points;
    size_t read = 0;
    size_t failAfter;
};

using Pairs = std::vector<std::pair<std::string, std::string>>;

Pairs pairsOf(const PropertyStore& store) {
    Pairs pairs;
    for (const std::string& key : store.keys()) pairs.emplace_back(key, store.getString(key.c_str()));
    return pairs;
}

Pairs scan(const std::string& text) {
    PropertyStore store;
    TextSource source(text);
    store.load(source);
    return pairsOf(store);
}

// A little-endian UTF-16 or UTF-32 file of the units, after its mark.
template <class Units>
std::string wideFile(const Units& units) {
    constexpr size_t size = sizeof(typename Units::value_type);
    // The 4-byte mark needs its length, as it contains zero bytes at which a plain C string would
    // end.
    std::string bytes = size == 2 ? std::string("\xFF\xFE") : std::string("\xFF\xFE\0\0", 4);
    for (auto unit : units)
        for (size_t i = 0; i < size; ++i) bytes += char(uint32_t(unit) >> (8 * i));
    return bytes;
}

class PropertyStoreFile : public ::testing::Test {
protected:
    void load(PropertyStore& store, const std::string& bytes) {
        folder.write("user.conf", bytes);
        FILE* file = helioscribe::system::openFile(folder.file("user.conf"), "rb");
        ASSERT_NE(file, nullptr);
        // Closes the file on both paths; the bare throw passes the exception on with its type,
        // which the tests check.
        try {
            store.load(file);
        } catch (...) {
            std::fclose(file);
            throw;
        }
        std::fclose(file);
    }

    std::string saved(const PropertyStore& store) {
        FILE* file = helioscribe::system::openFile(folder.file("saved.conf"), "wb");
        EXPECT_NE(file, nullptr);
        if (!file) return {};
        store.save(file);
        std::fclose(file);
        return folder.read("saved.conf");
    }

    helioscribe::testing::TempFolder folder;
};

} // namespace

TEST(PropertyStoreScanner, LinesToPairs) {
    // Blanks vanish from a key but stay in a value, and other characters a key cannot hold are
    // dropped, so d-e becomes de. The first = splits, a key may wait for its = across a line end,
    // and a repeated key keeps its first place with the last value. A zero byte ends a value like
    // a line end, which is why that text carries its length of 8.
    struct Case { std::string text; Pairs pairs; } cases[] = {
        {"a=1\n  b = 2 \n#c=3\n1x=4\nd-e=5\nf=g=h\n",
         {{"a", "1"}, {"b", " 2 "}, {"de", "5"}, {"f", "g=h"}}},
        {"k\n=v\n", {{"k", "v"}}},
        {"k\nm=1\n", {}},
        {"x=\n", {{"x", ""}}},
        {"last=no line end", {{"last", "no line end"}}},
        {"a=1\ndangling", {{"a", "1"}}},
        {"", {}},
        {"\r\n\r\n  \t\n", {}},
        {"_u.v_2=\xC3\xA4\xE2\x82\xAC\r\nw=1", {{"_u.v_2", "\xC3\xA4\xE2\x82\xAC"}, {"w", "1"}}},
        {"k\xC3\xA4y=1\n", {{"ky", "1"}}},
        {"a=1\nb=2\na=3\n", {{"a", "3"}, {"b", "2"}}},
        {".dot=1\n=2\n\xC3\xA4=3\n", {}},
        {"a\t=\t1\nb\x0B=2", {{"a", "\t1"}, {"b", "2"}}},
        {std::string("a=1\0b=2\n", 8), {{"a", "1"}, {"b", "2"}}},
    };
    for (const Case& c : cases) EXPECT_EQ(scan(c.text), c.pairs) << c.text;
}

TEST(PropertyStoreScanner, ReadErrorKeepsPairsReadBefore) {
    PropertyStore store;
    // Six characters reach as far as b=, so b has a name but no finished value and is not stored.
    TextSource source("a=1\nb=2\nc=3\n", 6);
    EXPECT_THROW(store.load(source), helioscribe::system::IoException);
    EXPECT_EQ(pairsOf(store), (Pairs{{"a", "1"}}));
}

TEST(PropertyStore, FirstInsertionOrderAndTypedAccess) {
    PropertyStore store;
    EXPECT_TRUE(store.setString("b", "1"));
    EXPECT_TRUE(store.setInt("a", -12));
    EXPECT_TRUE(store.setString("b", "last"));
    // Stored as text with six significant digits, so 2/3 reads back as 0.666667 and not as the
    // double that was set.
    EXPECT_TRUE(store.setDouble("d", 2.0 / 3.0));
    EXPECT_TRUE(store.setFloat("f", 0.1f));
    EXPECT_EQ(pairsOf(store), (Pairs{{"b", "last"}, {"a", "-12"}, {"d", "0.666667"}, {"f", "0.1"}}));

    EXPECT_EQ(store.getInt("a"), -12);
    EXPECT_DOUBLE_EQ(store.getDouble("d"), 0.666667);
    EXPECT_FLOAT_EQ(store.getFloat("f"), 0.1f);
    EXPECT_EQ(store.getLength("b"), 4);
    EXPECT_EQ(store.getString("missing"), nullptr);
    EXPECT_EQ(store.getString("missing", "fallback"), "fallback");
    EXPECT_EQ(store.getString(nullptr), nullptr);
    EXPECT_FALSE(store.contains(nullptr));
    EXPECT_EQ(store.getInt("missing"), 0);
    EXPECT_EQ(store.getDouble("missing"), 0.0);
    EXPECT_EQ(store.getLength("missing"), 0);

    // Numbers are read from the leading part that fits: 1,5 stops at the comma, 12abc gives 12,
    // and abc gives 0.
    EXPECT_TRUE(store.setString("n", "1,5"));
    EXPECT_EQ(store.getDouble("n"), 1.0);
    EXPECT_TRUE(store.setString("n", "12abc"));
    EXPECT_EQ(store.getInt("n"), 12);
    EXPECT_TRUE(store.setString("n", "abc"));
    EXPECT_EQ(store.getInt("n"), 0);
    EXPECT_EQ(store.getDouble("n"), 0.0);
}

// Pairs that the file form cannot carry are refused instead of being
// written and read back as something else.
TEST(PropertyStore, RefusesPairsThatWouldNotReloadUnchanged) {
    // The scanner rules show what would go wrong: d-e would come back as de, 1x would not be
    // stored, and a line end would cut the value short.
    struct Case { const char* key; const char* value; } refused[] = {
        {"a", "line\nbreak"},
        {"a", "carriage\rreturn"},
        {"a", "ctrl\x1Az"},
        {"a", "bad \xC3 utf-8"},
        {"a", "overlong \xC0\xAF"},
        {"", "empty key"},
        {"1x", "digit first"},
        {"d-e", "dropped character"},
        {"ProgramFiles(x86)", "dropped characters"},
        {"k\xC3\xA4y", "non-ASCII key"},
        {"sp ace", "blank in key"},
        {nullptr, "null key"},
        {"a", nullptr},
    };
    PropertyStore store;
    for (const Case& c : refused) {
        EXPECT_FALSE(store.setString(c.key, c.value)) << (c.key ? c.key : "null") << " " << (c.value ? c.value : "null");
    }
    EXPECT_FALSE(store.setInt("x y", 1));
    EXPECT_FALSE(store.setDouble(nullptr, 1.0));
    EXPECT_TRUE(store.keys().empty());
    EXPECT_TRUE(store.setString("_a.b9", " blanks = and \t tabs \xF0\x9F\x98\x80 "));
}

// Values keep only UTF-8 that reads back: surrogate pairs combine, lone
// surrogates stay as they are, code points past U+10FFFF become U+FFFD.
TEST(PropertyStoreScanner, ValuesBecomeUtf8ThatReadsBack) {
    // TextSource turns these into D83D and DE00, which combine as 0x10000 + (0x3D << 10) + 0x200 =
    // U+1F600. Whether a high surrogate stands alone depends on what follows, so the cases put a
    // second high one, a letter, a line end and the end of the text after it.
    const std::string high = "\xED\xA0\xBD", low = "\xED\xB8\x80";  // D83D, DE00
    struct Case { std::string text; std::string value; } cases[] = {
        {"a=" + high + low + "\n", "\xF0\x9F\x98\x80"},
        {"a=" + high + low, "\xF0\x9F\x98\x80"},
        {"a=x" + high + high + low + "y", "x" + high + "\xF0\x9F\x98\x80y"},
        {"a=" + high + "x", high + "x"},
        {"a=" + high + "\nb=1", high},
        {"a=" + high, high},
        {"a=" + low + high, low + high},
        {"a=\xF4\x8F\xBF\xBF", "\xF4\x8F\xBF\xBF"},
        {"a=\xF4\x90\x80\x80|\xF7\xBF\xBF\xBF", "\xEF\xBF\xBD|\xEF\xBF\xBD"},
    };
    for (const Case& c : cases) {
        Pairs pairs = scan(c.text);
        ASSERT_FALSE(pairs.empty()) << c.text;
        EXPECT_EQ(pairs[0], (std::pair<std::string, std::string>("a", c.value))) << c.text;
    }
}

// What the reader cannot decode is no end of file: the load fails, so the
// store is not saved back without the rest of the file.
TEST_F(PropertyStoreFile, UndecodableTextFailsTheLoadAndKeepsPairsReadBefore) {
    // The literals are split after a hex escape because it would take a following a or c as a
    // further digit. The unit 0xFFFFFFFF is -1 as an int, the value that otherwise means the end,
    // so it must not be taken for one.
    struct Case { const char* name; std::string bytes; Pairs before; } cases[] = {
        {"UTF-8 continuation byte in a value", "\xEF\xBB\xBF" "a=1\nb=x\x80y\nc=3\n", {{"a", "1"}}},
        {"UTF-8 continuation byte at a line start", "\xEF\xBB\xBF" "a=1\n\xBF" "c=3\n", {{"a", "1"}}},
        {"UTF-32 unit 0x80000000", wideFile(U"a=1\nb=" + std::u32string(1, char32_t(0x80000000)) + U"\nc=3\n"),
         {{"a", "1"}}},
        {"UTF-32 unit 0xFFFFFFFF in a key", wideFile(U"a=1\nk" + std::u32string(1, char32_t(0xFFFFFFFF)) + U"=2\n"),
         {{"a", "1"}}},
    };
    for (const Case& c : cases) {
        PropertyStore store;
        EXPECT_THROW(load(store, c.bytes), helioscribe::system::Utf8Exception) << c.name;
        EXPECT_EQ(pairsOf(store), c.before) << c.name;
    }
}

TEST_F(PropertyStoreFile, WideFilesSaveAsUtf8ThatLoadsBack) {
    // 0x7FFFFFFF is the last unit that is replaced and not refused. D800 is added as a number
    // since a literal cannot name a lone surrogate.
    struct Case { const char* name; std::string bytes; Pairs pairs; } cases[] = {
        {"UTF-16 surrogates", wideFile(std::u16string(u"pair=\U0001F600!\nlone=x") + char16_t(0xD800) + u"y\n"),
         {{"pair", "\xF0\x9F\x98\x80!"}, {"lone", "x\xED\xA0\x80y"}}},
        {"UTF-32 past U+10FFFF",
         wideFile(U"big=" + std::u32string{char32_t(0x110000), U'|', char32_t(0x7FFFFFFF)} + U"\nmax=\U0010FFFF\n"),
         {{"big", "\xEF\xBF\xBD|\xEF\xBF\xBD"}, {"max", "\xF4\x8F\xBF\xBF"}}},
    };
    for (const Case& c : cases) {
        PropertyStore first;
        ASSERT_NO_THROW(load(first, c.bytes)) << c.name;
        EXPECT_EQ(pairsOf(first), c.pairs) << c.name;
        PropertyStore again;
        ASSERT_NO_THROW(load(again, saved(first))) << c.name;
        EXPECT_EQ(pairsOf(again), c.pairs) << c.name;
    }
}
