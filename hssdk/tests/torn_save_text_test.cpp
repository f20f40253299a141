// The words of torn saves: each sentence a user can read about a save that
// stopped while it wrote into its file, once, from the facts that make it.

#include "hssdk/TornSaveText.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

using hssdk::TornProblem;
using hssdk::TornSaveFacts;
using hssdk::TornSettled;
using hssdk::TornState;

namespace {

// A save of C:\p\shot.pfm that stopped while it wrote into it, as found.
TornSaveFacts shot() {
    // The starting point of the cases: a torn save whose file is still under its own name, with
    // both copies present. A case changes just the facts it is about, and fields set neither here
    // nor there keep the defaults of TornSaveFacts.
    TornSaveFacts facts;
    facts.state = TornState::torn;
    // Two facts that are equal at first: target is the name the save was made to, file the name
    // under which the written file is found now. Cases where the name has moved change or clear
    // file and leave target alone.
    facts.target = facts.file = "C:\\p\\shot.pfm";
    // The scratch file holds the new data and the old copy the bytes from before the save.
    // Swapping the two would turn the advice to restore into its opposite.
    facts.scratch = "C:\\p\\~~helio~1~shot.pfm";
    facts.old = "C:\\p\\~~helio~2~shot.pfm";
    return facts;
}

// The warnings in the first test all begin with this. It has no closing punctuation, because the
// cases go on from it in different ways: " and may be incomplete", "; its name now leads", ",
// before it wrote" or a full stop.
const std::string lead = "'C:\\p\\shot.pfm' was being saved when its program stopped";
// Starts in lower case and has no full stop, since it follows a colon and is ended by "." or by ";
// " and a further clause.
const std::string copies = "its old copy 'C:\\p\\~~helio~2~shot.pfm' keeps what it held before and its scratch file "
                           "'C:\\p\\~~helio~1~shot.pfm' the new data";
// The parameter is the place to copy to, which is the file as found now and not always the name
// saved to. It appears twice, in the sentence and in the command, where double quotes keep a path
// with spaces in one piece.
std::string wayBack(const std::string& over) {
    return "To put back exactly what it held before, copy the bytes of 'C:\\p\\~~helio~2~shot.pfm' over '" + over +
           "' (copy /b \"C:\\p\\~~helio~2~shot.pfm\" \"" + over + "\"), which every name of the file then shows.";
}
// Left open at the end so that a case can add its reason in brackets, or " now" and the reason
// when the file could not be read.
const std::string cannotTell = "whether 'C:\\p\\shot.pfm' still holds what the save left cannot be told";

// One situation: its name for failure messages, the change it makes to the facts of shot(), and
// the exact text expected. Both table tests use it.
struct Case {
    const char* what;
    // Every lambda has a type of its own; std::function lets them share one array.
    std::function<void(TornSaveFacts&)> found;
    std::string text;
};

} // namespace

