// The core plug-in loaded as the programs load it: this test executable is
// the program, built into a folder that holds copies of hsimageio.dll and
// hscore.dll, and the bootstrap finds both there by pattern through the real
// registry. Everything the core publishes is then used only through the
// program's SDK copy, as another deliverable would.

#include "helioscribe/plugin/ProgramBootstrap.h"
#include "helioscribe/system/CountedRef.h"
#include "helioscribe/system/Environment.h"
#include "helioscribe/system/Exceptions.h"
#include "helioscribe/system/NamingService.h"
#include "helioscribe/system/ThreadServices.h"
#include "helioscribe/testing/TempFolder.h"
#include "hssdk/ActionQueue.h"
#include "hssdk/Allocator.h"
#include "hssdk/App.h"
#include "hssdk/Exceptions.h"
#include "hssdk/File.h"
#include "hssdk/FormatError.h"
#include "hssdk/Curve.h"
#include "hssdk/DisplayBufferUtil.h"
#include "hssdk/Image.h"
#include "hssdk/ImageDirectory.h"
#include "hssdk/ImageDocState.h"
#include "hssdk/ImageSaveOptions.h"
#include "hssdk/ImageUtil.h"
#include "hssdk/ImageWarping.h"
#include "hssdk/MemoryFileHelper.h"
#include "hssdk/Properties.h"
#include "hssdk/ServiceBinding.h"
#include "hssdk/ServiceNames.h"
#include "hssdk/Threads.h"

#include <windows.h>
#include <tlhelp32.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

using helioscribe::plugin::loadProgramPlugIns;
using helioscribe::plugin::PlugInException;
using helioscribe::plugin::Registry;
using helioscribe::testing::TempFolder;

namespace {

// The tables hscore publishes in this build.
const char* const coreNames[] = {
    "hssdk::ActionPipeline", "hssdk::ActionQueue",    "hssdk::Allocator",        "hssdk::App",
    "hssdk::Batch",          "hssdk::ConditionVariable", "hssdk::Curve",            "hssdk::DiscreteCurve",
    "hssdk::DisplayBufferUtil", "hssdk::File",
    "hssdk::FormatError",
    "hssdk::Image",          "hssdk::ImageBuffer",    "hssdk::ImageDocState",    "hssdk::ImageLayer",
    "hssdk::ImageLoadAction", "hssdk::ImageSaveAction", "hssdk::ImageUtil", "hssdk::ImageWarping",
    "hssdk::MemoryFileHelper", "hssdk::Mutex",        "hssdk::PolynomialCurve",  "hssdk::Properties",
    "hssdk::StringHelper",
    "hssdk::ThreadBase",
};

std::vector<std::string> hostNames() {
    std::vector<std::string> names;
    hssdk::listServiceNames(nullptr, names);
    return names;
}

bool contains(const std::vector<std::string>& names, const std::string& name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

// Threads of this process at idle priority: the global pool's workers.
int idleThreads() {
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return -1;
    int count = 0;
    THREADENTRY32 entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry)) {
        if (entry.th32OwnerProcessID != GetCurrentProcessId()) continue;
        HANDLE thread = OpenThread(THREAD_QUERY_INFORMATION, FALSE, entry.th32ThreadID);
        if (!thread) continue;
        DWORD exitCode = 0;
        if (GetThreadPriority(thread) == THREAD_PRIORITY_IDLE && GetExitCodeThread(thread, &exitCode) &&
            exitCode == STILL_ACTIVE)
            ++count;
        CloseHandle(thread);
    }
    CloseHandle(snapshot);
    return count;
}

std::string fileNameOf(const std::string& path) {
    size_t at = path.find_last_of("/\\");
    return at == std::string::npos ? path : path.substr(at + 1);
}

class BootstrapTest : public ::testing::Test {
protected:
    void TearDown() override {
        registry.unloadAll();
        // The unloaded DLLs' tables are gone; leave the program unbound.
        hssdk::bindServices();
        hssdk::bindThreadServices();
        hssdk::namingServices = nullptr;
    }

    void bootstrap() {
        loadProgramPlugIns("hsimageio*", "1.0", registry, nullptr, nullptr);
        loadProgramPlugIns("hscore*", "1.0", registry, nullptr, nullptr);
    }

    Registry registry;
};

