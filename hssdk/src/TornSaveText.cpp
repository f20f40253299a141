// The words of torn saves: every sentence a user reads about a save that
// stopped while it wrote into its file is made here, from the facts the
// system library found.
#include "hssdk/TornSaveText.h"

#include <string>

namespace hssdk {

namespace {

std::string quoted(const std::string& path) { return "'" + path + "'"; }

// A part of a sentence that begins one.
std::string capitalised(std::string text) {
    if (!text.empty() && text[0] >= 'a' && text[0] <= 'z') text[0] = char(text[0] - 'a' + 'A');
    return text;
}

// The file as the sentences name it: the name that leads to it now, else
// the name the save wrote under.
const std::string& fileNamed(const TornSaveFacts& facts) { return facts.file.empty() ? facts.target : facts.file; }

std::string keptCopies(const TornSaveFacts& facts) {
    return "its old copy " + quoted(facts.old) + " keeps what it held before and its scratch file " +
           quoted(facts.scratch) + " the new data";
}

// Copied as it stands, the old copy gives the file back byte for byte;
// opened and saved anew, a format's options could change the picture. Over
// the file's name, or, where none is known, over any name of it.
std::string wayBack(const TornSaveFacts& facts, const std::string* over) {
    return "To put back exactly what it held before, copy the bytes of " + quoted(facts.old) + " over " +
           (over ? quoted(*over) : "such a name") + " (copy /b \"" + facts.old + "\" \"" +
           (over ? *over : "<name>") + "\"), which every name of the file then shows.";
}

std::string cannotTell(const TornSaveFacts& facts) {
    return "whether " + quoted(fileNamed(facts)) + " still holds what the save left cannot be told";
}

// What is wrong, where the state is not torn, as part of a sentence.
std::string problemText(const TornSaveFacts& facts) {
    switch (facts.problem) {
    case TornProblem::notRecorded: return cannotTell(facts) + " (what the save kept was not recorded)";
    case TornProblem::notTheFile: return quoted(fileNamed(facts)) + " is no longer the file the save wrote into";
    case TornProblem::oldSize:
        return "its old copy " + quoted(facts.old) + " holds " + std::to_string(facts.size) +
               " bytes where the save kept " + std::to_string(facts.expected);
    case TornProblem::oldChanged: return "its old copy " + quoted(facts.old) + " is not what the save kept: its bytes have changed";
    case TornProblem::oldMissing: return "its old copy " + quoted(facts.old) + " is not there";
    case TornProblem::scratchSize:
        return cannotTell(facts) + " (its scratch file " + quoted(facts.scratch) + " holds " +
               std::to_string(facts.size) + " bytes where the save wrote " + std::to_string(facts.expected) + ")";
    case TornProblem::scratchMissing: return cannotTell(facts) + " (its scratch file " + quoted(facts.scratch) + " is not there)";
    case TornProblem::fileMissing: return cannotTell(facts) + " (it is not there any more)";
    case TornProblem::readFailed: return cannotTell(facts) + " now (" + facts.reason + ")";
    case TornProblem::writeFailed: return facts.reason;
    case TornProblem::none: break;
    }
    return cannotTell(facts);
}

// Where the target's name leads to another file now: so, and where the
// file the save wrote into is.
std::string moved(const TornSaveFacts& facts) {
    std::string text = facts.targetThere ? "; its name now leads to another file, which is kept as it is"
                                         : "; its name now leads to no file";
    if (facts.file.empty()) return text;
    return text + ". The file it wrote into is still there as " + quoted(facts.file);
}

// The file the save wrote into under no name of its folder: its names
// elsewhere may hold what the tear left, which only the user can find.
std::string notFound(const TornSaveFacts& facts) {
    const uint32_t others = facts.recordedNames > 1 ? facts.recordedNames - 1 : 0;
    std::string text = ". The file it wrote into is found under no name in its folder";
    if (others > 0)
        text += "; it had " + std::to_string(others) + (others == 1 ? " other name" : " other names") + " (" +
                (others == 1 ? "a hard link" : "hard links") +
                " to the same file) when it was saved, and " +
                (others == 1 ? "where that one is outside this folder, it still holds"
                             : "those of them outside this folder still hold") +
                " what the save left";
    else
        text += "; any name of it outside this folder still holds what the save left";
    return text + ". " + wayBack(facts, nullptr) + " " + capitalised(keptCopies(facts)) +
           "; both stay as they are.";
}

std::string otherNamesText(const TornSaveFacts& facts) {
    const std::vector<std::string>& names = facts.otherNames;
    if (!names.empty()) {
        std::string text = names.size() == 1 ? ", and so may its other name " : ", and so may its other names ";
        for (size_t i = 0; i < names.size(); ++i)
            text += std::string(i == 0 ? "" : i + 1 == names.size() ? " and " : ", ") + quoted(names[i]);
        return text + (names.size() == 1 ? " (a hard link to the same file)" : " (hard links to the same file)");
    }
    if (facts.otherNameCount == 0) return {};
    return ", and so may its " + std::to_string(facts.otherNameCount) +
           (facts.otherNameCount == 1 ? " other name (a hard link to the same file)"
                                      : " other names (hard links to the same file)");
}

std::string writtenSince(const TornSaveFacts& facts) {
    return quoted(fileNamed(facts)) + " has been written since the save stopped; it is kept as it is: " +
           keptCopies(facts) + ".";
}

} // namespace

std::string tornSaveWarning(const TornSaveFacts& facts) {
    std::string text = quoted(facts.target) + " was being saved when its program stopped";
    if (facts.moved) text += moved(facts);
    switch (facts.state) {
    case TornState::notFound: return text + notFound(facts);
    case TornState::writtenSince: return text + ". " + writtenSince(facts);
    case TornState::finished:
        return text + ". " + quoted(fileNamed(facts)) +
               " holds the new data whole: the save wrote all of it before it stopped. Its scratch file " +
               quoted(facts.scratch) + " holds the same, and its old copy " + quoted(facts.old) +
               " what the file held before; both stay as they are.";
    case TornState::notWritten:
        return text + ", before it wrote any of the new data: the picture was not saved, and " +
               quoted(fileNamed(facts)) + " holds what it held before. Its scratch file " + quoted(facts.scratch) +
               " keeps the picture that was being saved, and its old copy " + quoted(facts.old) +
               " the same as the file; both stay as they are.";
    default: break;
    }
    text += facts.moved ? ", and it may be incomplete" : " and may be incomplete";
    text += otherNamesText(facts);
    switch (facts.state) {
    case TornState::torn:
        if (facts.cutShort) text += "; it has been cut short since the save stopped";
        return text + ": " + keptCopies(facts) + ". " + wayBack(facts, &fileNamed(facts));
    case TornState::damagedCopy:
        return text + ": " + problemText(facts) + ", so what it held before cannot be put back; its scratch file " +
               quoted(facts.scratch) + " keeps the new data.";
    default: return text + ": " + keptCopies(facts) + "; " + problemText(facts) + ". It is kept as it is.";
    }
}

std::string tornSaveCopies(const TornSaveFacts& facts) {
    return keptCopies(facts) + ". " + wayBack(facts, &fileNamed(facts));
}

std::string tornSaveSettled(const TornSaveFacts& facts, TornSettled settled) {
    switch (settled) {
    case TornSettled::done: return {};
    case TornSettled::writtenSince: return writtenSince(facts);
    case TornSettled::failed: break;
    }
    std::string why;
    if (facts.state == TornState::notFound)
        why = "the file it wrote into is found under no name in its folder.";
    else
        why = problemText(facts) + ".";
    std::string stays;
    if (facts.oldThere && facts.scratchThere)
        stays = " Its old copy " + quoted(facts.old) + " and its scratch file " + quoted(facts.scratch) +
                " stay as they were.";
    else if (facts.oldThere)
        stays = " Its old copy " + quoted(facts.old) + " stays as it was.";
    else if (facts.scratchThere)
        stays = " Its scratch file " + quoted(facts.scratch) + " stays as it was.";
    return "Could not put back what " + quoted(fileNamed(facts)) + " held before: " + why + stays;
}

} // namespace hssdk
