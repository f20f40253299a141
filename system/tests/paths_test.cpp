/*
 * Checks the path-text helpers and the file operations that work on real files and folders of
 * Windows. The first tests run tables of texts and numbers; the later ones build their files in a
 * temporary folder and compare what the calls return, or the code carried by the exception they
 * throw. Some tests change state of the whole process, the current directory or the
 * temporary-folder variables, and put it back before they end, since later tests depend on it. The
 * last two tests deal with identity: which paths, and which recorded identities, stand for one
 * file.
 */
#include "helioscribe/system/Environment.h"
#include "helioscribe/system/Exceptions.h"
#include "helioscribe/system/Paths.h"
#include "helioscribe/system/Utf.h"
#include "helioscribe/testing/FileBytes.h"
#include "helioscribe/testing/HostFiles.h"
#include "helioscribe/testing/TempFolder.h"
#include "FileTestSupport.h"
#include "../src/HandlePath.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

using namespace helioscribe::system;
using helioscribe::testing::TempFolder;
using helioscribe::testing::ioCodeOf;
using helioscribe::testing::sorted;

// The base name ends at the first dot and the extension starts after the last one, so "b.tar.gz"
// gives "b" and "gz" and "tar" is in neither. A slash that ends the directory is dropped but a
// colon is kept, so "C:x" and "C:\x" both give "C:". Dots in the directory do not count: "a.b/c"
// has no extension.
TEST(Paths, SplitTable) {
    struct Case { const char* path; const char* file; const char* base; const char* ext; const char* dir; };
    const Case cases[] = {
        {"C:\\a\\b.tar.gz", "b.tar.gz", "b", "gz", "C:\\a"},
        {"C:\\b.txt", "b.txt", "b", "txt", "C:"},
        {"a.", "a.", "a", "", ""},
        {"a", "a", "a", "", ""},
        {".profile", ".profile", "", "profile", ""},
        {"C:x", "x", "x", "", "C:"},
        {"a/", "", "", "", "a"},
        {"a/b/", "", "", "", "a/b"},
        {"/x", "x", "x", "", ""},
        {"C:\\x", "x", "x", "", "C:"},
        {"x", "x", "x", "", ""},
        {"", "", "", "", ""},
        {":", "", "", "", ":"},
        {":x", "x", "x", "", ":"},
        {"\\", "", "", "", ""},
        {"dir/sub\\f.tif", "f.tif", "f", "tif", "dir/sub"},
        {"C:", "", "", "", "C:"},
        {"a.b/c", "c", "c", "", "a.b"},
        {"\\\\server\\share\\f", "f", "f", "", "\\\\server\\share"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(fileName(c.path), c.file);
        EXPECT_EQ(baseName(c.path), c.base);
        EXPECT_EQ(extension(c.path), c.ext);
        EXPECT_EQ(directory(c.path), c.dir);
    }
}

// Separators at the seam come down to one, so "a//" and "\\b" give "a\b". A first part made only
// of separators keeps one of its own kind: "//" and "//" give "/". An empty first part adds none,
// which keeps "x" relative, while an empty second part still leaves "dir\". Separators inside
// either part stay as written.
TEST(Paths, JoinTable) {
    struct Case { const char* first; const char* second; const char* joined; };
    const Case cases[] = {
        {"C:\\dir\\", "/x.tif", "C:\\dir\\x.tif"},
        {"dir", "", "dir\\"},
        {"", "x", "x"},
        {"/", "x", "/x"},
        {"\\", "x", "\\x"},
        {"\\\\server\\", "share", "\\\\server\\share"},
        {"a//", "\\\\b", "a\\b"},
        {"a", "b", "a\\b"},
        {"a/b", "c/d", "a/b\\c/d"},
        {"", "", ""},
        {"/", "", "/"},
        {"//", "//", "/"},
        {"C:", "x", "C:\\x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.first) + " + " + c.second);
        EXPECT_EQ(joinPath(c.first, c.second), c.joined);
    }
}

TEST(Paths, NativeAndSeparator) {
    EXPECT_EQ(separator(), '\\');
    // Only the kind of separator changes; the one at the end stays, where directory() would drop
    // it.
    EXPECT_EQ(nativePath("a/b\\c/"), "a\\b\\c\\");
    EXPECT_EQ(nativePath(""), "");
}

TEST(Paths, NotFoundErrors) {
    // Absence is reported under several codes, so the file tests below ask this function instead
    // of expecting one code. 0, which means no error, is not among them.
    for (uint32_t code : {2u, 3u, 15u, 53u, 87u, 123u, 161u}) EXPECT_TRUE(isNotFoundError(code)) << code;
    for (uint32_t code : {0u, 5u, 32u, 18u, 183u}) EXPECT_FALSE(isNotFoundError(code)) << code;
}

TEST(Paths, TimeConversion) {
    // File times count units of 100 ns, 10,000,000 to a second, and this constant is the file time
    // of second 0 of 1970.
    EXPECT_EQ(fileTimeToSeconds(116444736000000000LL), 0);
    EXPECT_EQ(secondsToFileTime(0), 116444736000000000LL);
    EXPECT_EQ(fileTimeToSeconds(secondsToFileTime(1700000000)), 1700000000);
    // Truncation toward zero before 1970.
    EXPECT_EQ(fileTimeToSeconds(116444736000000000LL - 15000000), -1);
}

TEST(FileSystem, TypesChecksAndSizes) {
    TempFolder tmp;
    tmp.write("f.txt", "hello");
    const std::string file = tmp.file("f.txt");
    const std::string missing = tmp.file("missing.txt");

    EXPECT_EQ(fileType(missing), FileTypeNone);
    EXPECT_EQ(fileType(tmp.path()), FileTypeDirectory);
    EXPECT_EQ(fileType(file), FileTypeRegular);
    EXPECT_EQ(fileType(tmp.file("no/such/dir/x")), FileTypeNone);

    EXPECT_TRUE(fileExists(file));
    EXPECT_TRUE(fileExists(tmp.path()));
    EXPECT_FALSE(fileExists(missing));
    // fileExists accepts a folder, but isReadable and isWritable hold for files alone, so a true
    // fileExists does not promise that the path can be opened as a file.
    EXPECT_TRUE(isReadable(file));
    EXPECT_FALSE(isReadable(tmp.path()));
    EXPECT_FALSE(isReadable(missing));
    EXPECT_TRUE(isWritable(file));
    EXPECT_FALSE(isWritable(tmp.path()));
    EXPECT_FALSE(isWritable(missing));

    // Forward slashes work as well.
    std::string forward = file;
    std::replace(forward.begin(), forward.end(), '\\', '/');
    EXPECT_TRUE(fileExists(forward));
    EXPECT_EQ(fileSize(forward), 5);

    EXPECT_EQ(fileSize(file), 5);
    // Asking for a folder's size throws code 2, which isNotFoundError counts as not found; the
    // code alone does not tell a folder from a missing file.
    EXPECT_EQ(ioCodeOf([&] { fileSize(tmp.path()); }), 2u);
    EXPECT_TRUE(isNotFoundError(ioCodeOf([&] { fileSize(missing); })));

    tmp.write("ro.txt", "x");
    ASSERT_TRUE(SetFileAttributesW(utf8ToWide(tmp.file("ro.txt")).c_str(), FILE_ATTRIBUTE_READONLY));
    EXPECT_FALSE(isWritable(tmp.file("ro.txt")));
    EXPECT_TRUE(isReadable(tmp.file("ro.txt")));
    // Windows refuses to delete a file marked read-only, so the mark comes off again before the
    // test ends.
    SetFileAttributesW(utf8ToWide(tmp.file("ro.txt")).c_str(), FILE_ATTRIBUTE_NORMAL);
}

TEST(FileSystem, CreateMoveRemove) {
    TempFolder tmp;
    const std::string dir = tmp.file("sub");
    createDirectory(dir);
    EXPECT_EQ(fileType(dir), FileTypeDirectory);
    EXPECT_EQ(ioCodeOf([&] { createDirectory(dir); }), uint32_t(ERROR_ALREADY_EXISTS));
    // Only the last level is created: "a" does not exist, so "a\b" fails instead of making both.
    EXPECT_TRUE(isNotFoundError(ioCodeOf([&] { createDirectory(tmp.file("a\\b")); })));

    tmp.write("sub\\f.txt", "1");
    // removeFile takes folders too, but only empty ones. The same call succeeds further down, once
    // f.txt has been moved out.
    EXPECT_EQ(ioCodeOf([&] { removeFile(dir); }), uint32_t(ERROR_DIR_NOT_EMPTY));

    moveFile(tmp.file("sub/f.txt"), tmp.file("g.txt"));
    EXPECT_FALSE(fileExists(tmp.file("sub\\f.txt")));
    EXPECT_TRUE(fileExists(tmp.file("g.txt")));

    tmp.write("h.txt", "2");
    // A move never replaces an existing target: g.txt keeps its "1", and h.txt stays behind, which
    // the listing below counts on.
    EXPECT_NE(ioCodeOf([&] { moveFile(tmp.file("h.txt"), tmp.file("g.txt")); }), 0u);
    EXPECT_EQ(tmp.read("g.txt"), "1");

    removeFile(dir);
    EXPECT_FALSE(fileExists(dir));
    removeFile(tmp.file("g.txt"));
    EXPECT_FALSE(fileExists(tmp.file("g.txt")));
    removeFile(tmp.file("g.txt"));           // missing: no error
    removeFile(tmp.file("no\\such\\x"));     // missing path: no error

    // UTF-8 names, including a character outside the BMP.
    const std::string name = tmp.file("\xC3\xA4-\xF0\x9F\x98\x80.txt");
    tmp.write("\xC3\xA4-\xF0\x9F\x98\x80.txt", "abc");
    EXPECT_TRUE(fileExists(name));
    EXPECT_EQ(fileSize(name), 3);
    // The two matches are h.txt, left by the refused move, and the file just written. Their order
    // is not assumed, so the one that is not h.txt is picked.
    auto listed = listFiles(tmp.file("*.txt"));
    ASSERT_EQ(listed.size(), 2u);
    // wideToUtf8 writes the surrogate pair as two three-byte sequences (Part
    // 1.105); the listed name converts back to the same UTF-16 name.
    const std::string& other = fileName(listed[0]) == "h.txt" ? listed[1] : listed[0];
    // The last character before ".txt" takes four bytes in name and six in other, so the UTF-8
    // texts differ. Both convert to the pair D83D DE00, and the comparison has to be made in
    // UTF-16.
    EXPECT_EQ(utf8ToWide(other), utf8ToWide(name));
    EXPECT_EQ(fileSize(other), 3);
}

TEST(FileSystem, ModificationTimes) {
    TempFolder tmp;
    tmp.write("f", "x");
    const int64_t when = 1500000000;
    setModificationTime(tmp.file("f"), when);
    // The time is a whole number of seconds, so nothing is lost on the way to file time and back.
    EXPECT_EQ(modificationTime(tmp.file("f")), when);
    EXPECT_TRUE(isNotFoundError(ioCodeOf([&] { modificationTime(tmp.file("missing")); })));
    EXPECT_TRUE(isNotFoundError(ioCodeOf([&] { setModificationTime(tmp.file("missing"), when); })));

    // A directory goes through the directory-entry fallback.
    const int64_t dirTime = modificationTime(tmp.path());
    // The system sets this time, so only a lower bound can be checked; it rules out 0 or a small
    // leftover value.
    EXPECT_GT(dirTime, 1000000000);
}

TEST(FileSystem, ListFiles) {
    TempFolder tmp;
    tmp.write("a.tif", "");
    tmp.write("b.tif", "");
    tmp.write("c.txt", "");
    createDirectory(tmp.file("d"));

    // A directory name lists its entries joined to it.
    std::vector<std::string> all;
    // The listing may hold the entries "." and "..", which are left out here so that the
    // comparison covers only what the test made.
    for (const std::string& p : listFiles(tmp.path()))
        if (fileName(p) != "." && fileName(p) != "..") all.push_back(p);
    EXPECT_EQ(sorted(all), (std::vector<std::string>{tmp.file("a.tif"), tmp.file("b.tif"),
                                                     tmp.file("c.txt"), tmp.file("d")}));
    // The dot entries are joined to the folder like the others, so this loop does not skip them.
    for (const std::string& p : listFiles(tmp.path()))
        EXPECT_EQ(directory(p), tmp.path()) << p;

    // A trailing separator gives the same.
    std::vector<std::string> trailing;
    for (const std::string& p : listFiles(tmp.path() + "/"))
        if (fileName(p) != "." && fileName(p) != "..") trailing.push_back(p);
    EXPECT_EQ(sorted(trailing), sorted(all));

    EXPECT_EQ(sorted(listFiles(tmp.file("*.tif"))),
              (std::vector<std::string>{tmp.file("a.tif"), tmp.file("b.tif")}));
    std::string forward = tmp.path() + "/*.txt";
    // The pattern's forward slash comes back as a backslash, so the result equals the path that
    // file() builds.
    EXPECT_EQ(listFiles(forward), (std::vector<std::string>{tmp.file("c.txt")}));

    EXPECT_TRUE(listFiles(tmp.file("*.none")).empty());
    // A missing folder gives an empty list, just as a pattern without matches does; neither
    // throws.
    EXPECT_TRUE(listFiles(tmp.file("missing\\*.tif")).empty());
    EXPECT_TRUE(listFiles(tmp.file("d")).size() <= 2u);  // only '.' and '..' if any

    // A pattern without a directory gives bare names.
    wchar_t saved[MAX_PATH + 1];
    ASSERT_GT(GetCurrentDirectoryW(MAX_PATH + 1, saved), 0u);
    ASSERT_TRUE(SetCurrentDirectoryW(utf8ToWide(tmp.path()).c_str()));
    EXPECT_EQ(currentDirectory(), tmp.path());
    // The relative patterns depend on the current directory, so both listings are taken before it
    // is put back. It is put back before the results are checked, also because Windows does not
    // remove a folder that is a process's current directory.
    auto bare = listFiles("*.tif");
    auto dotted = listFiles(".\\*.txt");
    SetCurrentDirectoryW(saved);
    EXPECT_EQ(sorted(bare), (std::vector<std::string>{"a.tif", "b.tif"}));
    // The directory part of the pattern is kept as given: ".\" stays in front of the name and is
    // not resolved.
    EXPECT_EQ(dotted, (std::vector<std::string>{".\\c.txt"}));
}

TEST(FileSystem, ProgramTempAndCurrentDirectories) {
    std::string module = moduleFileName();
    // The expected name ties this test to an executable called system_tests.exe; renaming the test
    // program means changing it here.
    EXPECT_EQ(fileName(module), "system_tests.exe");
    EXPECT_EQ(fileType(module), FileTypeRegular);
    EXPECT_EQ(directory(module), helioscribe::testing::executableDirectory());

    std::string temp = tempPath();
    ASSERT_FALSE(temp.empty());
    // The system's own call for this folder ends its answer with a backslash. tempPath gives it
    // without one, so callers can append "\name".
    EXPECT_NE(temp.back(), '\\');
    EXPECT_EQ(fileType(temp), FileTypeDirectory);

    std::string current = currentDirectory();
    EXPECT_EQ(fileType(current), FileTypeDirectory);

    wchar_t saved[MAX_PATH + 1];
    ASSERT_GT(GetCurrentDirectoryW(MAX_PATH + 1, saved), 0u);
    ASSERT_TRUE(SetCurrentDirectoryW(L"C:\\"));
    std::string root = currentDirectory();
    // Both are resolved against the current directory, so they must be taken while it is still
    // C:\. "a\..\.\c" enters a, leaves it again, stays where it is and ends at C:\c.
    const std::string relative = fullPath("a/b.tif"), dotted = fullPath("a\\..\\.\\c");
    SetCurrentDirectoryW(saved);
    // A root keeps its backslash, since "C:" alone would mean the current directory of that drive.
    EXPECT_EQ(root, "C:\\");
    EXPECT_EQ(relative, "C:\\a\\b.tif");
    EXPECT_EQ(dotted, "C:\\c");
    // The work is done on the text: "y" and ".." cancel out, and neither drive nor folders need
    // exist.
    EXPECT_EQ(fullPath("D:/x/y/../z"), "D:\\x\\z");
    EXPECT_THROW(fullPath(""), IoException);
}

// A temporary folder whose path is too long for the system is taken by its
// short form; one too long even so is refused with the system's code for
// it, and the folder as set is there to be named.
TEST(FileSystem, ATemporaryFolderTooLongIsTakenByItsShortForm) {
    TempFolder folder;
    // Both paths grow by one level at a time, each created before the next. A long level adds 40
    // characters, its short form at most 9: from a folder path of 60, six levels make 300, but at
    // most 114 when shortened. An eight-letter level adds 9 in either form, so shortening gains
    // nothing there.
    std::string longNames = folder.path(), eightLetters = folder.path();
    while (longNames.size() <= MAX_PATH) createDirectory(longNames += "\\a folder name longer than eight letters");
    // Eight-letter names are their own short names: these alone are too long.
    while (eightLetters.size() <= folder.path().size() + MAX_PATH) createDirectory(eightLetters += "\\abcdefgh");
    // The process's temporary folder is put back whatever happens here: the
    // later tests make their folders in it.
    struct TempSetting {
        // Windows looks at TMP first and then at TEMP. Both are set, so the answer does not depend
        // on which one is read.
        const wchar_t* names[2] = {L"TMP", L"TEMP"};
        wchar_t saved[2][2048];
        TempSetting() {
            // A variable that is not set gives length 0 and is remembered as an empty text.
            for (int i = 0; i < 2; ++i)
                if (!GetEnvironmentVariableW(names[i], saved[i], 2048)) saved[i][0] = 0;
        }
        ~TempSetting() {
            // A null value deletes the variable, so one that was not set before is gone again and
            // not left empty.
            for (int i = 0; i < 2; ++i) SetEnvironmentVariableW(names[i], saved[i][0] ? saved[i] : nullptr);
        }
        void set(const std::string& path) const {
            for (const wchar_t* name : names) SetEnvironmentVariableW(name, utf8ToWide(path).c_str());
        }
    };
    std::string shortened, setting;
    uint32_t shortFailed = 0, refused = 0;
    {
        // The inner scope ends the changed setting before any check runs; a failing ASSERT below
        // returns from the test with the variables already put back.
        const TempSetting temp;
        temp.set(longNames);
        try {
            shortened = tempPath();
        } catch (const IoException& e) {
            // The code is kept for the check after the scope, where 0 means that nothing was
            // thrown.
            shortFailed = e.code;
        }
        temp.set(eightLetters);
        refused = ioCodeOf([] { tempPath(); });
        // This has to be read before the scope ends, as the destructor puts the former values
        // back. It gives the folder as set even though tempPath has just refused it.
        setting = tempPathSetting();
    }

    ASSERT_EQ(shortFailed, 0u) << "the short form of " << longNames << " was not taken";
    EXPECT_LT(shortened.size(), size_t(MAX_PATH)) << shortened;
    EXPECT_TRUE(helioscribe::testing::writeFileBytes(shortened + "\\through the short form.txt", "x"));
    // Written through the short path and found through the long one: both lead to the same folder.
    EXPECT_EQ(fileType(longNames + "\\through the short form.txt"), FileTypeRegular) << shortened;
    EXPECT_EQ(refused, uint32_t(ERROR_FILENAME_EXCED_RANGE));
    EXPECT_EQ(setting, eightLetters);
}

// A file is known under each of its names, in both orders; another file is
// not, also one of the same name in another folder or of a name that
// differs only in case. A file that is not there is known by the spellings
// of its path.
TEST(FileSystem, IsSameFileKnowsAFileUnderEachOfItsNames) {
    TempFolder folder;
    createDirectory(folder.file("other"));
    folder.write("long picture name.pfm", "picture");
    folder.write("other\\long picture name.pfm", "picture");
    folder.write("second.pfm", "picture");
    const std::string file = folder.file("long picture name.pfm");
    const helioscribe::testing::DriveLetter drive(folder.path());
    ASSERT_FALSE(drive.name().empty()) << "no drive letter could be made";
    std::vector<helioscribe::testing::OtherName> names =
        helioscribe::testing::otherNamesOf(folder.path(), "long picture name.pfm", drive);
    ASSERT_FALSE(names.empty());
    names.push_back({"as it is", file});
    // This name differs from file both in its drive and in its case, so comparing the texts, even
    // without regard to case, would not match them.
    names.push_back({"through another drive letter in capitals", drive.name() + "\\LONG PICTURE NAME.PFM"});
    // Making a symbolic link can fail, for instance for want of rights, so this name joins the
    // list only where the link was made.
    if (helioscribe::testing::makeLinkTo("long picture name.pfm", folder.file("symbolic.pfm")))
        names.push_back({"by a symbolic link", folder.file("symbolic.pfm")});
    for (const auto& name : names) {
        EXPECT_TRUE(isSameFile(file, name.path)) << name.how << ": " << name.path;
        EXPECT_TRUE(isSameFile(name.path, file)) << name.how << ": " << name.path;
    }
    // All three files hold the same bytes, so equal contents must not count as the same file. The
    // folder itself and an empty path are no match either.
    for (const std::string& other : {folder.file("second.pfm"), folder.file("other\\long picture name.pfm"),
                                     drive.name() + "\\second.pfm", folder.path(), std::string()})
        EXPECT_FALSE(isSameFile(file, other)) << other;
    // Two files whose names differ only in case: Linux folders tell them
    // apart, and Wine's with them. The second is made from the host, as
    // Wine opens the first under either name.
    if (!helioscribe::testing::hostPath(folder.path()).empty()) {
        folder.write("case.pfm", "lower");
        folder.write("upper.pfm", "upper");
        ASSERT_TRUE(helioscribe::testing::startOnHost({"Z:\\bin\\cp", helioscribe::testing::hostPath(folder.file("upper.pfm")),
                                                       helioscribe::testing::hostPath(folder.path()) + "/CASE.PFM"}));
        // The copy runs as a process on the host, so the test waits until the full content can be
        // read before it compares anything.
        ASSERT_TRUE(helioscribe::testing::waitUntil([&] { return folder.read("CASE.PFM") == "upper"; }));
        EXPECT_EQ(folder.read("case.pfm"), "lower");
        EXPECT_FALSE(isSameFile(folder.file("case.pfm"), folder.file("CASE.PFM")));
        EXPECT_FALSE(isSameFile(folder.file("CASE.PFM"), folder.file("case.pfm")));
        // The target for saving keeps the capitals it was asked for, so a save would not end up in
        // case.pfm.
        EXPECT_EQ(fileName(saveTarget(folder.file("CASE.PFM"))), "CASE.PFM");
    }
    // Neither path exists, so the texts decide: "SUB\.." cancels out, though there is no SUB, and
    // case is ignored. A name that merely begins the same is another file.
    EXPECT_TRUE(isSameFile(folder.file("gone.pfm"), folder.file("SUB\\..\\GONE.PFM")));
    EXPECT_FALSE(isSameFile(folder.file("gone.pfm"), folder.file("gone.pfm.tif")));
    // An empty path names no file, so it is not even the same as itself.
    EXPECT_FALSE(isSameFile(std::string(), std::string()));
}

// What two identities of files say. Under Wine the serial of one drive is
// now and then 0 where a moment before it was the drive's own: one file
// read at those two moments is one file still.
TEST(FileSystem, FileIdentitiesTellFilesApart) {
    FileIdentity file;
    file.volume = 0x43000000;
    file.id[0] = 0xa5;
    file.size = 156;
    file.written = 134418854809704060;
    // Copies the identity and changes the copy, so each row differs from file only in what its
    // lambda sets.
    const auto with = [&file](auto change) {
        FileIdentity other = file;
        change(other);
        return other;
    };
    struct Case {
        const char* what;
        FileIdentity other;
        bool same;
    };
    // Id, size and time must all agree. The volume counts only when both sides know it: 0x43000000
    // against 0 is still one file, against 0x5a000000 it is not. An untold volume does not excuse
    // another id, and a different number of links does not matter here.
    const Case cases[] = {
        {"the same", file, true},
        {"its volume untold", with([](FileIdentity& f) { f.volume = 0; }), true},
        {"more names of it", with([](FileIdentity& f) { f.links = 2; }), true},
        {"another volume", with([](FileIdentity& f) { f.volume = 0x5a000000; }), false},
        {"another id", with([](FileIdentity& f) { f.id[0] = 0xa6; }), false},
        {"untold volume, another id", with([](FileIdentity& f) { f.volume = 0, f.id[15] = 1; }), false},
        {"another size", with([](FileIdentity& f) { f.size = 157; }), false},
        {"written 100 ns later", with([](FileIdentity& f) { ++f.written; }), false},
    };
    for (const Case& c : cases) {
        // Each row is asked both ways round, because the answer must not depend on which identity
        // was recorded first.
        EXPECT_EQ(file.sameFile(c.other), c.same) << c.what;
        EXPECT_EQ(c.other.sameFile(file), c.same) << c.what;
    }
    // Where neither volume can be told, two file systems under one drive
    // letter may give two files one id, size and time (a copy that kept its
    // time): a file of one name is told by its final path too.
    FileIdentity untold = file;
    untold.volume = 0;
    // With a single link the file has no second hard-linked name, so a different final path speaks
    // for a different file.
    untold.links = 1;
    untold.path = LR"(\\?\Z:\mnt\a\shot.pfm)";
    const auto withUntold = [&untold](auto change) {
        FileIdentity other = untold;
        change(other);
        return other;
    };
    // The path decides only while both volumes are 0: "a" against "b" then parts two files that
    // agree in all else. In the last row one side knows its volume, and its empty path does not
    // count against it.
    const Case untoldCases[] = {
        {"the same final path", untold, true},
        {"another final path", withUntold([](FileIdentity& f) { f.path = LR"(\\?\Z:\mnt\b\shot.pfm)"; }), false},
        {"another final path, the volume told on one side",
         withUntold([](FileIdentity& f) { f.volume = 0x43000000, f.path.clear(); }), true},
    };
    for (const Case& c : untoldCases) {
        EXPECT_EQ(untold.sameFile(c.other), c.same) << c.what;
        EXPECT_EQ(c.other.sameFile(untold), c.same) << c.what;
    }
}