TEST_F(BootstrapTest, LoadsImageIoThenCorePublishesAndWithdrawsEverything) {
    loadProgramPlugIns("hsimageio*", "1.0", registry, nullptr, nullptr);
    const std::vector<std::string> imageIoNames = hostNames();
    // The program is bound, but nobody publishes the core's tables yet, so
    // hsimageio cannot hand out a block.
    ASSERT_NE(hssdk::imageSaveOptionsServices, nullptr);
    EXPECT_EQ(hssdk::propertiesServices, nullptr);
    EXPECT_EQ(hssdk::allocatorServices, nullptr);
    {
        hssdk::ImageSaveOptions options;
        std::vector<std::string> names;
        EXPECT_THROW(options.getNames(names), hssdk::ImageIoException);
    }

    loadProgramPlugIns("hscore*", "1.0", registry, nullptr, nullptr);

    std::vector<std::shared_ptr<helioscribe::plugin::PlugInModule>> records;
    for (const auto& [table, record] : registry.records()) records.push_back(record);
    ASSERT_EQ(records.size(), 2u);
    std::sort(records.begin(), records.end(), [](auto& a, auto& b) { return a->sequence < b->sequence; });
    EXPECT_EQ(fileNameOf(records[0]->module.path()), "hsimageio.dll");
    EXPECT_EQ(fileNameOf(records[1]->module.path()), "hscore.dll");
    EXPECT_EQ(records[1]->initialised.size(), 1u);

    for (const char* name : coreNames) EXPECT_NE(hssdk::lookupServices(name), nullptr) << name;
    EXPECT_EQ(hssdk::propertiesServices, hssdk::lookupServices("hssdk::Properties"));
    EXPECT_EQ(hssdk::appServices, hssdk::lookupServices("hssdk::App"));
    EXPECT_EQ(hssdk::fileServices, hssdk::lookupServices("hssdk::File"));
    EXPECT_EQ(hssdk::allocatorServices, hssdk::lookupServices("hssdk::Allocator"));
    EXPECT_EQ(hssdk::lookupServices("hssdk::SystemProperties"), hssdk::propertiesServices);
    EXPECT_EQ(hssdk::lookupServices("hssdk::UserProperties"), hssdk::propertiesServices);
    ASSERT_NE(hssdk::lookupServiceObject("hssdk::SystemProperties"), nullptr);
    ASSERT_NE(hssdk::lookupServiceObject("hssdk::UserProperties"), nullptr);

    // updateServices let hsimageio see the core's allocator: the same call
    // now succeeds, and its block goes back to the core's heap.
    {
        hssdk::ImageSaveOptions options;
        std::vector<std::string> names;
        EXPECT_NO_THROW(options.getNames(names));
        EXPECT_TRUE(names.empty());
    }

    const hssdk::Properties system = hssdk::App::getSystemProperties();
    EXPECT_EQ(system.handle, hssdk::lookupServiceObject("hssdk::SystemProperties"));
    const int cpuCount = system.getInt("cpu.count");
    EXPECT_GE(cpuCount, 1);
    EXPECT_TRUE(system.contains("user.config"));
    EXPECT_EQ(hssdk::App::getUserProperties().handle, hssdk::lookupServiceObject("hssdk::UserProperties"));
    // The global pool's workers exist exactly when there is more than one processor.
    EXPECT_EQ(idleThreads(), cpuCount > 1 ? cpuCount : 0);

    ASSERT_TRUE(registry.unload("hscore.dll"));
    // hsimageio is still loaded; only the core's names have gone.
    EXPECT_EQ(hostNames(), imageIoNames);
    EXPECT_EQ(hssdk::lookupServiceObject("hssdk::SystemProperties"), nullptr);
    EXPECT_EQ(hssdk::lookupServiceObject("hssdk::UserProperties"), nullptr);
    EXPECT_EQ(idleThreads(), 0);
    // Binding again clears what is no longer registered and keeps the rest.
    hssdk::bindServices();
    EXPECT_EQ(hssdk::propertiesServices, nullptr);
    EXPECT_EQ(hssdk::fileServices, nullptr);
    EXPECT_NE(hssdk::imageSaveOptionsServices, nullptr);
}

