// The image-format registry and its proxies against formats published by
// hand in this process's naming service, as the image-format plug-in would
// publish them: every entry the registry calls is a small fake that records
// what it was asked and answers as its factory object says.

#include "helioscribe/plugin/HostNamingServices.h"
#include "helioscribe/system/NamingService.h"
#include "helioscribe/testing/FormatErrorStandIn.h"
#include "hssdk/FormatError.h"
#include "hssdk/ImageFormatRegistry.h"
#include "hssdk/Progress.h"
#include "hssdk/ServiceBinding.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using helioscribe::system::NamingService;
using namespace hssdk;

namespace {

using helioscribe::testing::formatMessage;
using helioscribe::testing::hostFormatError;

// What one fake format answers.
struct FakeFactory {
    // Borrowed from a string the fixture keeps; the factory table returns it as the format's name.
    const char* name;
    // Borrowed from the test's local variables. The registry hands out these same pointers, so the
    // descriptions must live as long as its results are used.
    const FormatDescription* descriptions;
    bool writable = true;
    bool failCreate = false;
    // This flag and the next are what the pixel tables answer when asked whether they take a file.
    // They are separate from which tables are published, so a test can make the two disagree.
    bool lineBased = true;
    bool imageBased = false;
    int created = 0;
    int destroyed = 0;
    int canWriteCalls = 0;
    // Set on every create call, including one that then fails.
    FormatRecord* lastRecord = nullptr;
};

struct FakeFile {
    // Lets the file's entries reach the factory's flags, and lets the destroy entry count against
    // the right format.
    FakeFactory* factory;
    // Dies with the file, so a test has to read it while a proxy still holds the file.
    std::vector<std::string> calls;
};

FakeFile& fileOf(void* file) { return *static_cast<FakeFile*>(file); }

// Entries are matched by position: create a file, name, descriptions, and whether the format can
// write.
const ImageFileFactoryServices fakeFactoryTable = {
    [](void* factory, FormatRecord* record) -> void* {
        auto& f = *static_cast<FakeFactory*>(factory);
        f.lastRecord = record;
        if (f.failCreate) {
            // The text is set before null is returned; the caller turns it into the exception's
            // message.
            FormatError::setMessage("fake : no file today");
            return nullptr;
        }
        ++f.created;
        // Ownership passes to the caller, and the block is released only by the last entry of
        // fakeFileTable.
        return new FakeFile{&f, {}};
    },
    [](void* factory) { return static_cast<FakeFactory*>(factory)->name; },
    [](void* factory) { return static_cast<FakeFactory*>(factory)->descriptions; },
    [](void* factory, void* directory) -> int32_t {
        auto& f = *static_cast<FakeFactory*>(factory);
        // Counted so that a test can see how often the registry asks, not just what it does with
        // the answer.
        ++f.canWriteCalls;
        return f.writable ? 1 : 0;
    },
};

const ImageFileServices fakeFileTable = {
    [](void* file, const char* name, const char* mode) -> int32_t {
        fileOf(file).calls.push_back(std::string("open ") + name + " " + mode);
        // The name alone selects the failure, so one format can serve both the successful and the
        // failing open.
        if (std::string(name) == "missing") {
            FormatError::setMessage("fake : no such file");
            return 0;
        }
        return 1;
    },
    [](void* file) -> int32_t {
        fileOf(file).calls.push_back("close");
        // The first logged call decides, so closing fails only for a file whose first call opened
        // "unsaved" for writing. The list cannot be empty here, since "close" has just been added.
        if (fileOf(file).calls.front() == "open unsaved w") {
            FormatError::setMessage("fake : not saved");
            return 0;
        }
        return 1;
    },
    [](void*) -> int32_t { return 1; },
    [](void*) -> int32_t { return 1; },
    [](void*, const char*, void*) -> int32_t { return 1; },
    [](void*, const char*) -> void* { return nullptr; },
    [](void* file) {
        // Counted before the delete, because the pointer to the factory is stored in the file.
        ++fileOf(file).factory->destroyed;
        delete &fileOf(file);
    },
};

const LineBasedImageFileServices fakeLineTable = {
    [](void* file, void* progress, const ProgressCallbacks* callbacks) -> int32_t {
        fileOf(file).calls.push_back("read");
        // Reports through the callback table with the untouched progress pointer, so the 0.5
        // reaches the caller's object only if both were passed on correctly. A read through this
        // table therefore needs a real progress object.
        callbacks->setProgress(progress, 0.5f);
        return 1;
    },
    [](void* file, void*, const ProgressCallbacks*) -> int32_t {
        // Writing through this table fails every time, without looking at the progress pointer, so
        // a test may pass null.
        FormatError::setMessage("fake : disk full");
        return 0;
    },
    [](void* file, void* row, int32_t number) -> int32_t {
        // The row number is logged and also written into the row as ten times its value, so row 7
        // yields 70 and shows that both arguments arrived.
        fileOf(file).calls.push_back("readLine " + std::to_string(number));
        *static_cast<int*>(row) = number * 10;
        return 1;
    },
    [](void* file, const void* row, int32_t number) -> int32_t {
        fileOf(file).calls.push_back("writeLine " + std::to_string(number));
        return 1;
    },
    [](void* file) -> int32_t { return fileOf(file).factory->lineBased ? 1 : 0; },
};

// Reading logs a different text from the line table's, which tells a test which of the two tables
// was used.
const ImageBasedImageFileServices fakeImageTable = {
    [](void* file, void*, const ProgressCallbacks*) -> int32_t {
        fileOf(file).calls.push_back("read whole");
        return 1;
    },
    [](void*, void*, const ProgressCallbacks*) -> int32_t { return 1; },
    [](void* file) -> int32_t { return fileOf(file).factory->imageBased ? 1 : 0; },
};

const std::string prefix = "helioscribe::format::";

class RegistryTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The message is shared by all tests, so a text left by an earlier one must go.
        formatMessage.clear();
        // The error service is published and the naming table installed before bindServices runs,
        // so both are there when it binds.
        NamingService::instance()->add("hssdk::FormatError", const_cast<FormatErrorServices*>(&hostFormatError));
        namingServices = helioscribe::plugin::namingServicesTable();
        bindServices();
    }
    void TearDown() override {
        // The naming service belongs to the whole process: a name left behind would turn up in the
        // next test's scan. Only names that were really added are recorded, so only those are
        // removed.
        for (const std::string& name : published) NamingService::instance()->remove(name.c_str());
        NamingService::instance()->remove("hssdk::FormatError");
        // Binds again once the error service's name is gone, and while the naming table is still
        // installed.
        bindServices();
        namingServices = nullptr;
    }

    // Bits to be combined. The value all is 1 + 2 + 4 + 8 = 15 and leaves out imageTable; a format
    // with both pixel tables needs all | imageTable, which is 31.
    enum Parts { factoryTable = 1, factoryObject = 2, fileTable = 4, lineTable = 8, imageTable = 16, all = 15 };

    void publish(const std::string& name, const void* table, void* object = nullptr) {
        // A failed assertion leaves only this helper, not the test that called it, and the name is
        // then not recorded for removal.
        ASSERT_TRUE(NamingService::instance()->add(name.c_str(), const_cast<void*>(table), object)) << name;
        published.push_back(name);
    }

    // Publishes the format's names as the plug-in would, leaving out those
    // not in parts (a factory object alone is published with a null table,
    // which the naming service refuses, so it then goes without).
    FakeFactory& format(const std::string& key, const FormatDescription* descriptions, int parts = all) {
        // Held by pointer because the returned reference and the published object address must
        // survive growth of the vector.
        factories.push_back(std::make_unique<FakeFactory>());
        FakeFactory& f = *factories.back();
        // The string has its own heap object for the same reason: a short string stored directly
        // in the vector could move its characters when the vector grows.
        f.name = names.emplace_back(std::make_unique<std::string>(key))->c_str();
        f.descriptions = descriptions;
        // By default the file's answers match the tables being published; a test may change them
        // afterwards through the returned reference.
        f.imageBased = (parts & imageTable) != 0;
        f.lineBased = (parts & lineTable) != 0;
        if (parts & factoryTable)
            publish(prefix + "factory::" + key, &fakeFactoryTable, (parts & factoryObject) ? &f : nullptr);
        if (parts & fileTable) publish(prefix + "file::" + key, &fakeFileTable);
        if (parts & lineTable) publish(prefix + "linebasedfile::" + key, &fakeLineTable);
        if (parts & imageTable) publish(prefix + "imagebasedfile::" + key, &fakeImageTable);
        return f;
    }

    // Fixture members outlive TearDown, so the factories still exist while their names are being
    // removed.
    std::vector<std::unique_ptr<FakeFactory>> factories;
    std::vector<std::unique_ptr<std::string>> names;
    std::vector<std::string> published;
};

