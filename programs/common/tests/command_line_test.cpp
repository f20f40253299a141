// The option-table parser: every error text as the programs print it, the
// table forms (flags, typed options, glued options, slots and lists) and the
// qorvex table as the program declares it; the reader of its numbers.

#include "helioscribe/programs/NumberText.h"
#include "helioscribe/system/CommandLine.h"

#include <gtest/gtest.h>

#include <clocale>
#include <optional>
#include <string>
#include <vector>

using namespace helioscribe::system;

namespace {

// An argv built from texts, with a program name in front and a null at the end.
class Args {
public:
    // point() runs last, because inserting into texts_ can move the strings it points into.
    Args(std::initializer_list<const char*> arguments) : texts_{"prog"} {
        texts_.insert(texts_.end(), arguments.begin(), arguments.end());
        point();
    }
    // A copied pointers_ would still lead into the other object's texts, so the copy builds its
    // own.
    Args(const Args& other) : texts_(other.texts_) { point(); }
    Args& operator=(const Args&) = delete;
    int argc() const { return int(texts_.size()); }
    char** argv() { return pointers_.data(); }

private:
    // Appends without clearing, so it may run only once per object; a second call would leave the
    // first null in the middle.
    void point() {
        for (std::string& text : texts_) pointers_.push_back(text.data());
        pointers_.push_back(nullptr);
    }

    std::vector<std::string> texts_;
    std::vector<char*> pointers_;
};

// The destinations of the table most cases parse against.
struct Values {
    // Entries take destinations from left to right. "-a:0" is a flag that is 0 by default and 1
    // when given, "-v:1" the reverse. "-p" has no colon and takes no destination, so eleven
    // entries go with ten pointers.
    static constexpr const char* table = "-a:0 -v:1 -p -n:%d -f:%f -s:%s -c:%c -fno#%f -l:$d %s %d";
    // The start values differ from the flag defaults 0 and 1, so a test can tell a destination
    // that was written from one left alone.
    int a = -1, v = -1, n = -1;
    double f = -1, fno = -1;
    std::string s = "unset";
    char c = '?';
    std::vector<int> l;
    std::string slot0 = "unset";
    int slot1 = -1;