TEST_F(BootstrapTest, ClientsWorkThroughTheCoresTables) {
    bootstrap();

    // Counted references: copies share one store, the last client frees it.
    hssdk::Properties store;
    ASSERT_NE(store.handle, nullptr);
    auto count = [&] { return helioscribe::system::countedHandleCount(
                           static_cast<helioscribe::system::CountedRefBlock*>(store.handle)); };
    EXPECT_EQ(count(), 1);
    {
        hssdk::Properties copy(store);
        hssdk::Properties other;
        other = copy;
        other = other;
        EXPECT_EQ(count(), 3);
        other.setString("a.b", "value");
        other.setInt("a.n", 42);
    }
    EXPECT_EQ(count(), 1);
    EXPECT_STREQ(store.getString("a.b"), "value");
    EXPECT_EQ(store.getInt("a.n"), 42);
    EXPECT_EQ(store.getString("missing"), nullptr);
    {
        hssdk::Properties fromHandle(store.handle);
        EXPECT_EQ(count(), 2);
    }
    EXPECT_EQ(count(), 1);

    TempFolder folder;
    EXPECT_TRUE(store.save(folder.file("p.conf").c_str()));
    hssdk::Properties loaded;
    EXPECT_TRUE(loaded.load(folder.file("p.conf").c_str()));
    EXPECT_EQ(loaded.getInt("a.n"), 42);
    EXPECT_TRUE(loaded.load(folder.file("none.conf").c_str()));
    EXPECT_FALSE(store.save(folder.file("no/such/folder/p.conf").c_str()));

    EXPECT_EQ(hssdk::App::loadString(1), "");
    SetLastError(ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(std::string(hssdk::App::lastErrorText()), helioscribe::system::errorText(ERROR_FILE_NOT_FOUND));

    // File: values, listing, and failures as IoException with the system's text.
    EXPECT_EQ(hssdk::File::getExtension("folder/name"), "");
    EXPECT_EQ(hssdk::File::getFileName("folder/"), "");
    EXPECT_EQ(hssdk::File::getExtension("a/b.tar.gz"), "gz");
    EXPECT_EQ(hssdk::File::getSeparator(), '\\');
    EXPECT_EQ(hssdk::File::join("a", "b"), "a\\b");
    folder.write("one.txt", "1");
    folder.write("two.txt", "2");
    EXPECT_TRUE(hssdk::File::exists(folder.file("one.txt")));
    EXPECT_EQ(hssdk::File::getType(folder.path()), hssdk::File::directory);
    EXPECT_EQ(hssdk::File::getType(folder.file("missing")), hssdk::File::none);
    std::vector<std::string> listed = hssdk::File::list(folder.path() + "/*.txt");
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(listed, (std::vector<std::string>{folder.file("one.txt"), folder.file("two.txt")}));
    EXPECT_TRUE(hssdk::File::list(folder.path() + "/*.none").empty());
    EXPECT_NO_THROW(hssdk::File::remove(folder.file("missing.txt")));
    EXPECT_NO_THROW(hssdk::File::createDirectory(folder.file("sub")));
    EXPECT_STREQ(hssdk::File::getLastError(), "");
    try {
        hssdk::File::createDirectory(folder.file("sub"));
        ADD_FAILURE() << "creating an existing directory succeeded";
    } catch (const hssdk::IoException& e) {
        EXPECT_EQ(std::string(e.what()), helioscribe::system::errorText(ERROR_ALREADY_EXISTS));
    }
    EXPECT_FALSE(hssdk::File::getTempPath().empty());
    EXPECT_EQ(hssdk::File::getModuleFileName(), helioscribe::testing::executableDirectory() + "\\" +
                                                   fileNameOf(hssdk::File::getModuleFileName()));
}

// Warping runs in the core behind its table, on the core's own workers.
TEST_F(BootstrapTest, MirroringCrossesTheBoundary) {
    bootstrap();
    ASSERT_NE(hssdk::imageWarpingServices, nullptr);
    ASSERT_EQ(hssdk::imageWarpingServices, hssdk::lookupServices("hssdk::ImageWarping"));
    uint8_t pixels[6] = {1, 2, 3, 4, 5, 6};
    hssdk::ImageBuffer source(3, 2, 1, 8, 1, 1, "source", pixels, 0);
    hssdk::ImageBuffer flipped(3, 2, 1, 8, 1, 1, "flipped", nullptr, 0);
    ASSERT_TRUE(hssdk::ImageWarping::mirror(source, flipped, 0, nullptr));
    uint8_t out[6] = {};
    ASSERT_TRUE(hssdk::imageBufferServices->read(flipped.handle, 0, 0, 3, 2, out, 0));
    EXPECT_EQ(std::vector<uint8_t>(out, out + 6), (std::vector<uint8_t>{3, 2, 1, 6, 5, 4}));
}

// A curve made by the core's curve table is filled by its ImageUtil table:
// both sides agree on what a discrete curve is.
TEST_F(BootstrapTest, TransferCurvesCrossTheBoundary) {
    bootstrap();
    ASSERT_EQ(hssdk::imageUtilServices, hssdk::lookupServices("hssdk::ImageUtil"));
    hssdk::Curve curve(hssdk::discreteCurveServices->create());
    hssdk::ImageUtil::makeGammaCurves({curve}, 2.0, 5);
    ASSERT_EQ(hssdk::discreteCurveServices->getSize(curve.handle), 5u);
    EXPECT_EQ(hssdk::discreteCurveServices->getValue(curve.handle, 1), 0.5);
}

TEST_F(BootstrapTest, ImagesOfLayersOfBuffersCrossTheBoundary) {
    bootstrap();
    ASSERT_EQ(hssdk::imageServices, hssdk::lookupServices("hssdk::Image"));
    ASSERT_EQ(hssdk::imageLayerServices, hssdk::lookupServices("hssdk::ImageLayer"));

    // The core's entries reach layers and buffers through its own SDK copy,
    // which its init bound: names and references work across the boundary.
    hssdk::Image image;
    hssdk::ImageBuffer pixels(8, 8, 3, 8, 1, 2, "pixels", nullptr, 0);
    {
        hssdk::ImageLayer layer("base");
        ASSERT_TRUE(layer.addBuffer(pixels));
        ASSERT_TRUE(image.addLayer(layer));
        EXPECT_FALSE(image.addLayer(hssdk::ImageLayer("base")));
    }
    EXPECT_EQ(image.findLayer("base").findBuffer("pixels").handle, pixels.handle);
    auto count = [](void* handle) {
        return helioscribe::system::countedHandleCount(static_cast<helioscribe::system::CountedRefBlock*>(handle));
    };
    EXPECT_EQ(count(pixels.handle), 2);
    image = hssdk::Image();
    EXPECT_EQ(count(pixels.handle), 1);

    // A state made in the core holds an image of the core and directories
    // of the image-format plug-in, and gives each back to its own table.
    ASSERT_EQ(hssdk::imageDocStateServices, hssdk::lookupServices("hssdk::ImageDocState"));
    const hssdk::ImageDocStateServices& states = *hssdk::imageDocStateServices;
    hssdk::ImageDirectory exif;
    {
        hssdk::ImageDocState state;
        ASSERT_NE(states.getImage(state.handle), nullptr);
        hssdk::ImageDirectory directory(states.getDirectory(state.handle));
        ASSERT_NE(directory.handle, nullptr);
        directory.addEntry(305, hssdk::entryAscii, 1, "helioscribe");
        EXPECT_EQ(directory.getCount(), 1u);
        states.setExif(state.handle, exif.handle);
        states.setDisplayBuffer(state.handle, pixels.handle);
        EXPECT_EQ(count(pixels.handle), 2);
    }
    EXPECT_EQ(count(pixels.handle), 1);
    EXPECT_EQ(exif.getCount(), 0u);
}

// The members the editor uses beside the plug-ins': display buffers made by
// the core, clients made where a table is missing, assignment to oneself.
TEST_F(BootstrapTest, EditorDataClientsWorkThroughTheCoresTables) {
    bootstrap();
    auto count = [](void* handle) {
        return helioscribe::system::countedHandleCount(static_cast<helioscribe::system::CountedRefBlock*>(handle));
    };
    {
        hssdk::ImageBuffer display = hssdk::DisplayBufferUtil::create(5, 3);
        ASSERT_NE(display.handle, nullptr);
        EXPECT_EQ(count(display.handle), 1);
        const hssdk::ImageBufferServices& buffers = *hssdk::imageBufferServices;
        EXPECT_EQ(buffers.getWidth(display.handle), 5);
        EXPECT_EQ(buffers.getChannels(display.handle), 4u);
        EXPECT_EQ(buffers.getBitsPerSample(display.handle), 8u);
        EXPECT_TRUE(hssdk::displayBufferUtilServices->isDisplayBuffer(display.handle));
    }
    EXPECT_EQ(hssdk::DisplayBufferUtil::create(-1, 3).handle, nullptr);

    hssdk::ImageDirectory directory;
    ASSERT_NE(directory.handle, nullptr);
    hssdk::ImageDirectory& same = directory;
    directory = same;
    EXPECT_EQ(count(directory.handle), 1);

    // Without the image-format plug-in's or the core's tables these clients
    // are empty instead of failing.
    const hssdk::ImageDirectoryServices* directories = hssdk::imageDirectoryServices;
    const hssdk::ImageSaveOptionsServices* options = hssdk::imageSaveOptionsServices;
    const hssdk::ImageServices* images = hssdk::imageServices;
    hssdk::imageDirectoryServices = nullptr;
    hssdk::imageSaveOptionsServices = nullptr;
    hssdk::imageServices = nullptr;
    EXPECT_EQ(hssdk::ImageDirectory().handle, nullptr);
    EXPECT_EQ(hssdk::ImageSaveOptions().handle, nullptr);
    EXPECT_EQ(hssdk::Image().handle, nullptr);
    hssdk::imageDirectoryServices = directories;
    hssdk::imageSaveOptionsServices = options;
    hssdk::imageServices = images;
}

// Scratch names beside a base: n counts from 1 past existing files; with
// create the file exists afterwards, without it nothing is reserved.
TEST_F(BootstrapTest, MemoryFileHelperNamesFreshFiles) {
    bootstrap();
    EXPECT_THROW(hssdk::MemoryFileHelper::createTempFile("x", false), hssdk::ServiceException);
    hssdk::bindThreadServices();
    TempFolder folder;
    const std::string base = folder.file("b_action");
    const std::string first = hssdk::MemoryFileHelper::createTempFile(base.c_str(), true);
    EXPECT_EQ(first, folder.file("~~helio~b_action~1"));
    EXPECT_TRUE(hssdk::File::exists(first));
    const std::string second = hssdk::MemoryFileHelper::createTempFile(base.c_str(), false);
    EXPECT_EQ(second, folder.file("~~helio~b_action~2"));
    EXPECT_EQ(hssdk::MemoryFileHelper::createTempFile(base.c_str(), false), second);
    EXPECT_FALSE(hssdk::File::exists(second));
    hssdk::File::remove(first);
    EXPECT_EQ(hssdk::MemoryFileHelper::createTempFile(base.c_str(), false), first);

    // A folder that does not exist yields no file, and the client says so
    // with an empty name.
    EXPECT_EQ(hssdk::MemoryFileHelper::createTempFile(folder.file("none\\b").c_str(), true), "");
}

TEST_F(BootstrapTest, HostKeepsItsOwnAppButNotItsFormatError) {
    // What the editor does before loading the core: its own App table stays,
    // its own FormatError gives way to the core's.
    static const hssdk::AppServices hostApp = {};
    static void* const hostFormatError[2] = {};
    auto* naming = helioscribe::system::NamingService::instance();
    ASSERT_TRUE(naming->add("hssdk::App", const_cast<hssdk::AppServices*>(&hostApp)));
    ASSERT_TRUE(naming->add("hssdk::FormatError", const_cast<void**>(hostFormatError)));

    bootstrap();
    EXPECT_EQ(hssdk::lookupServices("hssdk::App"), &hostApp);
    EXPECT_EQ(hssdk::appServices, &hostApp);
    EXPECT_NE(hssdk::lookupServices("hssdk::FormatError"), hostFormatError);
    EXPECT_NE(hssdk::lookupServices("hssdk::FormatError"), nullptr);

    registry.unloadAll();
    // The core's exit withdraws every name it publishes, the host's App too.
    EXPECT_EQ(hssdk::lookupServices("hssdk::App"), nullptr);
    naming->remove("hssdk::FormatError");
}

// Its own process (see the build file): the host marks an object whose init
// failed as never to be used again, so no later test could bind the core.
using CoreInitFailureTest = BootstrapTest;

TEST_F(CoreInitFailureTest, LeavesNothingOfTheCorePublished) {
    // A name the host holds without a table keeps the core from binding its
    // property service, so the core's init fails half-way.
    auto* naming = helioscribe::system::NamingService::instance();
    ASSERT_TRUE(naming->add("hssdk::Properties", nullptr));
    loadProgramPlugIns("hsimageio*", "1.0", registry, nullptr, nullptr);
    std::vector<std::string> expected = hostNames();
    expected.erase(std::find(expected.begin(), expected.end(), "hssdk::Properties"));

    try {
        loadProgramPlugIns("hscore*", "1.0", registry, nullptr, nullptr);
    } catch (const PlugInException&) {
    }
    EXPECT_EQ(hostNames(), expected);
    EXPECT_EQ(hssdk::lookupServiceObject("hssdk::SystemProperties"), nullptr);
    EXPECT_EQ(idleThreads(), 0);
    naming->remove("hssdk::Properties");
}

// A program starts without "helio.sse2.support": the core finds the
// processor's features at init, and the converters it stores must follow
// them (every x64 processor has SSE2).
TEST_F(BootstrapTest, TheCoreStoresTheSse2ConvertersOfTheProcessorItFinds) {
    ASSERT_EQ(helioscribe::system::putEnvironment("helio.sse2.support="), 0);
    bootstrap();
    EXPECT_EQ(helioscribe::system::getEnvironment("helio.sse2.support"), "1");
    using Query = int32_t (*)();
    const auto isSse2 = reinterpret_cast<Query>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"hscore.dll"), "displayConverterIsSse2")));
    ASSERT_NE(isSse2, nullptr);
    EXPECT_EQ(isSse2(), 1);
}