// Turns a missing record into text, so that hits and misses can be compared in one table of cases.
std::string nameOf(const FormatRecord* record) { return record ? record->getName() : "(none)"; }

// --- Discovery and lookup -------------------------------------------------------

TEST_F(RegistryTest, DiscoversPublishedFormatsAndMapsTheirExtensions) {
    // Declared before the description that links to it. It has no extension list, so btf can come
    // only from its single extension.
    const FormatDescription tiffMore{2, "BigTIFF", nullptr, "btf", nullptr};
    // The list and the single extension overlap once lower-cased: together they give just tif and
    // tiff.
    const FormatDescription tiff{1, "TIFF", "tif;TIFF", "Tif", &tiffMore};
    const FormatDescription exr{1, "OpenEXR", "exr;;", nullptr, nullptr};
    // The space before jpe belongs to the item, so this format is found under " jpe" and not under
    // "jpe".
    const FormatDescription rival{1, "Rival", "jpg;tif; jpe", nullptr, nullptr};
    const FormatDescription silent{1, "Silent", nullptr, nullptr, nullptr};
    const FormatDescription skipped{1, "Skipped", "skip", nullptr, nullptr};
    // Listed by name: "a-tiff" before "b-rival", so tif stays with TIFF.
    format("a-tiff", &tiff);
    format("b-rival", &rival);
    // Published with the image table alone; one pixel table is enough to be accepted.
    format("c-exr", &exr, factoryTable | factoryObject | fileTable | imageTable);
    format("d-silent", &silent);
    // The mask is 15 - 2 = 13: the factory table is published, but with a null object, and the
    // format is not accepted.
    format("e-nofactoryobject", &skipped, all & ~factoryObject);
    format("f-nofile", &skipped, all & ~fileTable);
    // The mask is 1 + 2 + 4 = 7, so neither pixel table exists and the skip extension stays
    // unknown.
    format("g-nopixels", &skipped, factoryTable | factoryObject | fileTable);
    // Accepted or not, it has nothing to add: no extension and no entry in the list of
    // descriptions.
    format("h-nodescriptions", nullptr);

    ImageFormatRegistry registry;
    EXPECT_EQ(registry.findByExtension("tif"), nullptr);
    registry.scan();

    struct Case {
        const char* extension;
        const char* format;
    };
    // A lookup ignores case and uses the text before the first semicolon: "tif;jpg" looks up tif,
    // while ";exr" looks up an empty item and finds nothing.
    const Case cases[] = {
        {"tif", "a-tiff"},     {"TIF", "a-tiff"},   {"Tiff", "a-tiff"},  {"tif;jpg", "a-tiff"},
        {"btf", "a-tiff"},     {"jpg", "b-rival"},  {" jpe", "b-rival"}, {"jpe", "(none)"},
        {"EXR", "c-exr"},      {"", "(none)"},      {";exr", "(none)"},  {"skip", "(none)"},
        {"exr;", "c-exr"},
    };
    for (const Case& c : cases) EXPECT_EQ(nameOf(registry.findByExtension(c.extension)), c.format) << c.extension;

    // Every description of every accepted format, in scan order; the
    // silent format's record is gone but its description stays listed.
    std::vector<std::string> described;
    // Linked descriptions are followed, which is why BigTIFF comes straight after TIFF, although
    // both belong to one format.
    for (const FormatDescription* d : registry.getDescriptions()) described.push_back(d->name);
    EXPECT_EQ(described, (std::vector<std::string>{"TIFF", "BigTIFF", "Rival", "OpenEXR", "Silent"}));

    // A record is what the plug-in will get back in createFile.
    FormatRecord* record = registry.findByExtension("exr");
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->factory, &fakeFactoryTable);
    EXPECT_EQ(record->file, &fakeFileTable);
    // No line table was published for this format. The record keeps null there and is still valid
    // because of its image table.
    EXPECT_EQ(record->lineBased, nullptr);
    EXPECT_EQ(record->imageBased, &fakeImageTable);
    EXPECT_EQ(record->getDescriptions(), &exr);
    EXPECT_TRUE(record->isValid());

    // A later scan adds new extensions but never takes one away.
    const FormatDescription late{1, "Late", "tif;late", nullptr, nullptr};
    // The digit sorts before the letters, so this format is scanned first and would win tif if a
    // scan started afresh.
    format("0-late", &late);
    registry.scan();
    EXPECT_EQ(nameOf(registry.findByExtension("tif")), "a-tiff");
    EXPECT_EQ(nameOf(registry.findByExtension("LATE")), "0-late");
    // Unlike the extension map, the list of descriptions is rebuilt by each scan: the new one
    // leads and there are 5 + 1 = 6, not the old five followed by six more.
    EXPECT_EQ(registry.getDescriptions().front()->name, std::string("Late"));
    EXPECT_EQ(registry.getDescriptions().size(), 6u);
}