// Whole sentences are compared, so a changed comma or space in the wording fails here too. A new
// state or problem needs its own row.
TEST(TornSaveText, EachWarningSaysWhatTheFileIsAndWhatCanBeDone) {
    const Case cases[] = {
        {"torn", [](TornSaveFacts&) {},
         lead + " and may be incomplete: " + copies + ". " + wayBack("C:\\p\\shot.pfm")},
        {"torn, its other names listed, cut short since",
         [](TornSaveFacts& f) {
             // Listed names are joined with a comma and a final "and". The count agrees with the
             // list here; the next case gives a count of 1 without a list, and the text then tells
             // the number instead of the names.
             f.otherNames = {"C:\\p\\a.pfm", "C:\\p\\b.pfm", "C:\\p\\c.pfm"};
             f.otherNameCount = 3;
             // Adds a clause of its own between the other names and the copies, and leaves the
             // rest of the warning unchanged.
             f.cutShort = true;
         },
         lead + " and may be incomplete, and so may its other names 'C:\\p\\a.pfm', 'C:\\p\\b.pfm' and "
                "'C:\\p\\c.pfm' (hard links to the same file); it has been cut short since the save stopped: " +
             copies + ". " + wayBack("C:\\p\\shot.pfm")},
        {"torn, an other name counted but not found", [](TornSaveFacts& f) { f.otherNameCount = 1; },
         lead + " and may be incomplete, and so may its 1 other name (a hard link to the same file): " + copies +
             ". " + wayBack("C:\\p\\shot.pfm")},
        {"torn under its other name, the name leading to another file",
         [](TornSaveFacts& f) {
             // The target still exists but is another file now. The warning keeps naming shot.pfm
             // as what was being saved, while the way back must copy over second.pfm: copying over
             // shot.pfm would destroy a file the save never wrote into.
             f.moved = true;
             f.file = "C:\\p\\second.pfm";
         },
         lead + "; its name now leads to another file, which is kept as it is. The file it wrote into is still "
                "there as 'C:\\p\\second.pfm', and it may be incomplete: " +
             copies + ". " + wayBack("C:\\p\\second.pfm")},
        {"under no name of its folder, with names elsewhere recorded",
         [](TornSaveFacts& f) {
             f.state = TornState::notFound;
             f.moved = true;
             // Decides between "leads to no file" here and "leads to another file, which is kept
             // as it is" in the two cases that follow, which leave this fact alone.
             f.targetThere = false;
             // With no name found there is nothing to put into the copy command, so the text gives
             // "<name>" for the user to fill in.
             f.file.clear();
             // The recorded number includes the name that was saved to, so 2 is told as "1 other
             // name".
             f.recordedNames = 2;
         },
         lead + "; its name now leads to no file. The file it wrote into is found under no name in its folder; it "
                "had 1 other name (a hard link to the same file) when it was saved, and where that one is outside "
                "this folder, it still holds what the save left. To put back exactly what it held before, copy the bytes of "
                "'C:\\p\\~~helio~2~shot.pfm' over such a name (copy /b \"C:\\p\\~~helio~2~shot.pfm\" \"<name>\"), "
                "which every name of the file then shows. Its old copy 'C:\\p\\~~helio~2~shot.pfm' keeps what it "
                "held before and its scratch file 'C:\\p\\~~helio~1~shot.pfm' the new data; both stay as they are."},
        {"under no name of its folder, with two other names recorded",
         [](TornSaveFacts& f) {
             f.state = TornState::notFound;
             f.moved = true;
             f.file.clear();
             // 3 recorded names less the one saved to make 2 others, which also takes the sentence
             // into the plural: "hard links" and "those of them".
             f.recordedNames = 3;
         },
         lead + "; its name now leads to another file, which is kept as it is. The file it wrote into is found "
                "under no name in its folder; it had 2 other names (hard links to the same file) when it was saved, "
                "and those of them outside this folder still hold what the save left. To put back exactly what it "
                "held before, copy the bytes of 'C:\\p\\~~helio~2~shot.pfm' over such a name (copy /b "
                "\"C:\\p\\~~helio~2~shot.pfm\" \"<name>\"), which every name of the file then shows. Its old copy "
                "'C:\\p\\~~helio~2~shot.pfm' keeps what it held before and its scratch file "
                "'C:\\p\\~~helio~1~shot.pfm' the new data; both stay as they are."},
        {"under no name of its folder, its names unrecorded",
         [](TornSaveFacts& f) {
             // The number of recorded names is left unset, so the text claims no count and speaks
             // of "any name of it outside this folder".
             f.state = TornState::notFound;
             f.moved = true;
             f.file.clear();
         },
         lead + "; its name now leads to another file, which is kept as it is. The file it wrote into is found "
                "under no name in its folder; any name of it outside this folder still holds what the save left. "
                "To put back exactly what it held before, copy the bytes of 'C:\\p\\~~helio~2~shot.pfm' over such "
                "a name (copy /b \"C:\\p\\~~helio~2~shot.pfm\" \"<name>\"), which every name of the file then "
                "shows. Its old copy 'C:\\p\\~~helio~2~shot.pfm' keeps what it held before and its scratch file "
                "'C:\\p\\~~helio~1~shot.pfm' the new data; both stay as they are."},
        {"written since", [](TornSaveFacts& f) { f.state = TornState::writtenSince; },
         lead + ". 'C:\\p\\shot.pfm' has been written since the save stopped; it is kept as it is: " + copies + "."},
        {"the new data whole", [](TornSaveFacts& f) { f.state = TornState::finished; },
         lead + ". 'C:\\p\\shot.pfm' holds the new data whole: the save wrote all of it before it stopped. Its "
                "scratch file 'C:\\p\\~~helio~1~shot.pfm' holds the same, and its old copy "
                "'C:\\p\\~~helio~2~shot.pfm' what the file held before; both stay as they are."},
        {"the old data whole", [](TornSaveFacts& f) { f.state = TornState::notWritten; },
         lead + ", before it wrote any of the new data: the picture was not saved, and 'C:\\p\\shot.pfm' holds "
                "what it held before. Its scratch file 'C:\\p\\~~helio~1~shot.pfm' keeps the picture that was "
                "being saved, and its old copy 'C:\\p\\~~helio~2~shot.pfm' the same as the file; both stay as they "
                "are."},
        {"the old copy cut short",
         [](TornSaveFacts& f) {
             // Once the old copy is damaged the warning must not offer the way back, as copying it
             // over the file would not restore what was there. The problem selects the reason
             // given.
             f.state = TornState::damagedCopy;
             f.problem = TornProblem::oldSize;
             // size is what was found and expected what the save recorded: "holds 10 bytes where
             // the save kept 20".
             f.size = 10;
             f.expected = 20;
         },
         lead + " and may be incomplete: its old copy 'C:\\p\\~~helio~2~shot.pfm' holds 10 bytes where the save "
                "kept 20, so what it held before cannot be put back; its scratch file 'C:\\p\\~~helio~1~shot.pfm' "
                "keeps the new data."},
        {"the old copy changed",
         [](TornSaveFacts& f) {
             // Needs no sizes: the reason is the changed bytes, so the text carries no numbers.
             f.state = TornState::damagedCopy;
             f.problem = TornProblem::oldChanged;
         },
         lead + " and may be incomplete: its old copy 'C:\\p\\~~helio~2~shot.pfm' is not what the save kept: its "
                "bytes have changed, so what it held before cannot be put back; its scratch file "
                "'C:\\p\\~~helio~1~shot.pfm' keeps the new data."},
        {"the old copy gone",
         [](TornSaveFacts& f) {
             // The path of the missing copy stays set in the facts, because the sentence still has
             // to name what is not there.
             f.state = TornState::damagedCopy;
             f.problem = TornProblem::oldMissing;
         },
         lead + " and may be incomplete: its old copy 'C:\\p\\~~helio~2~shot.pfm' is not there, so what it held "
                "before cannot be put back; its scratch file 'C:\\p\\~~helio~1~shot.pfm' keeps the new data."},
        {"a mark of an earlier version", [](TornSaveFacts& f) { f.state = TornState::unknown, f.problem = TornProblem::notRecorded; },
         lead + " and may be incomplete: " + copies + "; " + cannotTell +
             " (what the save kept was not recorded). It is kept as it is."},
        {"no longer the file written into",
         [](TornSaveFacts& f) { f.state = TornState::unknown, f.problem = TornProblem::notTheFile; },
         lead + " and may be incomplete: " + copies +
             "; 'C:\\p\\shot.pfm' is no longer the file the save wrote into. It is kept as it is."},
        {"the scratch file changed",
         [](TornSaveFacts& f) {
             f.state = TornState::unknown;
             f.problem = TornProblem::scratchSize;
             // The same two fields now describe the scratch file, and the wording follows the
             // problem: 5 and 7 become "holds 5 bytes where the save wrote 7".
             f.size = 5;
             f.expected = 7;
         },
         lead + " and may be incomplete: " + copies + "; " + cannotTell +
             " (its scratch file 'C:\\p\\~~helio~1~shot.pfm' holds 5 bytes where the save wrote 7). It is kept as "
             "it is."},
        {"the scratch file gone",
         [](TornSaveFacts& f) { f.state = TornState::unknown, f.problem = TornProblem::scratchMissing; },
         lead + " and may be incomplete: " + copies + "; " + cannotTell +
             " (its scratch file 'C:\\p\\~~helio~1~shot.pfm' is not there). It is kept as it is."},
        {"the file gone", [](TornSaveFacts& f) { f.state = TornState::unknown, f.problem = TornProblem::fileMissing; },
         lead + " and may be incomplete: " + copies + "; " + cannotTell +
             " (it is not there any more). It is kept as it is."},
        {"a file that cannot be read now",
         [](TornSaveFacts& f) {
             // Differs from the unknown state by the word "now", as a later attempt may succeed.
             // The reason is quoted in brackets as it was given, with no full stop of its own.
             f.state = TornState::unreadable;
             f.problem = TornProblem::readFailed;
             f.reason = "Sharing violation";
         },
         lead + " and may be incomplete: " + copies + "; " + cannotTell +
             " now (Sharing violation). It is kept as it is."},
    };
    for (const Case& c : cases) {
        // All rows fail at the same line below, so the trace is what tells which one it was.
        SCOPED_TRACE(c.what);
        // Fresh facts for each row; otherwise the changes of one case would carry over into the
        // next.
        TornSaveFacts facts = shot();
        c.found(facts);
        EXPECT_EQ(hssdk::tornSaveWarning(facts), c.text);
    }
}