// "-nosse" turns the SSE paths off before the core starts: the core keeps
// them off and stores the plain converters.
TEST_F(BootstrapTest, SseTurnedOffBeforeTheStartStaysOff) {
    ASSERT_EQ(helioscribe::system::putEnvironment("helio.sse.support=0"), 0);
    ASSERT_EQ(helioscribe::system::putEnvironment("helio.sse2.support=0"), 0);
    bootstrap();
    EXPECT_EQ(helioscribe::system::getEnvironment("helio.sse.support"), "0");
    EXPECT_EQ(helioscribe::system::getEnvironment("helio.sse2.support"), "0");
    using Query = int32_t (*)();
    const auto isSse2 = reinterpret_cast<Query>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"hscore.dll"), "displayConverterIsSse2")));
    ASSERT_NE(isSse2, nullptr);
    EXPECT_EQ(isSse2(), 0);
    helioscribe::system::putEnvironment("helio.sse.support=");
    helioscribe::system::putEnvironment("helio.sse2.support=");
}

TEST_F(BootstrapTest, ServiceNamesAreListedByPrefix) {
    bootstrap();
    std::vector<std::string> names;
    hssdk::listServiceSuffixes("hssdk::Image", names);
    EXPECT_TRUE(contains(names, "SaveOptions"));
    EXPECT_TRUE(contains(names, "Directory"));
    const size_t once = names.size();
    hssdk::listServiceSuffixes("hssdk::Image", names);
    EXPECT_EQ(names.size(), 2 * once);

    std::vector<std::string> none = {"kept"};
    hssdk::listServiceSuffixes("no::such::prefix::", none);
    EXPECT_EQ(none, std::vector<std::string>{"kept"});

    std::vector<std::string> uncut;
    hssdk::listServiceSuffixes(nullptr, uncut);
    EXPECT_EQ(uncut, hostNames());
    EXPECT_TRUE(contains(uncut, "hssdk::NamingService"));
}

