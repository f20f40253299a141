// The help-text grammar of HDRShop plug-in executables: one table of whole
// texts, one of option lines, the display names, the records of several
// executables in order and the menu records made from them.

#include "helioscribe/pelora/Discovery.h"
#include "helioscribe/pelora/HelpText.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace helioscribe::pelora;

namespace {

// An argument as one line: name, type, value, the choices in braces, then
// the description after " - ".
std::string describe(const PlugInArgument& a) {
    // The type goes in as its number, so the expected texts show 0 for a flag, 1 int, 2 string, 3
    // float, 4 input file, 5 output file, 6 selection and 7 a choice list.
    std::string text = a.name + " " + std::to_string(a.type) + " " + a.value;
    if (!a.choices.empty()) {
        text += " {";
        // The separator is written before each choice but the first, so empty choices stay
        // visible: the three choices x, empty and y give "x||y", and x followed by an empty one
        // gives "x|".
        for (size_t i = 0; i < a.choices.size(); ++i) text += (i ? "|" : "") + a.choices[i];
        text += "}";
    }
    // The " - " is written even without a description, so such an argument's expected text ends in
    // " - ".
    return text + " - " + a.description;
}

// One line for each argument in list order, each closed by a line end. An empty list gives an
// empty string, which is how the cases below state "no arguments".
std::string describe(const std::vector<PlugInArgument>& arguments) {
    std::string text;
    for (const auto& a : arguments) text += describe(a) + "\n";
    return text;
}

// These pieces are joined in the order the grammar wants: description lines, flags, version,
// usage, options. The head ends with the flags line, so whatever is appended to it stands directly
// after the flags.
const std::string head = "Tone maps an HDR image\nSecond line\twith a tab\nHDRSHOPFLAGS: 0\n";
// The two blanks before the number and the blank and tab behind it are deliberate: the expected
// version is the bare "1.2".
const std::string version = "HDRSHOPVERSION:  1.2 \t\n";
const std::string usage = "USAGE: tone_map in.pfm out.pfm [options]\n";
// The blank line in the middle must not end the list, and the last line has a type that is skipped
// without costing the text its record.
const std::string options =
    "OPTIONS: anything\n"
    "/radius:[float=2.5] Radius in pixels\n"
    "-count:[int] Number of passes\n"
    "\n"
    "/mode:{fast | good} Quality\n"
    "--verbose Be chatty\n"
    "/mask:[bitmap] Not offered\n";
// What the option lines above yield: five options go in and four come out, as mask is left out.
// count has no default and shows X, while mode takes its first choice, fast, as its value.
const std::string fullArguments =
    "radius 3 2.5 - Radius in pixels\n"
    "count 1 X - Number of passes\n"
    "mode 7 fast {fast|good} - Quality\n"
    "verbose 0 false - Be chatty\n";

// Expects text with bare line feeds; a carriage return already there would be doubled.
std::string crlf(const std::string& text) {
    std::string out;
    for (char c : text) out += c == '\n' ? std::string("\r\n") : std::string(1, c);
    return out;
}

TEST(HelpTextTest, Texts) {
    // The defaults describe the complete text, so a row names only what differs. Fields are filled
    // by position, which is why a row that changes just the arguments repeats the summary and
    // version. In rows not listed they go unused.
    const struct {
        const char* what;
        std::string text;
        bool listed;
        std::string summary = "Tone maps an HDR image";
        std::string version = "1.2";
        std::string arguments = fullArguments;
    } cases[] = {
        {"complete", head + version + usage + options, true},
        {"CR LF line ends and blank lines", crlf(head + "\n\n" + version + usage + options), true},
        {"Args: 2 skips two lines", "Args: 2\nskipped one\nskipped two\n" + head + version + usage, true,
         "Tone maps an HDR image", "1.2", ""},
        {"Args: 0 skips none", "Args: 0\n" + head + version + usage, true, "Tone maps an HDR image", "1.2", ""},
        {"Args: -1 skips none", "Args:-1\n" + head + version + usage, true, "Tone maps an HDR image", "1.2", ""},
        {"Args: without a count", "Args:\n" + head + version + usage, true, "Tone maps an HDR image", "1.2", ""},
        {"no version line", head + usage + options, true, "Tone maps an HDR image", "#"},
        {"no OPTIONS line: no arguments, the rest ignored", head + version + usage + "/x:{}\nplain words\n", true,
         "Tone maps an HDR image", "1.2", ""},
        {"last line without a line end", head + version + usage + "OPTIONS:\n--fast", true,
         "Tone maps an HDR image", "1.2", "fast 0 false - \n"},
        {"empty text", "", false},
        {"empty first line", "\n" + head + version + usage, false},
        {"empty first line, CR", "\r\n" + head + version + usage, false},
        {"no flags line", "Summary\nUSAGE: u\n", false},
        {"no usage line", head + version + "OPTIONS:\n", false},
        {"no usage line after the flags line", head + "Usage wrong\n" + usage, false},
        {"USAGE: off column 0", head + version + " USAGE: u\n", false},
        {"keyword in other capitals", head + version + "Usage: u\n", false},
        {"option line starting with a letter", head + version + usage + options + "radius Radius\n", false},
        {"option line of blanks", head + version + usage + "OPTIONS:\n/a\n  \t \n/b\n", false},
        {"empty choice list", head + version + usage + "OPTIONS:\n/a\n/mode:{} Mode\n", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto record = parseHelpText("C:\\plug-ins\\hdrshop\\tone_map.exe", c.text);
        // A mismatch here ends the whole test, so the rows after it are not run; the comparisons
        // below then only meet a record that was expected.
        ASSERT_EQ(record.has_value(), c.listed);
        if (!record) continue;
        EXPECT_EQ(record->executable, "C:\\plug-ins\\hdrshop\\tone_map.exe");
        EXPECT_EQ(record->name, "Tone Map");
        EXPECT_EQ(record->summary, c.summary);
        // A text without a version line is still listed, with "#" as its version.
        EXPECT_EQ(record->version, c.version);
        EXPECT_EQ(record->usage, "tone_map in.pfm out.pfm [options]");
        EXPECT_EQ(describe(record->arguments), c.arguments);
    }
    // The description lines joined, breaks and tabs as blanks.
    EXPECT_EQ(parseHelpText("t.exe", head + usage)->description, "Tone maps an HDR image Second line with a tab");
}

TEST(HelpTextTest, OptionLines) {
    // Ignored and rejected differ in what they do to a whole text: in the table above, the
    // [bitmap] line just drops out, while "/mode:{}" costs the executable its record. Type words
    // match by case, so [Float] is ignored although [float] is known. Without a colon "=" belongs
    // to the name, hence "gain=2".
    const struct {
        const char* line;
        OptionLine result;
        const char* argument;  // describe() of the accepted argument
    } cases[] = {
        {"/radius:[float=2.5] Radius in pixels", OptionLine::accepted, "radius 3 2.5 - Radius in pixels"},
        {"  -count:[int]   Number of passes  ", OptionLine::accepted, "count 1 X - Number of passes"},
        {"--size:[integer=12]", OptionLine::accepted, "size 1 12 - "},
        {"/title:[str= a b ] Title", OptionLine::accepted, "title 2 a b - a b ] Title"},
        {"/name:[string] Name", OptionLine::accepted, "name 2 X - Name"},
        {"/in:[inputfilename] In", OptionLine::accepted, "in 4 X - In"},
        {"/out:[outputfilename] Out", OptionLine::accepted, "out 5 X - Out"},
        {"/area:[selection] Area", OptionLine::accepted, "area 6 X - Area"},
        {"/mode:{fast | good} Quality", OptionLine::accepted, "mode 7 fast {fast|good} - Quality"},
        {"/m:{x||y} Three", OptionLine::accepted, "m 7 x {x||y} - Three"},
        {"/m:{x|} Two", OptionLine::accepted, "m 7 x {x|} - Two"},
        {"/m:{a|b", OptionLine::accepted, "m 7 a {a|b} - "},
        {"--verbose Be chatty", OptionLine::accepted, "verbose 0 false - Be chatty"},
        {"/fast:=true", OptionLine::accepted, "fast 0 true - "},
        {"/fast: Flag", OptionLine::accepted, "fast 0 false - Flag"},
        {"/gain=2 Eq", OptionLine::accepted, "gain=2 0 false - Eq"},
        {"- empty name", OptionLine::accepted, " 0 false - empty name"},
        {"/mask:[bitmap] Mask", OptionLine::ignored, ""},
        {"/n:[number=3] N", OptionLine::ignored, ""},
        {"/n:[Float] N", OptionLine::ignored, ""},
        {"/m:{} Mode", OptionLine::rejected, ""},
        {"radius Radius", OptionLine::rejected, ""},
        {"   ", OptionLine::rejected, ""},
        {"", OptionLine::rejected, ""},
    };
    for (const auto& c : cases) {
        // A new argument for each row, so choices or a value from the row before cannot show up in
        // this one.
        PlugInArgument argument;
        EXPECT_EQ(parseOptionLine(c.line, argument), c.result) << c.line;
        if (c.result == OptionLine::accepted) {
            EXPECT_EQ(describe(argument), c.argument) << c.line;
        }
    }
}

TEST(HelpTextTest, ReadLineAndTrim) {
    // readLine moves the view past the line it returns and past the whole run of line ends behind
    // it, so the blank lines here never come back as lines of their own.
    std::string_view text = "one\r\n\r\ntwo\n\nthree";
    EXPECT_EQ(readLine(text), "one");
    EXPECT_EQ(readLine(text), "two");
    EXPECT_EQ(readLine(text), "three");
    EXPECT_TRUE(text.empty());
    // At the end of the text the result is empty too, so the result alone does not tell an empty
    // line from the end.
    EXPECT_EQ(readLine(text), "");
    std::string_view leading = "\r\n\nfirst";
    // At the very start a line end does give an empty line, and the rest of its run goes with it.
    // This is the case behind the refused "empty first line" texts above.
    EXPECT_EQ(readLine(leading), "");
    EXPECT_EQ(leading, "first");

    EXPECT_EQ(trimBlanks(" \t a b \t"), "a b");
    EXPECT_EQ(trimBlanks(" \t "), "");
}

TEST(HelpTextTest, DisplayNames) {
    // The name comes from the last path part, cut at its first dot or blank: "blur.v2.exe" gives
    // "Blur", whatever dots the folders have. An underscore becomes a blank and the letter after
    // it a capital, but a leading one stays. The UTF-8 literals are split because "b" and "e"
    // would otherwise be read as further hex digits of the escape.
    const struct {
        const char* executable;
        const char* name;
    } cases[] = {
        {"C:\\plug-ins\\hdrshop\\tone_map.exe", "Tone Map"},
        {"C:/plug-ins/hdrshop/plugins/hdr_to_ldr.exe", "Hdr To Ldr"},
        {"C:\\plug-ins\\hdrshop\\a b.exe", "A"},
        {"C:\\dots.in.folder\\blur.v2.exe", "Blur"},
        {"C:\\x\\end_.exe", "End "},
        {"C:\\x\\Already_Upper.exe", "Already Upper"},
        {"C:\\x\\_lead.exe", "_lead"},
        {"C:\\x\\\xc3\xbc" "ber_9x.exe", "\xc3\xbc" "ber 9x"},
    };
    for (const auto& c : cases) EXPECT_EQ(displayName(c.executable), c.name) << c.executable;
}

TEST(HelpTextTest, HelpRunQuotesThePath) {
    // Unquoted, a path with a blank would reach the program as two arguments.
    EXPECT_EQ(helpCommandLine("C:\\plug-ins\\hdrshop\\a b.exe"), "\"C:\\plug-ins\\hdrshop\\a b.exe\" --help");
    // Without a blank in it the path goes in as it is, with no quotes.
    EXPECT_EQ(helpCommandLine("C:\\plug-ins\\hdrshop\\blur.exe"), "C:\\plug-ins\\hdrshop\\blur.exe --help");
}

TEST(HelpTextTest, UsableExecutablesInOrderAndTheirMenu) {
    const std::string good = head + version + usage;
    // Executables and texts belong together by index. Two share a file name in different folders,
    // and both must be kept.
    const std::vector<std::string> executables = {"C:\\p\\hdrshop\\tone_map.exe", "C:\\p\\hdrshop\\broken.exe",
                                                  "C:\\p\\hdrshop\\plugins\\tone_map.exe", "C:\\p\\hdrshop\\silent.exe"};
    // The second text lacks the flags line and the fourth is empty, so only indexes 0 and 2 give
    // records. The third shows that the flags line needs no value.
    const std::vector<std::string> texts = {good, "no flags line\n", "Other summary\nHDRSHOPFLAGS:\n" + usage, ""};
    const std::vector<PlugInDescription> plugIns = describePlugIns(executables, texts);
    ASSERT_EQ(plugIns.size(), 2u);
    EXPECT_EQ(plugIns[0].executable, executables[0]);
    EXPECT_EQ(plugIns[1].executable, executables[2]);

    std::vector<hssdk::PlugInMenuItem> items;
    hssdk::PlugInMenuItem root;
    buildMenu(plugIns, items, root);
    EXPECT_STREQ(root.menuText, "HDR Shop");
    EXPECT_STREQ(root.statusText, "HDR Shop Filter");
    EXPECT_EQ(root.key, nullptr);
    EXPECT_EQ(root.commandId, -1);
    EXPECT_EQ(root.next, nullptr);
    ASSERT_EQ(root.subItems, &items[0]);
    // The key is the address of the description itself, and the links point into the items vector,
    // so both vectors must stay alive and unmoved while the menu is used.
    EXPECT_EQ(items[0].key, &plugIns[0]);
    EXPECT_STREQ(items[0].menuText, "Tone Map");
    EXPECT_STREQ(items[0].statusText, "Tone maps an HDR image");
    EXPECT_EQ(items[0].next, &items[1]);
    EXPECT_EQ(items[1].key, &plugIns[1]);
    EXPECT_STREQ(items[1].statusText, "Other summary");
    // buildMenu hands out no command ids: -1 stands in the root and the items alike.
    EXPECT_EQ(items[1].commandId, -1);
    EXPECT_EQ(items[1].next, nullptr);
    EXPECT_EQ(items[1].subItems, nullptr);

    // Filled again from an empty list, the same vector and root must lose the earlier entries; a
    // subItems pointer left over would point at items that are gone.
    buildMenu({}, items, root);
    EXPECT_TRUE(items.empty());
    EXPECT_EQ(root.subItems, nullptr);
    EXPECT_STREQ(root.menuText, "HDR Shop");
}

} // namespace
