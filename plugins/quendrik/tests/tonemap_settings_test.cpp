// The tone-mapping dialog's settings files: the filter, the names a save
// writes, the replace question, a file written and read back into the
// stored values that "Previous" then shows, and files that cannot be
// written or read.

#include "FakeOperators.h"

#include "helioscribe/quendrik/TonemapSettings.h"
#include "helioscribe/system/Utf.h"
#include "helioscribe/testing/TempFolder.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace quendrik_testing;
using helioscribe::testing::TempFolder;

namespace {

// Tests the settings files at three levels: the text of names, filters and questions, the save
// dialog's hook with a callback in place of the message box, and whole files saved from and loaded
// into a TonemapOperator. Loading fills the stored values of the operator's settings;
// resetValues(true) then carries them to the parameters and controls. The path of a successful
// save or load is remembered in the user properties, and a failed one must leave the earlier path
// there.
TEST(SettingsNamesTest, FilterNamesAndQuestion) {
    EXPECT_EQ(settingsFilter(settingsFilterStart, "logmap"), "All_formats *.*\nParameter_(*.LOGMAP) *.logmap");
}

using SettingsTest = OperatorTest;

TEST_F(SettingsTest, FileNamesOfTheTwoFilters) {
    // With filter 1 the operator's extension is appended unless the name already ends in it, in
    // upper or lower case; another extension is kept, so "mysettings.txt" becomes
    // "mysettings.txt.logmap". The dot in "my.folder" belongs to the folder and does not count.
    // With filter 0 the name is written as typed.
    const struct {
        const char* typed;
        int filterIndex;
        const char* written;
    } cases[] = {
        {"mysettings", 1, "mysettings.logmap"},
        {"mysettings.txt", 1, "mysettings.txt.logmap"},
        {"a.LOGMAP", 1, "a.LOGMAP"},
        {"x.logmap", 1, "x.logmap"},
        {"C:\\my.folder\\mysettings", 1, "C:\\my.folder\\mysettings.logmap"},
        {"mysettings", 0, "mysettings"},
        {"mysettings.txt", 0, "mysettings.txt"},
    };
    for (const auto& c : cases) EXPECT_EQ(settingsFileName(c.typed, c.filterIndex, "logmap"), c.written) << c.typed;
    EXPECT_EQ(lowerExtension("C:\\a.b\\Name.LogMap"), "logmap");

    EXPECT_EQ(replaceQuestion(replaceQuestionFormat, "C:\\x.logmap"),
              "The file 'C:\\x.logmap' already exists. Replace existing file?");
    // A long path is cut below the limit, never inside a character.
    const std::string longPath = "C:\\" + std::string(1000, 'a') + "\xC3\xA9\xC3\xA9\xC3\xA9.logmap";
    const std::string question = replaceQuestion(replaceQuestionFormat, longPath);
    EXPECT_LT(question.size(), replaceQuestionBytes);
    // Up to three bytes below the largest size allowed may be given up to reach a character
    // boundary, but no more, so the path is not cut needlessly short.
    EXPECT_GE(question.size(), replaceQuestionBytes - 4);
    // A byte of the form 10xxxxxx continues a UTF-8 character, and 0xC3 begins the two-byte
    // characters used here. The question may end in neither.
    EXPECT_NE(static_cast<unsigned char>(question.back()) & 0xC0, 0x80);
    EXPECT_NE(static_cast<unsigned char>(question.back()), 0xC3);
}

// The save dialog's hook asks before a file is replaced, about the name the
// save will write; Cancel keeps the dialog open.
TEST_F(SettingsTest, ReplaceQuestionAboutTheNameWritten) {
    TempFolder folder;
    folder.write("x.logmap", "tonemap.logmap.exposure=1\n");
    struct Asked {
        int32_t answer;
        std::vector<std::string> questions;
    } asked{2, {}};
    // The hook takes a plain function and a data pointer, so the lambda captures nothing and
    // reaches the record through data. The question is copied into a string and does not depend on
    // the hook's memory afterwards.
    const auto ask = [](void* data, const char* question) -> int32_t {
        auto* record = static_cast<Asked*>(data);
        record->questions.push_back(question);
        return record->answer;
    };
    const std::string replaced = "The file '" + folder.file("x.logmap") + "' already exists. Replace existing file?";
    // The hook asks only for code 3 and only if the name to be written exists. "x" with filter 1
    // means x.logmap, which is there; with filter 0 it means "x", which is not. Answer 2 comes
    // back as 2 and keeps the dialog open, answer 1 gives 0.
    const struct {
        int32_t code;
        std::string typed;
        int filterIndex;
        int32_t answer;  // of the question
        int32_t hook;
        bool askedAbout;
    } cases[] = {
        {3, folder.file("x"), 1, 2, 2, true},          // Cancel keeps the dialog open
        {3, folder.file("x"), 1, 1, 0, true},          // OK writes
        {3, folder.file("x.logmap"), 1, 2, 2, true},
        {3, folder.file("x"), 0, 2, 0, false},         // "x" itself does not exist
        {3, folder.file("y"), 1, 2, 0, false},
        {1, folder.file("x"), 1, 2, 0, false},         // other codes are not checked
    };
    for (const auto& c : cases) {
        asked = {c.answer, {}};
        EXPECT_EQ(saveSettingsHookAnswer(c.code, c.typed, c.filterIndex, "logmap", ask, &asked), c.hook) << c.typed;
        // Compares the whole list, so a question asked twice fails as well as a missing one, and
        // its text must name x.logmap even where "x" was typed.
        EXPECT_EQ(asked.questions, c.askedAbout ? std::vector<std::string>{replaced} : std::vector<std::string>{})
            << c.typed;
    }
}

TEST_F(SettingsTest, SavedFileReadsBackIntoPrevious) {
    FakeOperator logmap{"hssdk::Logmap", "Adaptive Logarithmic", "logmap",
                        {{4, "exposure", "-6|6", -2.5}, {4, "bias", "0|1", 0.75}, {0, "steps", nullptr, 3},
                         {3, "text", nullptr, 0}}};
    publish(logmap);
    ParameterModel model({"hssdk::Logmap"}, user);
    model.bindGamma();
    model.makeRows(user);
    RecordingControls controls;
    model.selectOperator(0, nullptr, nullptr, controls, user);
    TonemapOperator& op = model.operators[0];
    // Gamma and rec709 are not in the fake operator's list above; they are reached through
    // descriptors of their own and must still land in the file under the operator's prefix.
    writeValue(*op.gammaDescriptor, 1.8);
    writeValue(*op.rec709Descriptor, 1);

    TempFolder folder;
    ASSERT_TRUE(saveSettingsFile(op, folder.file("mysettings"), 1, user));
    hssdk::Properties written;
    ASSERT_TRUE(written.load(folder.file("mysettings.logmap").c_str()));
    EXPECT_EQ(written.getDouble("tonemap.logmap.exposure"), -2.5);
    EXPECT_EQ(written.getDouble("tonemap.logmap.bias"), 0.75);
    EXPECT_EQ(written.getString("tonemap.logmap.steps"), std::string("3"));
    // 1.8 has no exact binary form, so this equality also demands that the text in the file has
    // enough digits to give back the same double.
    EXPECT_EQ(written.getDouble("tonemap.logmap.gamma"), 1.8);
    EXPECT_EQ(written.getString("tonemap.logmap.rec709"), std::string("1"));
    EXPECT_FALSE(written.contains("tonemap.logmap.text"));
    // The path is remembered as it was typed, without the extension that the save added.
    EXPECT_EQ(user.getString("tonemap.last.save.settings.file.path"), folder.file("mysettings"));

    // Another value on disk, loaded: "Previous" shows it and tells the
    // operator.
    folder.write("other.logmap", "tonemap.logmap.exposure=2.5\ntonemap.logmap.rec709=0\n");
    ASSERT_TRUE(loadSettingsFile(op, folder.file("other.logmap"), user));
    EXPECT_EQ(user.getString("tonemap.last.open.settings.file.path"), folder.file("other.logmap"));
    EXPECT_EQ(op.settings[0].storedValue, 2.5);
    EXPECT_EQ(op.settings[1].storedValue, op.settings[1].defaultValue) << "a key the file lacks";
    // Marks the end of the notifications so far, so that changed[changes] below is the first one
    // that resetValues causes.
    const size_t changes = fakeOf(op).changed.size();
    // The load alone changed storedValue. This call, with true for "Previous", takes 2.5 to the
    // slider and the parameter, which held -2.5 until now, and the file's rec709=0 clears the
    // check box.
    model.resetValues(true, controls);
    EXPECT_EQ(controls.sliders[2000], 2.5);
    EXPECT_EQ(readValue(*op.settings[0].descriptor), 2.5);
    EXPECT_GT(fakeOf(op).changed.size(), changes);
    EXPECT_EQ(fakeOf(op).changed[changes], op.settings[0].descriptor);
    EXPECT_FALSE(controls.checked[1003]);
    EXPECT_EQ(model.transfer, 1);
}

TEST_F(SettingsTest, FilesThatCannotBeWrittenOrRead) {
    FakeOperator logmap{"hssdk::Logmap", "Adaptive Logarithmic", "logmap", {{4, "exposure", "-6|6", -2.5}}};
    publish(logmap);
    ParameterModel model({"hssdk::Logmap"}, user);
    model.makeRows(user);
    TonemapOperator& op = model.operators[0];
    TempFolder folder;

    // A marker value: had the failed save stored its path, the text would have changed.
    user.setString("tonemap.last.save.settings.file.path", "earlier");
    EXPECT_FALSE(saveSettingsFile(op, folder.file("missing\\mysettings"), 1, user));
    EXPECT_STREQ(user.getString("tonemap.last.save.settings.file.path"), "earlier");
    EXPECT_EQ(settingsWriteError("x.logmap"), "The settings could not be saved to 'x.logmap'.");

    const double stored = op.settings[0].storedValue;
    // Reading counts as successful in these cases, even without a file, yet the stored value must
    // stay. A result of true therefore does not mean that a value was taken over; "abc" and "nan"
    // are passed over without an error.
    const struct {
        const char* what;
        const char* name;
        const char* content;  // null: nothing written
        bool read;
    } cases[] = {
        {"another operator's file", "b.bilateral", "tonemap.bilateral.exposure=4\n", true},
        {"no such file", "none.logmap", nullptr, true},
        {"no numbers", "c.logmap", "tonemap.logmap.exposure=abc\n", true},
        {"not finite", "d.logmap", "tonemap.logmap.exposure=nan\n", true},
    };
    for (const auto& c : cases) {
        if (c.content) folder.write(c.name, c.content);
        EXPECT_EQ(loadSettingsFile(op, folder.file(c.name), user), c.read) << c.what;
        EXPECT_EQ(op.settings[0].storedValue, stored) << c.what;
    }

    // A file another program holds shut.
    folder.write("locked.logmap", "tonemap.logmap.exposure=4\n");
    const std::wstring locked = helioscribe::system::utf8ToWide(folder.file("locked.logmap"));
    // Share mode 0 keeps other opens of the file out until the handle is closed. The file exists
    // but cannot be opened, which must give false, unlike the missing file above.
    HANDLE holder = CreateFileW(locked.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(holder, INVALID_HANDLE_VALUE);
    user.setString("tonemap.last.open.settings.file.path", "earlier");
    // EXPECT lets the test go on after a failure, so the handle is closed in either case.
    EXPECT_FALSE(loadSettingsFile(op, folder.file("locked.logmap"), user));
    CloseHandle(holder);
    EXPECT_EQ(op.settings[0].storedValue, stored);
    EXPECT_STREQ(user.getString("tonemap.last.open.settings.file.path"), "earlier");
}

} // namespace