TEST_F(BootstrapTest, ExceptionOfAThreadEntryReachesTheProgram) {
    bootstrap();
    // The thread entries let the library's exceptions pass; one thrown in
    // hscore is caught here by its type.
    auto* threads = static_cast<const hssdk::ThreadBaseServices*>(hssdk::lookupServices("hssdk::ThreadBase"));
    ASSERT_NE(threads, nullptr);
    static const hssdk::ThreadCallbacks callbacks = {[](void*) {}, [](void*) {}};
    void* thread = threads->create(nullptr, &callbacks);
    ASSERT_NE(thread, nullptr);
    EXPECT_EQ(threads->joinFor(thread, 30000), 0);
    try {
        threads->setPriority(thread, 12345);
        ADD_FAILURE() << "an invalid priority was accepted";
    } catch (const helioscribe::system::ThreadException& e) {
        EXPECT_EQ(std::string(e.what()), "system : thread exception");
        EXPECT_NE(e.code, 0u);
    }
    threads->destroy(thread);
}

TEST_F(BootstrapTest, MissingPlugInOrTableIsNamed) {
    TempFolder empty;
    try {
        loadProgramPlugIns("hsimageio*", "1.0", registry, empty.path().c_str(), nullptr);
        ADD_FAILURE() << "loading from an empty folder succeeded";
    } catch (const PlugInException& e) {
        EXPECT_NE(std::string(e.what()).find("no plug-in with name '" + empty.path() + "/hsimageio*.dll' found"),
                  std::string::npos)
            << e.what();
    }
    // Nothing was bound, and a client says which table it misses.
    EXPECT_EQ(hssdk::namingServices, nullptr);
    try {
        hssdk::File::exists("x");
        ADD_FAILURE() << "an unbound client ran";
    } catch (const hssdk::ServiceException& e) {
        EXPECT_NE(std::string(e.what()).find("'hssdk::File'"), std::string::npos) << e.what();
    }
    hssdk::Properties unbound;
    EXPECT_EQ(unbound.handle, nullptr);
    EXPECT_THROW(hssdk::App::getSystemProperties(), hssdk::ServiceException);
}

} // namespace