TEST_F(RegistryTest, NothingPublishedOrNoHostGivesAnEmptyRegistry) {
    ImageFormatRegistry registry;
    registry.scan();
    EXPECT_EQ(registry.findByExtension("tif"), nullptr);
    // A null file name is a plain miss.
    EXPECT_EQ(registry.findByFileName(nullptr), nullptr);
    EXPECT_TRUE(registry.listWritableFormats(ImageDirectory(nullptr)).empty());

    const FormatDescription tiff{1, "TIFF", "tif", nullptr, nullptr};
    format("tiff", &tiff);
    // The format stays published in the naming service; only the table through which the registry
    // would look is taken away.
    namingServices = nullptr;
    registry.scan();
    EXPECT_EQ(registry.findByExtension("tif"), nullptr);
}

TEST_F(RegistryTest, SplitsExtensionListsIntoLowerCaseItems) {
    struct Case {
        const char* list;
        std::set<std::string> items;
    };
    // Empty items vanish and duplicates merge after lower-casing, but spaces are kept. Only ASCII
    // letters are lowered: the two bytes after the A come out unchanged.
    const Case cases[] = {
        {nullptr, {}},
        {"", {}},
        {"exr;;", {"exr"}},
        {";;;", {}},
        {"TIF;tif;Tiff", {"tif", "tiff"}},
        {"jpg; jpeg ", {"jpg", " jpeg "}},
        {"A\xC3\x84", {"a\xC3\x84"}},
    };
    for (const Case& c : cases) {
        // An item already in the set shows that the call adds to it and does not replace it.
        std::set<std::string> items{"kept"};
        ImageFormatRegistry::addExtensions(items, c.list);
        std::set<std::string> expected = c.items;
        expected.insert("kept");
        // Streaming a null character pointer is not allowed, so a null list gets a printable
        // substitute.
        EXPECT_EQ(items, expected) << (c.list ? c.list : "(null)");
    }
}