TEST(TornSaveText, ASaveThatToreItsOwnFileNamesBothCopiesAndTheWayBack) {
    // The same words that follow "may be incomplete: " in the first warning above, without the
    // lead.
    EXPECT_EQ(hssdk::tornSaveCopies(shot()), copies + ". " + wayBack("C:\\p\\shot.pfm"));
}

TEST(TornSaveText, ASettleTellsWhatItDidInsteadOfTheAnswer) {
    // Names the target even when file has been cleared, as the last row shows.
    const std::string failed = "Could not put back what 'C:\\p\\shot.pfm' held before: ";
    const struct {
        // Passed beside the facts and not read from them: the first two rows have identical facts,
        // with the state still torn, yet one expects no text at all and the other a sentence.
        TornSettled settled;
        Case found;
    } cases[] = {
        {TornSettled::done, {"done", [](TornSaveFacts&) {}, ""}},
        {TornSettled::writtenSince, {"written since", [](TornSaveFacts&) {},
         "'C:\\p\\shot.pfm' has been written since the save stopped; it is kept as it is: " + copies + "."}},
        {TornSettled::failed, {"a write that failed, both copies there",
         [](TornSaveFacts& f) {
             f.problem = TornProblem::writeFailed;
             // Becomes the start of the explanation, and the text adds the full stop. Both copies
             // are there, so the closing sentence names both and is in the plural.
             f.reason = "The disk is full";
         },
         failed + "The disk is full. Its old copy 'C:\\p\\~~helio~2~shot.pfm' and its scratch file "
                  "'C:\\p\\~~helio~1~shot.pfm' stay as they were."}},
        {TornSettled::failed, {"the old copy changed, the scratch file gone",
         [](TornSaveFacts& f) {
             f.state = TornState::damagedCopy;
             f.problem = TornProblem::oldChanged;
             // A copy that is gone must not be said to stay, so the closing sentence names the old
             // copy alone and turns to the singular.
             f.scratchThere = false;
         },
         failed + "its old copy 'C:\\p\\~~helio~2~shot.pfm' is not what the save kept: its bytes have changed. Its "
                  "old copy 'C:\\p\\~~helio~2~shot.pfm' stays as it was."}},
        {TornSettled::failed, {"the file under no name, the old copy gone",
         [](TornSaveFacts& f) {
             // No problem is set in this row, so the explanation comes from the state. With the
             // old copy gone as well, the scratch file is the one thing left to name.
             f.state = TornState::notFound;
             f.file.clear();
             f.oldThere = false;
         },
         failed + "the file it wrote into is found under no name in its folder. Its scratch file "
                  "'C:\\p\\~~helio~1~shot.pfm' stays as it was."}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.found.what);
        // Built anew for the same reason as in the first test: a row such as the one that sets
        // oldThere to false must not affect another.
        TornSaveFacts facts = shot();
        c.found.found(facts);
        EXPECT_EQ(hssdk::tornSaveSettled(facts, c.settled), c.found.text);
    }
}
