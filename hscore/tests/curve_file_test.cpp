// Curve text files: the reader's grammar and every error it reports with its
// line, the exact bytes the writers produce in each mode (also under a
// decimal-comma locale, see curve_tests_german), and saves that fail without
// harming the file they were to replace.

#include <gtest/gtest.h>

#include "helioscribe/curve/CurveFile.h"
#include "helioscribe/curve/DiscreteCurve.h"
#include "helioscribe/curve/PolynomialCurve.h"
#include "helioscribe/system/Paths.h"
#include "helioscribe/testing/TempFolder.h"

#include <windows.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

using namespace helioscribe::curve;
using helioscribe::testing::TempFolder;

namespace {

// The exception text of a call, or "no exception".
template <typename Call>
std::string failureOf(Call call) {
    // Only CurveException is turned into text. Any other exception type passes through and fails
    // the running test, so a wrong exception class cannot look like a matching message.
    try {
        call();
    } catch (const CurveException& e) {
        return e.what();
    }
    // Success has a text of its own, so a table of expected errors can also hold inputs that must
    // parse.
    return "no exception";
}

struct Parsed {
    std::string type;
    std::vector<double> values;
};

// GoogleTest builds a new fixture object for each test, so every test has its own folder member
// and the fixed name c.crv is not shared between tests.
class CurveFileTest : public ::testing::Test {
protected:
    // Replaces c.crv with the content and reads one named curve from it. A CurveException is not
    // caught here, so an unexpected parse error fails the calling test.
    Parsed parse(const std::string& content, const char* name) {
        folder.write("c.crv", content);
        Parsed result;
        parseCurveFile(file().c_str(), name, result.type, result.values);
        return result;
    }
    // Returns a temporary string: file().c_str() is valid only until the end of the full
    // expression it appears in, so keep a copy, as path does below, when the pointer is needed for
    // longer.
    std::string file() const { return folder.file("c.crv"); }

    TempFolder folder;
};

} // namespace

TEST_F(CurveFileTest, ReaderErrorsNameTheirLine) {
    struct Case {
        const char* content;
        const char* name;
        const char* error;
    } cases[] = {
        {"", "red", "curve name not in file"},
        {" \t\r\n", "red", "curve name not in file"},
        {"discrete Red = 1;", "red", "curve name not in file"},  // names are case-sensitive
        {"discrete red2 = 1;", "red", "invalid character in line: 1"},  // no digits in names
        {"Discrete red = 1;", "red", "invalid curve type specifier in line: 1"},
        {"\n\n1discrete red = 1;", "red", "invalid curve type specifier in line: 3"},
        {"discrete red = 1;\r\n\r\n  ;", "red", "no exception"},
        {"discrete green = 1;\r\n\r\n  ;", "red", "invalid curve type specifier in line: 3"},  // CR LF counts once
        {"discrete", "red", "invalid curve type specifier in line: 1"},  // end of file in the type word
        {"discrete\n", "red", "invalid character in line: 2"},
        {"discrete 7red = 1;", "red", "invalid character in line: 1"},
        {"discrete red", "red", "invalid character in line: 1"},
        {"discrete red\n\n x = 1;", "red", "invalid character in line: 3"},  // something before '='
        {"discrete red=", "red", "unexpected end of file found"},
        {"discrete red = 1,\n2", "red", "unexpected end of file found"},
        {"discrete red = 1, 2 ", "red", "unexpected end of file found"},
        {"discrete red = 1,\n 2,\n abc;", "red", "invalid character in line: 3"},  // a value without a number
        {"discrete red = 1, -;", "red", "invalid character in line: 1"},
        {"discrete red = 1, e5;", "red", "invalid character in line: 1"},
        {"discrete red = 1, .;", "red", "invalid character in line: 1"},
        {"discrete red = 1, ,;", "red", "invalid character in line: 1"},  // ',' begins a value there
        {"discrete green = x;\ndiscrete red = 1;", "red", "invalid character in line: 1"},
    };
    for (const Case& c : cases) {
        folder.write("c.crv", c.content);
        std::string type;
        std::vector<double> values;
        EXPECT_EQ(failureOf([&] { parseCurveFile(file().c_str(), c.name, type, values); }), c.error)
            << "file: " << c.content;
    }
    std::string type;
    std::vector<double> values;
    EXPECT_EQ(failureOf([&] { parseCurveFile(nullptr, "red", type, values); }),
              "curve loader: file name: null pointer exception");
    EXPECT_EQ(failureOf([&] { parseCurveFile(file().c_str(), nullptr, type, values); }),
              "curve loader: curve name: null pointer exception");
    const std::string missing = folder.file("missing.crv");
    EXPECT_EQ(failureOf([&] { parseCurveFile(missing.c_str(), "red", type, values); }),
              "can't open curve file " + missing);
}