TEST_F(RegistryTest, ListsEachWritableDescriptionOnceInExtensionOrder) {
    // Shares its name with the png format's description, though they are separate objects, so the
    // result shows that duplicates are recognised by name.
    const FormatDescription jpeg2{1, "Shared", "jpe", nullptr, nullptr};
    const FormatDescription jpeg{1, "JPEG", "jpg;jpeg", nullptr, &jpeg2};
    const FormatDescription png{1, "Shared", "png", nullptr, nullptr};
    const FormatDescription raw{1, "Raw", "arw", nullptr, nullptr};
    format("jpeg", &jpeg);
    format("png", &png);
    FakeFactory& camera = format("raw", &raw);
    // Changed before the list is requested; the table reads the flag at the time of the call.
    camera.writable = false;

    ImageFormatRegistry registry;
    registry.scan();
    ImageDirectory none(nullptr);
    // Keys in order: arw (not writable), jpe, jpeg, jpg, png.
    std::vector<std::string> listed;
    for (const FormatDescription* d : registry.listWritableFormats(none)) listed.push_back(d->name);
    // The key jpe leads to the jpeg format, whose whole chain is listed from its head: JPEG, then
    // Shared. The keys jpeg and jpg add nothing new, and png's Shared is already there.
    EXPECT_EQ(listed, (std::vector<std::string>{"JPEG", "Shared"}));
    EXPECT_EQ(camera.canWriteCalls, 1);
}