// Threads the library did not start get a thread record in the core when they
// first wait on a condition or lock a buffer. The core's entry point frees it
// (with the wait event and the region pool) as each thread ends.
TEST_F(BootstrapTest, ForeignThreadsLeaveNothingInTheCore) {
    bootstrap();
    auto* mutexes = static_cast<const hssdk::MutexServices*>(hssdk::lookupServices("hssdk::Mutex"));
    auto* conditions =
        static_cast<const hssdk::ConditionVariableServices*>(hssdk::lookupServices("hssdk::ConditionVariable"));
    ASSERT_NE(mutexes, nullptr);
    ASSERT_NE(conditions, nullptr);
    hssdk::ImageBuffer pixels(8, 8, 3, 8, 1, 2, "pixels", nullptr, 0);
    void* mutex = mutexes->create();
    void* condition = conditions->create();
    auto useTheCore = [&] {
        mutexes->lock(mutex);
        conditions->wait(condition, mutex, 1);  // makes the thread's wait event
        mutexes->unlock(mutex);
        if (hssdk::imageBufferServices->lock(pixels.handle, 0, 0, 4, 4, 0)) hssdk::imageBufferServices->unlock(pixels.handle);
    };
    std::thread(useTheCore).join();  // anything made once per process is made now

    // The handle table hands out free entries first, so the highest of 1000
    // new handles shows how many entries are taken meanwhile.
    auto handleSpan = [] {
        std::vector<HANDLE> events(1000);
        for (HANDLE& h : events) h = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        uintptr_t highest = 0;
        for (HANDLE h : events) {
            highest = std::max(highest, reinterpret_cast<uintptr_t>(h));
            CloseHandle(h);
        }
        return highest;
    };
    const uintptr_t before = handleSpan();
    for (int i = 0; i < 200; ++i) std::thread(useTheCore).join();
    const uintptr_t after = handleSpan();
    EXPECT_LT(after, before + 20 * sizeof(HANDLE));  // one wait event per thread would be 200 more

    conditions->destroy(condition);
    mutexes->destroy(mutex);
}