TEST_F(CurveFileTest, ReaderTakesTheFirstBlockOfTheName) {
    // Blanks separate values as well as commas do. A number ends where it stops making sense and
    // the letters after it are dropped: 0.5abc is 0.5 and 1e is 1. Overflow gives HUGE_VAL and
    // underflow 0, neither being an error. The type word is returned as written, even one such as
    // x_y that names no known kind.
    struct Case {
        const char* content;
        const char* type;
        std::vector<double> values;
    } cases[] = {
        {"discrete red = 1 2 3;", "discrete", {1, 2, 3}},
        {"\tpolynomial green =\n  1;\n\ndiscrete red = 0,\n  1;\n", "discrete", {0, 1}},
        {"discrete red = 1;\ndiscrete red = 2;", "discrete", {1}},
        {"discrete red=0.5abc,-2.5e3x ,+.25\n;", "discrete", {0.5, -2500, 0.25}},
        {"x_y red = 1.25e-005, 1.25e-05, 1E+020, 5., 1e, 1e999, 1e-999;", "x_y", {1.25e-5, 1.25e-5, 1e20, 5, 1, HUGE_VAL, 0}},
        {"display red = 0 1;", "display", {0, 1}},
    };
    for (const Case& c : cases) {
        Parsed parsed = parse(c.content, "red");
        EXPECT_EQ(parsed.type, c.type) << c.content;
        EXPECT_EQ(parsed.values, c.values) << c.content;
    }
}

TEST_F(CurveFileTest, LoadBuildsTheKindItsTypeWordNames) {
    folder.write("c.crv", "polynomial green = 1 2;\ndiscrete red = 0 1;\ndisplay blue = 0 1;");
    // The caller owns the curve that loadCurve returns, hence the unique_ptr.
    std::unique_ptr<Curve> red(loadCurve(file().c_str(), "red"));
    EXPECT_STREQ(red->getTypeName(), "discrete");
    EXPECT_EQ(red->evaluate(0.25), 0.25);
    std::unique_ptr<Curve> green(loadCurve(file().c_str(), "green"));
    EXPECT_STREQ(green->getTypeName(), "polynomial");
    // Coefficients are listed from the constant term upwards: 1 + 2 x 2 = 5.
    EXPECT_EQ(green->evaluate(2.0), 5.0);
    // The parser accepts the word display, so the refusal comes from the step that picks a curve
    // class. The delete matters only if a curve is returned after all.
    EXPECT_EQ(failureOf([&] { delete loadCurve(file().c_str(), "blue"); }), "curve type not found");
}