// --- Files and proxies ------------------------------------------------------------

TEST_F(RegistryTest, ProxiesForwardToTheFormatAndDestroyTheirFile) {
    const FormatDescription lines{1, "Lines", "lin", nullptr, nullptr};
    const FormatDescription whole{1, "Whole", "img", nullptr, nullptr};
    FakeFactory& lineFormat = format("lines", &lines);
    // Both pixel tables are published and the file then declines the line table, so the choice of
    // proxy has to come from asking the file.
    FakeFactory& wholeFormat = format("whole", &whole, all | imageTable);
    wholeFormat.lineBased = false;

    ImageFormatRegistry registry;
    registry.scan();
    {
        SharedRef<ImageFileProxy> proxy = createImageFileProxy(registry.findByExtension("lin"));
        // The factory receives the registry's own record, not a copy.
        EXPECT_EQ(lineFormat.lastRecord, registry.findByExtension("lin"));
        EXPECT_EQ(proxy.useCount(), 1);
        ASSERT_TRUE(dynamic_cast<LineBasedImageFileProxy*>(proxy.get()));
        // Valid only while a reference to the proxy remains; the log is checked before the last
        // one goes.
        FakeFile& file = fileOf(proxy->file);

        struct Recorder : Progress {
            void begin() override {}
            void end() override {}
            void cancel() override {}
            void setText(const char*) override {}
            const char* getText() override { return ""; }
            float getProgress() override { return value; }
            void setProgress(float f) override { value = f; }
            void addProgress(float f) override { value += f; }
            bool isCancelled() override { return false; }
            bool isCancelable() override { return false; }
            float value = 0;
        } progress;

        proxy->open("x.lin", "r");
        proxy->read(&progress);
        // The value travelled from the fake's read entry through the callback table into this
        // object.
        EXPECT_EQ(progress.value, 0.5f);
        int row = 0;
        proxy->readLines(&row, 7);
        EXPECT_EQ(row, 70);
        proxy->writeLines(&row, 3);
        // The fake answers with a null directory, which comes back as an object with a null
        // handle. That entry logs nothing, so the list below does not mention it.
        EXPECT_EQ(proxy->getDirectory("image").handle, nullptr);
        proxy->close();
        EXPECT_EQ(file.calls,
                  (std::vector<std::string>{"open x.lin r", "read", "readLine 7", "writeLine 3", "close"}));

        // Failures carry the plug-in's text.
        try {
            proxy->open("missing", "r");
            FAIL() << "no exception";
        } catch (const IoException& e) {
            // A failed open arrives as IoException, whereas the failures of write, close and
            // creation in these tests are caught as ImageIoException.
            EXPECT_STREQ(e.what(), "fake : no such file");
        }
        EXPECT_THROW(proxy->write(nullptr), ImageIoException);
        EXPECT_EQ(formatMessage, "fake : disk full");

        // The copy shares the proxy, so resetting the first reference leaves the file alive; it is
        // destroyed when the copy leaves the block.
        SharedRef<ImageFileProxy> copy = proxy;
        EXPECT_EQ(proxy.useCount(), 2);
        proxy.reset();
        EXPECT_EQ(lineFormat.destroyed, 0);
    }
    EXPECT_EQ(lineFormat.created, 1);
    EXPECT_EQ(lineFormat.destroyed, 1);

    // A close that could not complete a write fails with the format's text.
    {
        SharedRef<ImageFileProxy> proxy = createImageFileProxy(registry.findByExtension("lin"));
        proxy->open("unsaved", "w");
        try {
            proxy->close();
            ADD_FAILURE() << "no exception";
        } catch (const ImageIoException& e) {
            EXPECT_STREQ(e.what(), "fake : not saved");
        }
    }
    // The total is now 2: a close that threw does not keep the file from being destroyed with its
    // proxy.
    EXPECT_EQ(lineFormat.destroyed, 2);

    {
        SharedRef<ImageFileProxy> proxy = createImageFileProxy(registry.findByExtension("img"));
        ASSERT_TRUE(dynamic_cast<ImageBasedImageFileProxy*>(proxy.get()));
        proxy->read(nullptr);
        int row = 0;
        // Row access is refused without reaching the file: the log checked next holds only the
        // whole-image read.
        EXPECT_THROW(proxy->readLines(&row, 0), ImageIoException);
        EXPECT_EQ(fileOf(proxy->file).calls, std::vector<std::string>{"read whole"});
    }
    EXPECT_EQ(wholeFormat.destroyed, 1);

    // A proxy without a file object destroys nothing.
    delete new LineBasedImageFileProxy(&fakeFileTable, nullptr, &fakeLineTable);
}

