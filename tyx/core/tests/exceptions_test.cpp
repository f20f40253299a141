// Framework exceptions: texts from the library's string table, the
// "Exception #<number> " fallback with the system's text, clones, and the
// library's string table as its callers depend on it (typos included).

#include "tyx/Application.h"
#include "tyx/Exceptions.h"
#include "tyx/MessageBox.h"
#include "tyx/Module.h"
#include "tyx/Trace.h"

#include "helioscribe/testing/TyxMessageBoxRecorder.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <typeinfo>

using namespace tyx;

namespace {

HINSTANCE library() { return Module::LibraryModule()->GetInstance(); }

// The text is a LocalAlloc block that the caller has to free, so it is copied into a string first.
// A null text becomes an empty string.
std::string systemText(DWORD code) {
    char* text = XBase::SystemErrorText(code);
    std::string result = text ? text : "";
    if (text) LocalFree(text);
    return result;
}

} // namespace

TEST(Exceptions, LibraryModuleDescribesTheDll) {
    // An assertion that ends the test, because library() and the path check below dereference this
    // pointer.
    ASSERT_NE(Module::LibraryModule(), nullptr);
    EXPECT_EQ(library(), GetModuleHandleW(L"tyx220.dll"));
    std::string path = Module::LibraryModule()->GetPath().CStr();
    // The name has 10 characters, so the last 10 of the path are compared and the folder may be
    // any.
    EXPECT_EQ(path.substr(path.size() - 10), "tyx220.dll");
}

TEST(Exceptions, TextsFromTheStringTable) {
    XTyx memory(32761, Module::LibraryModule());
    EXPECT_STREQ(memory.Text(), "Not enough memory.");
    EXPECT_EQ(memory.Code(), 32761);
    EXPECT_STREQ(XOutOfMemory().Text(), "Not enough memory.");
    EXPECT_STREQ(Module::XInvalidModule().Text(), "Invalid window handle.");
    EXPECT_EQ(Module::XInvalidModule().Code(), 32760);

    XTyx missing(12345, Module::LibraryModule());
    // rfind with position 0 tries the start of the text and nothing else, so this is a prefix
    // test. The rest is the system's text, which varies with the last error.
    EXPECT_EQ(std::string(missing.Text()).rfind("Exception #12345 ", 0), 0u) << missing.Text();
    EXPECT_EQ(missing.Code(), 12345);

    // Starts at -1, so that the 0 expected below proves LoadText wrote the flag.
    int found = -1;
    // Set directly before the call, since the fallback takes its text from the thread's last
    // error. A call in between could replace it.
    SetLastError(ERROR_FILE_NOT_FOUND);
    std::string text = XTyx::LoadText(&found, 12345, nullptr);
    EXPECT_EQ(found, 0);
    EXPECT_EQ(text, "Exception #12345 " + systemText(ERROR_FILE_NOT_FOUND));
    XTyx::LoadText(&found, 32761, Module::LibraryModule());
    EXPECT_EQ(found, 1);
}

TEST(Exceptions, SystemTextsLoseTheirLineEndAndKeepTheirInserts) {
    std::string text = systemText(ERROR_FILE_NOT_FOUND);
    // back() on an empty string is undefined, so an empty text has to end the test here.
    ASSERT_FALSE(text.empty());
    EXPECT_NE(text.back(), '\n');
    EXPECT_NE(text.back(), '\r');
    // A text with an insert (%1) is given as it is: there are no arguments
    // to read.
    EXPECT_NE(systemText(ERROR_BAD_EXE_FORMAT).find("%1"), std::string::npos);
    // The wide-character function has to keep the insert as well, so the same code is checked
    // through both.
    CountedRef<wchar_t> wide = systemErrorMessage(ERROR_BAD_EXE_FORMAT);
    ASSERT_TRUE(wide);
    EXPECT_NE(std::wstring(wide.get()).find(L"%1"), std::wstring::npos);
}

TEST(Exceptions, ClonesAreXTyxWithTextAndCode) {
    // Clone hands over a heap object, which the unique_ptr deletes.
    std::unique_ptr<XTyx> clone(XOutOfMemory().Clone());
    // typeid of the dereferenced pointer gives the dynamic type: the clone of an XOutOfMemory is a
    // plain XTyx, so a handler for the derived class would not catch it if it were thrown.
    EXPECT_EQ(typeid(*clone), typeid(XTyx));
    EXPECT_STREQ(clone->Text(), "Not enough memory.");
    EXPECT_EQ(clone->Code(), 32761);
    // The missing main window keeps its class.
    std::unique_ptr<XTyx> mainWindow(Application::XInvalidMainWindow().Clone());
    EXPECT_EQ(typeid(*mainWindow), typeid(Application::XInvalidMainWindow));
    EXPECT_STREQ(mainWindow->Text(), "Invalid main window.");
    EXPECT_EQ(mainWindow->Code(), 32759);

    // Of 400 characters 255 remain, without an error. An exception made from a text alone has the
    // code 0.
    std::string longText(400, 'x');
    XTyx cut(longText.c_str());
    EXPECT_EQ(std::string(cut.Text()), longText.substr(0, 255));
    EXPECT_EQ(cut.Code(), 0);
    try {
        // Caught through the base class by reference, so handlers for XTyx also receive XAlloc
        // with its text intact.
        throw XAlloc("no block");
    } catch (const XTyx& e) {
        EXPECT_STREQ(e.Text(), "no block");
    }
}

// The texts are compared letter by letter, so a corrected spelling in the resource fails here as
// surely as a lost string.
TEST(Exceptions, LibraryStringTable) {
    struct Case {
        UINT number;
        const char* text;  // null: no such string
    } cases[] = {
        {24310, "Exit application"},
        {32729, "Error: Height of a DIB is 0."},
        {32733, "GDI object %X . Delete failure."},
        {32740, "Invalid (relative) window in layout constaints for window %s."},
        {32749, "Registration for window %s fails."},
        {32750, nullptr},
        {32757, nullptr},
        {32759, "Invalid main window."},
        {32764, "Unahndled exception."},
        {32765, "OK to resume?."},
        {32767, "Unknown exception."},
    };
    for (const Case& c : cases) {
        // Cleared for each row, so a failed load leaves an empty text and not the one of the row
        // before. For a missing string LoadStringA returns 0.
        char text[256] = {};
        int length = LoadStringA(library(), c.number, text, sizeof(text));
        if (c.text)
            EXPECT_STREQ(text, c.text) << c.number;
        else
            EXPECT_EQ(length, 0) << c.number;
    }
}

TEST(MessageBoxSeam, InstalledFunctionAnswersWithTheChosenButton) {
    // While the recorder is in place showMessageBox returns its button, here IDCANCEL, and no user
    // has to answer a box.
    helioscribe::testing::TyxMessageBoxRecorder boxes(IDCANCEL);
    EXPECT_EQ(showMessageBox(nullptr, L"text", L"caption", MB_OKCANCEL), IDCANCEL);
    // Ends the test unless there is exactly one box, since the lines below index the first.
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].text, L"text");
    EXPECT_EQ(boxes.Boxes()[0].caption, L"caption");
    EXPECT_EQ(boxes.Boxes()[0].type, UINT(MB_OKCANCEL));
}