// Per-thread error texts live in the system library's thread records, not in
// C++ thread_local storage, whose destructor registration would pin the
// core: after file, format and App errors the core still unloads.
TEST_F(BootstrapTest, CoreUnloadsAfterItsPerThreadTextsWereUsed) {
    bootstrap();
    EXPECT_THROW(hssdk::File::createDirectory(helioscribe::testing::executableDirectory()),
                 hssdk::IoException);
    EXPECT_STRNE(hssdk::File::getLastError(), "");
    hssdk::formatErrorServices->setMessage("bad file");
    SetLastError(ERROR_FILE_NOT_FOUND);
    EXPECT_STRNE(hssdk::App::lastErrorText(), "");
    ASSERT_NE(GetModuleHandleW(L"hscore.dll"), nullptr);
    registry.unloadAll();
    EXPECT_EQ(GetModuleHandleW(L"hscore.dll"), nullptr);
}

namespace {

struct LambdaThread : hssdk::ThreadData {
    LambdaThread(std::function<void()> body, std::atomic<int>& deleted) : body(std::move(body)), deleted(deleted) {}
    ~LambdaThread() override { ++deleted; }
    void run() override { body(); }
    std::function<void()> body;
    std::atomic<int>& deleted;
};

struct CountingAction : hssdk::Action {
    CountingAction(std::atomic<int>& runs, std::atomic<int>& deleted) : runs(runs), deleted(deleted) {}
    ~CountingAction() override { ++deleted; }
    void execute() override { ++runs; }
    std::atomic<int>& runs;
    std::atomic<int>& deleted;
};

} // namespace