TEST_F(RegistryTest, FailedFilesReportTheirReasonAndLeakNothing) {
    const FormatDescription d{1, "Fake", "fak", nullptr, nullptr};
    FakeFactory& f = format("fake", &d);
    ImageFormatRegistry registry;
    registry.scan();
    FormatRecord* record = registry.findByExtension("fak");
    ASSERT_NE(record, nullptr);

    // Returns the exception's text, or a fixed phrase if creation succeeds, in which case the
    // temporary proxy is dropped at once.
    auto failure = [&](FormatRecord* r) -> std::string {
        try {
            createImageFileProxy(r);
        } catch (const ImageIoException& e) {
            return e.what();
        }
        return "no exception";
    };

    // The fake gives up before it counts a file, so the created count of 1 checked further down
    // belongs to the next attempt alone.
    f.failCreate = true;
    EXPECT_EQ(failure(record), "fake : no file today");
    f.failCreate = false;

    // Neither pixel table takes the file: it is destroyed, not leaked.
    f.lineBased = false;
    // The line table is published but its file says no, and there is no image table to try
    // instead.
    EXPECT_EQ(failure(record), "unknown image file type");
    EXPECT_EQ(f.created, 1);
    EXPECT_EQ(f.destroyed, 1);

    // Works on a copy, so the registry's own record keeps its pointers.
    FormatRecord broken = *record;
    broken.factoryObject = nullptr;
    EXPECT_EQ(failure(&broken), "invalid factory");
    broken = *record;
    // This format has no image table, so without the line table no pixel table remains and the
    // record is no longer valid.
    broken.lineBased = nullptr;
    EXPECT_FALSE(broken.isValid());
    EXPECT_THROW(broken.createFile(), ImageIoException);
    // With no table to ask, name and descriptions are null; there is no call through the missing
    // pointer.
    broken.factory = nullptr;
    EXPECT_EQ(broken.getName(), nullptr);
    EXPECT_EQ(broken.getDescriptions(), nullptr);
    // Still the single file from before: neither broken record got as far as creating one.
    EXPECT_EQ(f.created, 1);
}