// The bytes are fixed: a file written under any locale reads the same
// everywhere, and curve_tests_german runs this under a decimal comma.
TEST_F(CurveFileTest, WritersProduceTheFileFormatInEveryMode) {
    const std::string path = file();
    // Numbers are written with nine significant digits, and exponents with at least three digits.
    // 0.0000125 is small enough to need one and becomes 1.25e-005.
    DiscreteCurve red({0.0, 0.0000125, 0.1});
    // 123456789 has exactly nine digits and is written in full. 1234567890 has ten and switches to
    // exponent form, losing nothing because its last digit is 0.
    PolynomialCurve green({-2.5, 1e20, 123456789.0, 1234567890.0});
    // One third cannot survive nine digits, so the reload below expects 0.333333333 and not the
    // original double.
    DiscreteCurve blue({1.0 / 3.0, 1.0});
    // The order matters: "w" starts the file, then the two "a" saves add their blocks behind it.
    // Text modes end lines with CR LF.
    red.save(path.c_str(), "red", "w");
    green.save(path.c_str(), "green", "a");
    blue.save(path.c_str(), "blue", "a");
    EXPECT_EQ(folder.read("c.crv"),
              "\r\ndiscrete red =\r\n  0,\r\n  1.25e-005,\r\n  0.1;\r\n\r\n"
              "\r\npolynomial green =\r\n  -2.5,\r\n  1e+020,\r\n  123456789,\r\n  1.23456789e+009;\r\n\r\n"
              "\r\ndiscrete blue =\r\n  0.333333333,\r\n  1;\r\n\r\n");

    DiscreteCurve loaded;
    loaded.load(path.c_str(), "blue");
    EXPECT_EQ(std::vector<double>(loaded.data(), loaded.data() + loaded.size()),
              (std::vector<double>{0.333333333, 1.0}));
    PolynomialCurve coefficients;
    coefficients.load(path.c_str(), "green");
    ASSERT_EQ(coefficients.getDegree(), 3);
    EXPECT_EQ(coefficients.getCoefficient(1), 1e20);
    EXPECT_EQ(coefficients.getCoefficient(3), 1234567890.0);
    // Loading into a curve that already holds blue must replace its values, not add to them.
    loaded.load(path.c_str(), "red");
    EXPECT_EQ(loaded.getValue(1), 0.0000125);

    // "w" starts the file afresh; binary modes write bare line feeds.
    blue.save(path.c_str(), "blue", "wb");
    red.save(path.c_str(), "red", "ab");
    EXPECT_EQ(folder.read("c.crv"),
              "\ndiscrete blue =\n  0.333333333,\n  1;\n\n\ndiscrete red =\n  0,\n  1.25e-005,\n  0.1;\n\n");
    // Files with bare line feeds must read back too. Blue left two values in the file but red has
    // three, so the size shows which block was taken.
    loaded.load(path.c_str(), "red");
    EXPECT_EQ(loaded.size(), 3u);
    // Appending to a file that is not there yet starts it.
    red.save(folder.file("new.crv").c_str(), "red", "a");
    EXPECT_EQ(folder.read("new.crv"), "\r\ndiscrete red =\r\n  0,\r\n  1.25e-005,\r\n  0.1;\r\n\r\n");
}

TEST_F(CurveFileTest, FailedSavesKeepTheOldFile) {
    const std::string good = "\r\ndiscrete red =\r\n  1;\r\n\r\n";
    folder.write("c.crv", good);
    const std::string path = file();
    DiscreteCurve curve({0.5});

    // A save that cannot put its file in place (another program holds the
    // old one open) reports it and leaves the old file whole, with no
    // partial file beside it.
    const std::wstring widePath(path.begin(), path.end());
    // FILE_SHARE_READ alone lets others read the file but not write, replace or delete it while
    // this handle is open. Appending can thus still read the old content, and the failure comes
    // when the new file is to take its place.
    HANDLE holder = CreateFileW(widePath.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    // Without the handle nothing would block the saves and the checks below would have no meaning.
    ASSERT_NE(holder, INVALID_HANDLE_VALUE);
    for (const char* mode : {"w", "a"})
        EXPECT_EQ(failureOf([&] { curve.save(path.c_str(), "green", mode); }), "can't write curve file " + path)
            << mode;
    // Must happen before the folder is cleaned up, as Windows does not delete a file held open
    // without delete sharing.
    CloseHandle(holder);
    EXPECT_EQ(folder.read("c.crv"), good);
    // The pattern matches the temporary name a save uses next to its target; none may remain after
    // either failed mode.
    EXPECT_EQ(helioscribe::system::listFiles(folder.file("~~helio~*")).size(), 0u);

    // An empty curve is refused before the file is touched, even though "w" would otherwise start
    // it afresh.
    EXPECT_EQ(failureOf([&] { DiscreteCurve().save(path.c_str(), "red", "w"); }),
              "curve writer: curve has no values");
    EXPECT_EQ(failureOf([&] { curve.save(path.c_str(), "red", "r"); }), "can't open curve file " + path);
    EXPECT_EQ(failureOf([&] { curve.save(nullptr, "red", "w"); }), "curve writer: file name: null pointer exception");
    EXPECT_EQ(failureOf([&] { curve.save(path.c_str(), nullptr, "w"); }),
              "curve writer: curve name: null pointer exception");
    // One comparison covers all four refused saves above. Two of them pass a good path with "w",
    // so a check made only after opening the file would show here as lost content.
    EXPECT_EQ(folder.read("c.crv"), good);
}