// The plug-in side of the core's threads, locks, queues and pipelines.
TEST_F(BootstrapTest, ThreadAndLockClientsWorkThroughTheCoresTables) {
    bootstrap();
    hssdk::bindThreadServices();
    ASSERT_NE(hssdk::mutexServices, nullptr);
    ASSERT_NE(hssdk::conditionVariableServices, nullptr);
    ASSERT_NE(hssdk::threadBaseServices, nullptr);

    hssdk::Mutex mutex;
    hssdk::ConditionVariable condition;
    std::atomic<int> deleted{0};
    bool ready = false;
    {
        hssdk::ThreadBase thread;
        ASSERT_NE(thread.start(new LambdaThread([&] {
            hssdk::MutexLock lock(mutex);
            ready = true;
            condition.notifyAll();
        }, deleted)), nullptr);
        {
            hssdk::MutexLock lock(mutex);
            while (!ready) ASSERT_TRUE(condition.wait(lock, 20000));
            EXPECT_FALSE(condition.wait(lock, 1));  // nobody notifies: a time-out
            EXPECT_THROW(lock.lock(), hssdk::LockException);
            lock.unlock();
            EXPECT_THROW(lock.unlock(), hssdk::LockException);
        }  // unlocked once only
        thread.join();
        EXPECT_TRUE(ready);
    }
    EXPECT_EQ(deleted.load(), 1);  // the body goes once the thread ended and its object let go

    // An interrupted wait throws in the waiting body, which then ends normally.
    std::atomic<bool> interrupted{false};
    hssdk::ThreadBase waiter;
    std::atomic<bool> waiting{false};
    waiter.start(new LambdaThread([&] {
        hssdk::MutexLock lock(mutex);
        waiting = true;
        try {
            condition.wait(lock);
        } catch (const hssdk::InterruptException&) {
            interrupted = true;
        }
    }, deleted));
    while (!waiting) Sleep(1);
    hssdk::MutexLock(mutex).unlock();  // the waiter is inside its wait now
    waiter.interrupt();
    EXPECT_TRUE(waiter.joinFor(20000));
    EXPECT_TRUE(interrupted);

    // A queue runs owned actions once and deletes them.
    std::atomic<int> runs{0}, actionsDeleted{0};
    {
        hssdk::ActionQueue queue(2);
        hssdk::ActionQueue shared(queue);
        shared = shared;
        EXPECT_EQ(queue.threadCount(), 2u);
        for (int i = 0; i < 10; ++i) ASSERT_TRUE(shared.add(new CountingAction(runs, actionsDeleted)));
        queue.wait();
        EXPECT_FALSE(queue.isBusy());
    }
    EXPECT_EQ(runs.load(), 10);
    EXPECT_EQ(actionsDeleted.load(), 10);

    // A pipeline runs its stage and tells its listener about the run.
    struct Listener : hssdk::ActionPipelineListener {
        std::atomic<int> starts{0}, ends{0};
        void started(int32_t*) override { ++starts; }
        void finished() override { ++ends; }
    } listener;
    std::atomic<int> stageRuns{0};
    {
        hssdk::ActionPipeline pipeline(2, &listener);
        ASSERT_TRUE(pipeline.addStage([](void* n) { ++*static_cast<std::atomic<int>*>(n); }, &stageRuns, "control"));
        EXPECT_FALSE(pipeline.processImages({}, nullptr, nullptr, "none", 0, nullptr, nullptr, nullptr, nullptr));
        pipeline.start();
        pipeline.wait();
        EXPECT_FALSE(pipeline.isRunning());
    }
    EXPECT_EQ(stageRuns.load(), 1);
    EXPECT_EQ(listener.starts.load(), 1);
    EXPECT_EQ(listener.ends.load(), 1);
}