// --- Shared references and progress -----------------------------------------------

TEST(SharedRefTest, OwningAndBorrowingReferencesCountAsTheirBlockSays) {
    struct Counted {
        explicit Counted(int& deaths) : deaths(deaths) {}
        ~Counted() { ++deaths; }
        // A reference to the test's counter, so deaths can still be read after the object is gone.
        int& deaths;
    };
    int deaths = 0;
    {
        SharedRef<Counted> owner(new Counted(deaths));
        SharedRef<Counted> second = owner;
        SharedRef<Counted> third;
        third = second;
        EXPECT_EQ(owner.useCount(), 3);
        // The target already shares the object: its old reference is dropped and the source's is
        // taken over, so 3 becomes 2 and the source ends up empty.
        third = std::move(second);
        EXPECT_EQ(owner.useCount(), 2);
        EXPECT_EQ(second.get(), nullptr);
    }
    EXPECT_EQ(deaths, 1);

    Counted local(deaths);
    {
        // The false marks the object as borrowed: references are counted, but the last one does
        // not delete it. An owning reference here would delete a stack object.
        SharedRef<Counted> borrowed(&local, false);
        SharedRef<Counted> copy = borrowed;
        EXPECT_EQ(copy.useCount(), 2);
    }
    // Still 1 from the first block; the local object is destroyed only at the end of the test,
    // after this check.
    EXPECT_EQ(deaths, 1);
    EXPECT_EQ(SharedRef<Counted>(nullptr).useCount(), 0);
}

TEST(ProgressCallbacksTest, ForwardEveryEntryToTheObject) {
    struct Recorder : Progress {
        explicit Recorder(std::vector<std::string>& log) : log(log) {}
        // Logging from the destructor shows that deletion through the base pointer reaches the
        // derived class.
        ~Recorder() override { log.push_back("deleted"); }
        void begin() override { log.push_back("begin"); }
        void end() override { log.push_back("end"); }
        void cancel() override { log.push_back("cancel"); }
        void setText(const char* t) override { log.push_back(std::string("text ") + t); }
        const char* getText() override { return "working"; }
        float getProgress() override { return value; }
        void setProgress(float f) override { value = f; }
        void addProgress(float f) override { value += f; }
        bool isCancelled() override { return true; }
        bool isCancelable() override { return false; }
        std::vector<std::string>& log;
        float value = 0;
    };
    std::vector<std::string> log;
    // Held by a raw pointer because the destroy entry takes over its deletion; no other code here
    // frees it.
    Progress* progress = new Recorder(log);
    const ProgressCallbacks& c = progressCallbacks;
    c.begin(progress);
    c.setText(progress, "load");
    c.setProgress(progress, 0.25f);
    c.addProgress(progress, 0.5f);
    EXPECT_EQ(c.getProgress(progress), 0.75f);
    EXPECT_STREQ(c.getText(progress), "working");
    // The bool answers come across the table as the integers 1 and 0.
    EXPECT_EQ(c.isCancelled(progress), 1);
    EXPECT_EQ(c.isCancelable(progress), 0);
    c.cancel(progress);
    c.end(progress);
    // Destroying null is accepted and leaves no trace: the log has a single "deleted".
    c.destroy(nullptr);
    c.destroy(progress);
    // The entries that set, add or read progress write nothing to the log; they are checked by
    // value above.
    EXPECT_EQ(log, (std::vector<std::string>{"begin", "text load", "cancel", "end", "deleted"}));
}

} // namespace