    // Another table still meets these ten destinations in this order: in "-fno:%f" the first entry
    // stands against the int a. Only the failure cases pass one.
    void parse(Args& args, CommandLineOptions* given = nullptr, const char* otherTable = nullptr) {
        parseCommandLine(args.argc(), args.argv(), otherTable ? otherTable : table, given, &a, &v, &n, &f, &s,
                         &c, &fno, &l, &slot0, &slot1);
    }
};

// args is a copy because the cases are const and argv() is not. The last return gives a text that
// no case expects, so a parse that wrongly succeeds shows up as a mismatch.
std::string failureOf(const char* table, Args args) {
    Values values;
    try {
        values.parse(args, nullptr, table);
    } catch (const CommandLineException& e) {
        return e.what();
    }
    return "(no failure)";
}

TEST(CommandLine, EveryFailureHasItsText) {
    struct Case {
        const char* table;  // null: Values::table
        Args args;
        const char* text;
    };
    // The table cases have no argument after the program name, so the table must be checked even
    // then. Among the argument cases, names are case-sensitive ("-A" is not "-a"), and "-fno2.8"
    // is one unknown name when the table declares fno with a colon instead of '#'. Positional
    // slots appear in the texts by index: "x" fills the %s slot [0], so "5e2" goes to the %d slot
    // and is refused as "-[1]".
    const Case cases[] = {
        // The table.
        {"x", {}, "invalid format string specification: x"},
        {"-a -b:2", {}, "invalid format string specification: 2"},
        {"-a:%q", {}, "invalid format string specification: q"},
        {"%z", {}, "invalid format string specification: z"},
        {"-a:", {}, "invalid format string specification: "},
        {"-a:$", {}, "invalid format string specification: "},
        {"- -a", {}, "invalid format string specification: missing option identifier"},
        {"-", {}, "invalid format string specification: missing option identifier"},
        {"-%d", {}, "invalid format string specification: missing option identifier"},
        {"--a", {}, "invalid format string specification: missing option identifier"},
        // The arguments.
        {nullptr, {"-"}, "option specifier '-'  without an option name"},
        {nullptr, {"- a"}, "option specifier '-'  without an option name"},
        {nullptr, {"-\tx"}, "option specifier '-'  without an option name"},
        {nullptr, {"-:x"}, "option specifier '-:' without an option name"},
        {nullptr, {"-zz"}, "unknown option: -zz"},
        {nullptr, {"-zz:1"}, "unknown option: -zz"},
        {nullptr, {"-A"}, "unknown option: -A"},
        {nullptr, {"-verb"}, "unknown option: -verb"},
        {"-fno:%f", {"-fno2.8"}, "unknown option: -fno2.8"},
        {nullptr, {"-n"}, "missing parameter for option: -n"},
        {nullptr, {"-s extra"}, "missing parameter for option: -s"},
        {nullptr, {"-a:1"}, "option has no parameter: -a"},
        {nullptr, {"-p:x"}, "option has no parameter: -p"},
        {nullptr, {"-fno:2.8"}, "wrong option delimiter: ':' for fno"},
        {nullptr, {"-s:"}, "missing parameter for option '-s'"},
        {nullptr, {"-fno"}, "missing parameter for option '-fno'"},
        {nullptr, {"-l:"}, "missing parameter for option '-l'"},
        {nullptr, {"-n:abc"}, "invalid parameter 'abc' for option: -n"},
        {nullptr, {"-n:99999999999"}, "invalid parameter '99999999999' for option: -n"},
        {nullptr, {"-n:+-1"}, "invalid parameter '+-1' for option: -n"},
        {nullptr, {"-f:x1.5"}, "invalid parameter 'x1.5' for option: -f"},
        {nullptr, {"-f:1e999"}, "invalid parameter '1e999' for option: -f"},
        {nullptr, {"-l:1", "-l:two"}, "invalid parameter 'two' for option: -l"},
        // A value is read whole: nothing may follow its number but blanks.
        {nullptr, {"-n:9e1"}, "invalid parameter '9e1' for option: -n"},
        {nullptr, {"-n:1.5"}, "invalid parameter '1.5' for option: -n"},
        {nullptr, {"-n:0x10"}, "invalid parameter '0x10' for option: -n"},
        {nullptr, {"-f:1,5"}, "invalid parameter '1,5' for option: -f"},
        {nullptr, {"-f:1/32"}, "invalid parameter '1/32' for option: -f"},
        {nullptr, {"-f:0x10"}, "invalid parameter '0x10' for option: -f"},
        {nullptr, {"-f:2.5 x"}, "invalid parameter '2.5 x' for option: -f"},
        {nullptr, {"-l:3abc"}, "invalid parameter '3abc' for option: -l"},
        {"-fno#%f", {"-fno2.8.1"}, "invalid parameter '2.8.1' for option: -fno"},
        {nullptr, {"x", "5e2"}, "invalid parameter '5e2' for option: -[1]"},
        {nullptr, {"x", "y"}, "invalid parameter 'y' for option: -[1]"},
        // Parsing stops at the first failure.
        {nullptr, {"-q", "-n"}, "unknown option: -q"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(failureOf(c.table, c.args), c.text) << "table " << (c.table ? c.table : Values::table);

    Args one{"-a"};
    int a = 0;
    // Makes sure something is thrown; the try block below only compares the text and would pass
    // silently without an exception.
    EXPECT_THROW(parseCommandLine(-1, one.argv(), "-a:0", nullptr, &a), CommandLineException);
    try {
        parseCommandLine(-1, one.argv(), "-a:0", nullptr, &a);
    } catch (const CommandLineException& e) {
        EXPECT_STREQ(e.what(), "invalid argument counter");
    }
    // Each round leaves out one of the two pointers, and both must give the same text. The count
    // of 2 is right for "prog" and "-a", so the counter is not what fails.
    for (auto [argv, table] : {std::pair<char**, const char*>{nullptr, "-a:0"}, {one.argv(), nullptr}}) {
        try {
            parseCommandLine(2, argv, table, nullptr, &a);
            ADD_FAILURE() << "no failure";
        } catch (const CommandLineException& e) {
            EXPECT_STREQ(e.what(), "null pointer");
        }
    }
    try {
        // Two flags need two destinations, but only the one for "-a" is passed.
        parseCommandLine(2, one.argv(), "-a:0 -b:1", nullptr, &a);
        ADD_FAILURE() << "no failure";
    } catch (const CommandLineException& e) {
        EXPECT_STREQ(e.what(), "invalid format string specification: missing destination pointer");
    }
}

TEST(CommandLine, ValuesAreStoredByKindAndRecorded) {
    Values values;
    CommandLineOptions given;
    // Each kind of entry occurs at least once. The three -l values test a plain number, a leading
    // blank, and a sign with a trailing blank; the empty argument stands between the two
    // positional ones to show that it is passed over.
    Args args{"-a", "-v", "-p", "-n:-42", "-f:2.5e-1", "-s:C:\\my images\\out.hdr", "-c:xyz", "-fno2.8",
              "-l:1", "-l: 2", "-l:+3 ", "positional value", "", "7"};
    values.parse(args, &given);
    EXPECT_EQ(values.a, 1);
    EXPECT_EQ(values.v, 0);
    EXPECT_EQ(values.n, -42);
    // 0.25 is exact in binary, so plain equality is enough.
    EXPECT_EQ(values.f, 0.25);
    EXPECT_EQ(values.s, "C:\\my images\\out.hdr");  // everything after the first colon, blanks included
    // %c keeps the first character of "xyz" and drops the rest without an error.
    EXPECT_EQ(values.c, 'x');
    EXPECT_EQ(values.fno, 2.8);
    EXPECT_EQ(values.l, (std::vector<int>{1, 2, 3}));  // blanks around a number are no part of it
    EXPECT_EQ(values.slot0, "positional value");
    EXPECT_EQ(values.slot1, 7);  // the empty argument took no slot
    // The record is the only trace of "-p", which has no destination. Repeated options are listed
    // once, and positional values under their slot index in brackets.
    EXPECT_EQ(given.names, (std::set<std::string>{"a", "c", "f", "fno", "l", "n", "p", "s", "v", "[0]", "[1]"}));
    EXPECT_TRUE(given.hasOption("fno"));
    EXPECT_TRUE(given.hasOption(std::string("[1]")));
    EXPECT_FALSE(given.hasOption("x"));
    // A null name is answered with false, not an exception.
    EXPECT_FALSE(given.hasOption(nullptr));
}

TEST(CommandLine, FlagsAndRepeatedOptions) {
    Values values;
    // "-a xyz" is a single argument, as quotes on a command line would make it.
    Args args{"-a xyz", "-n:1", "-n:2", "-a", "-v", "-v"};
    values.parse(args);
    EXPECT_EQ(values.a, 1);  // the blank and the word after it are dropped
    EXPECT_EQ(values.v, 0);
    EXPECT_EQ(values.n, 2);  // the last value wins

    // The first entry of a name wins, though a later flag still takes its
    // destination and writes its default through it.
    int first = -1, second = -1;
    Args flag{"-x"};
    parseCommandLine(flag.argc(), flag.argv(), "-x:0 -x:1", nullptr, &first, &second);
    EXPECT_EQ(first, 1);
    // Here 1 is the default of the second entry. Had "-x" matched that entry as well, it would
    // have been switched to 0.
    EXPECT_EQ(second, 1);
}

TEST(CommandLine, ArgumentCountsZeroAndOne) {
    Values values;
    Args none{};
    // Two destinations are enough for a table that needs ten, because a count of 0 ends the call
    // before any are used.
    parseCommandLine(0, none.argv(), Values::table, nullptr, &values.a, &values.v);  // not even the defaults
    EXPECT_EQ(values.a, -1);
    EXPECT_EQ(values.v, -1);
    CommandLineOptions given;
    // A count of 1, the program name alone, writes the flag defaults. Typed options have none, so
    // s keeps its start value, and defaults are not recorded as given.
    values.parse(none, &given);
    EXPECT_EQ(values.a, 0);
    EXPECT_EQ(values.v, 1);
    EXPECT_EQ(values.s, "unset");
    EXPECT_TRUE(given.names.empty());
}

TEST(CommandLine, GluedOptionsMatchTheShortestPrefix) {
    std::string glued = "unset", colon = "unset";
    Args args{"-foo:bar"};
    // "-foo:bar" begins with both "f" and "fo". The glued entry "f" takes it, and all that follows
    // the name is its value, the colon included. A colon directly after a glued name is refused
    // instead, as the "-fno:2.8" case above shows.
    parseCommandLine(args.argc(), args.argv(), "-f#%s -fo:%s", nullptr, &glued, &colon);
    EXPECT_EQ(glued, "oo:bar");
    EXPECT_EQ(colon, "unset");

    std::vector<double> list;
    // In "-e-2.5" the second '-' belongs to the number, not to a new option.
    Args listArgs{"-e1", "-e-2.5"};
    parseCommandLine(listArgs.argc(), listArgs.argv(), "-e#$f", nullptr, &list);
    EXPECT_EQ(list, (std::vector<double>{1.0, -2.5}));
}

TEST(CommandLine, PositionalSlotsAndLists) {
    struct Case {
        const char* table;  // "-x:0", then $s, %s %s or %s $s
        Args args;
        std::vector<std::string> values;  // the slots, then the list
        std::set<std::string> given;
    };
    // A list records only its first index: in the first case three values give just "[0]", and in
    // the last the list starts at "[1]" after one slot. In the second case "c" finds no slot left;
    // its value is dropped, yet "[2]" is recorded. In the third the empty argument takes no slot,
    // so "a" lands in the first. In the fourth "-[1]:b" fills the second slot by name, and "a"
    // still goes to the first.
    const Case cases[] = {
        {"-x:0 $s", {"a", "", "b c", "-x", "d"}, {"a", "b c", "d"}, {"[0]", "x"}},
        {"-x:0 %s %s", {"a", "b", "c"}, {"a", "b"}, {"[0]", "[1]", "[2]"}},
        {"-x:0 %s %s", {"", "a"}, {"a", "unset"}, {"[0]"}},
        {"-x:0 %s %s", {"-[1]:b", "a"}, {"a", "b"}, {"[0]", "[1]"}},
        {"-x:0 %s $s", {"a", "b", "c"}, {"a", "b", "c"}, {"[0]", "[1]"}},
    };
    for (const Case& c : cases) {
        // argv() needs an object that is not const, so the case is copied.
        Args args = c.args;
        CommandLineOptions given;
        int x = 0;
        std::string first = "unset", second = "unset";
        std::vector<std::string> list, got;
        const std::string table = c.table;
        // The number and types of the destinations differ by table, so each form has its own call.
        // A new table needs its own branch, or it falls into the last one, meant for "%s $s".
        if (table == "-x:0 $s") {
            parseCommandLine(args.argc(), args.argv(), c.table, &given, &x, &list);
        } else if (table == "-x:0 %s %s") {
            parseCommandLine(args.argc(), args.argv(), c.table, &given, &x, &first, &second);
            got = {first, second};
        } else {
            parseCommandLine(args.argc(), args.argv(), c.table, &given, &x, &first, &list);
            got = {first};
        }
        // Unfilled slots stay in the result as "unset"; the list follows them and is empty for the
        // table without one.
        got.insert(got.end(), list.begin(), list.end());
        EXPECT_EQ(got, c.values) << c.table;
        EXPECT_EQ(given.names, c.given) << c.table;
    }
}

// The merge program's table: "-da:0-cesl:%f" is two entries, "-?" a plain
// option; 22 destinations in all.
TEST(CommandLine, TheMergeProgramTable) {
    // In "-da:0-cesl:%f" the flag's default is a single digit, so the next entry can begin right
    // after it without a blank.
    const char* table = "-? -verbose:1 -ec:1 -gr:0 -eo:0 -cb:0 -fno:%f -tr:%f -f32:0 -ab:0 -da:0-cesl:%f "
                        "-cenl:%f -ci:%s -co:%s -defcurve:0 -linear:0 -a:0 -nbio:0 -logo:0 -wf:%s -out:%s $s";
    // Left without values on purpose of the test: each of the 13 flags has a default that the
    // parser must write before the checks below read them.
    int verbose, ec, gr, eo, cb, f32, ab, da, defcurve, linear, a, nbio, logo;
    double fno = 0, tr = 0, cesl = 0, cenl = 0;
    std::string ci, co, wf, out;
    std::vector<std::string> inputs;
    Args args{"-?", "-verbose", "-ec", "-a", "-fno:5.6", "-da", "-cesl:0.5", "-out:C:\\my images\\out.hdr",
              "a.jpg,5.6,0.01,0", "b.jpg"};
    CommandLineOptions given;
    // The destinations must stand in table order. "-?" takes none, so the first pointer belongs to
    // "-verbose".
    parseCommandLine(args.argc(), args.argv(), table, &given, &verbose, &ec, &gr, &eo, &cb, &fno, &tr, &f32, &ab,
                     &da, &cesl, &cenl, &ci, &co, &defcurve, &linear, &a, &nbio, &logo, &wf, &out, &inputs);
    EXPECT_EQ(verbose, 0);
    EXPECT_EQ(ec, 0);
    EXPECT_EQ(a, 1);
    EXPECT_EQ(da, 1);
    // Flags hold 0 or 1, so a sum of 0 shows that none of these nine was switched on.
    EXPECT_EQ(gr + eo + cb + f32 + ab + defcurve + linear + nbio + logo, 0);
    EXPECT_EQ(fno, 5.6);
    EXPECT_EQ(cesl, 0.5);
    EXPECT_EQ(out, "C:\\my images\\out.hdr");
    // An input with commas reaches the list whole; the parser doesn't split it.
    EXPECT_EQ(inputs, (std::vector<std::string>{"a.jpg,5.6,0.01,0", "b.jpg"}));
    EXPECT_TRUE(given.hasOption("?"));
    EXPECT_FALSE(given.hasOption("wf"));

    // The command-file probe: a table of "-cmdf:%s" alone refuses every other option.
    std::string commandFile;
    Args probe{"-cmdf:job.txt"};
    parseCommandLine(probe.argc(), probe.argv(), "-cmdf:%s", nullptr, &commandFile);
    EXPECT_EQ(commandFile, "job.txt");
    // The same arguments that suit the full table fail here at the first one, "-?", which this
    // table doesn't know.
    EXPECT_THROW(parseCommandLine(args.argc(), args.argv(), "-cmdf:%s", nullptr, &commandFile),
                 CommandLineException);
}

// The core plug-in switches the run-time library to the user's locale;
// numbers on the command line keep '.' as their decimal point, and a ','
// is no point in any locale.
TEST(CommandLine, NumbersIgnoreTheLocale) {
    // Copied into a string, because a later setlocale call may overwrite the text behind the
    // returned pointer.
    const std::string previous = std::setlocale(LC_ALL, nullptr);
    // German writes the decimal point as a comma, so a reader that followed the locale would stop
    // at the '.' in "2.5" and accept "1,5".
    ASSERT_NE(std::setlocale(LC_ALL, "German"), nullptr);
    double f = 0;
    std::vector<double> list;
    Args args{"-f:2.5", "-l:1.5"};
    parseCommandLine(args.argc(), args.argv(), "-f:%f -l:$f", nullptr, &f, &list);
    Args comma{"-l:1,5"};
    std::string refused;
    try {
        // Uses the same f and list as the call before, so the checks below also show that a
        // refused parse leaves the earlier values alone and adds nothing to the list.
        parseCommandLine(comma.argc(), comma.argv(), "-f:%f -l:$f", nullptr, &f, &list);
    } catch (const CommandLineException& e) {
        refused = e.what();
    }
    // The locale belongs to the whole process and is put back before the checks, so later tests
    // run under the earlier one.
    std::setlocale(LC_ALL, previous.c_str());
    EXPECT_EQ(f, 2.5);
    EXPECT_EQ(list, std::vector<double>{1.5});
    EXPECT_EQ(refused, "invalid parameter '1,5' for option: -l");
}

// The one reader of the console programs' numbers, in its three forms.
TEST(NumberText, ATextIsOneNumberOrNone) {
    using helioscribe::programs::NumberForm;
    using helioscribe::programs::readWholeNumber;
    const NumberForm whole = NumberForm::whole, real = NumberForm::real, fraction = NumberForm::fraction;
    const std::optional<double> none;
    // Each form accepts what the one before it does and more: whole takes integers within 32 bits,
    // real adds decimals and exponents, fraction adds one division. "1.5/0.5" gives 3, so both
    // sides may be decimals. A sign may stand before the numerator but not the denominator: "-1/4"
    // is -0.25, "1/-2" is nothing. A zero denominator and a value too large for a double, such as
    // "1e999", give nothing rather than infinity.
    const struct {
        const char* text;
        std::optional<double> asWhole, asReal, asFraction;
    } cases[] = {
        {"85", 85, 85, 85},
        {" -42\t", -42, -42, -42},  // blanks around the number
        {"+7", 7, 7, 7},
        {"-2147483648", -2147483648.0, -2147483648.0, -2147483648.0},
        {"2147483648", none, 2147483648.0, 2147483648.0},  // beyond a 32-bit int
        {"1.5", none, 1.5, 1.5},
        {"9e1", none, 90, 90},
        {"2.5E-1", none, 0.25, 0.25},
        {".5", none, 0.5, 0.5},
        {"1/32", none, none, 1.0 / 32},
        {"-1/4", none, none, -0.25},
        {"1.5/0.5", none, none, 3},
        {"1/0", none, none, none},
        {"1/-2", none, none, none},
        {"1/", none, none, none},
        {"/2", none, none, none},
        {"1/2/3", none, none, none},
        {"1,5", none, none, none},
        {"0x10", none, none, none},
        {"1e999", none, none, none},
        {"1.2.3", none, none, none},
        {"+-1", none, none, none},
        {"3abc", none, none, none},
        {"1 2", none, none, none},
        {"", none, none, none},
        {" ", none, none, none},
        {"-", none, none, none},
        {"e5", none, none, none},
    };
    for (const auto& c : cases) {
        // An empty optional equals only another empty one, so a refusal can't be mistaken for the
        // number 0.
        EXPECT_EQ(readWholeNumber(c.text, whole), c.asWhole) << "whole '" << c.text << "'";
        EXPECT_EQ(readWholeNumber(c.text, real), c.asReal) << "real '" << c.text << "'";
        EXPECT_EQ(readWholeNumber(c.text, fraction), c.asFraction) << "fraction '" << c.text << "'";
    }
}

} // namespace
