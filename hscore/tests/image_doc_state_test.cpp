// The "hssdk::ImageDocState" table: a new state's defaults, the setters'
// reference counts, and what the last release gives back.

#include <gtest/gtest.h>

#include "helioscribe/image/ImageBufferServices.h"
#include "helioscribe/image/ImageDocStateServices.h"
#include "helioscribe/image/ImageServices.h"
#include "helioscribe/system/CountedRef.h"
#include "helioscribe/system/NamingService.h"
#include "hssdk/Curve.h"
#include "hssdk/Exceptions.h"
#include "hssdk/Image.h"
#include "hssdk/ImageBuffer.h"
#include "hssdk/ImageDirectory.h"
#include "hssdk/ImageDocState.h"

using namespace helioscribe::image;
namespace sys = helioscribe::system;

namespace {

// Reads the count without changing it. It fits only handles backed by a CountedRefBlock, so the
// foreign curve in the last test is counted by other means.
int32_t count(void* handle) { return sys::countedHandleCount(static_cast<sys::CountedRefBlock*>(handle)); }

// Directories come from the image-format plug-in; for the state only their
// counted handles matter, so a table that makes empty counted objects
// stands in for it.
int32_t deleteMarker(void* object) {
    // The object is the int allocated by createDirectory or newCurve, and the cast must name that
    // same type for the delete to be valid.
    delete static_cast<int*>(object);
    return 0;
}
// The handle starts at a count of 0, and whoever receives it has to take the first reference.
void* createDirectory() { return sys::createCountedHandle(new int(0), deleteMarker); }
void* addRefDirectory(void* handle) { return sys::addRefCountedHandle(handle); }
void releaseDirectory(void* handle) { sys::releaseCountedHandle(handle); }
hssdk::ImageDirectoryServices directoryTable() {
    // Value initialization leaves the entries not assigned below null, so only create, addRef and
    // release can be called through this table.
    hssdk::ImageDirectoryServices table{};
    table.create = createDirectory;
    table.addRef = addRefDirectory;
    table.release = releaseDirectory;
    return table;
}
// Has static lifetime, so the pointer that SetUp stores stays valid from one test to the next.
const hssdk::ImageDirectoryServices directories = directoryTable();

// Curves are the core's counted handles.
void* newCurve() { return sys::addRefCountedHandle(sys::createCountedHandle(new int(0), deleteMarker)); }

// SetUp binds the SDK pointers anew before each test, so a test may clear the image or directory
// table without affecting the next one. The curve table is not bound here, and a test that changes
// it must restore it.
class ImageDocStateTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The results of these four calls are unused; the lookups below need the tables to be
        // registered under their names.
        imageServices();
        imageLayerServices();
        imageBufferServices();
        imageDocStateServices();
        sys::NamingService* names = sys::NamingService::instance();
        hssdk::imageServices = static_cast<const hssdk::ImageServices*>(names->lookup("hssdk::Image"));
        hssdk::imageLayerServices = static_cast<const hssdk::ImageLayerServices*>(names->lookup("hssdk::ImageLayer"));
        hssdk::imageBufferServices =
            static_cast<const hssdk::ImageBufferServices*>(names->lookup("hssdk::ImageBuffer"));
        hssdk::imageDocStateServices =
            static_cast<const hssdk::ImageDocStateServices*>(names->lookup("hssdk::ImageDocState"));
        hssdk::imageDirectoryServices = &directories;
        ASSERT_EQ(hssdk::imageDocStateServices, &imageDocStateServices());
    }
    void TearDown() override { hssdk::imageDirectoryServices = nullptr; }

    // A new state with one reference, as a client would hold it.
    void* newState() { return states.addRef(states.create()); }

    // Initialized with the fixture, before SetUp. Calls through it keep working while a test has
    // the SDK's own pointer set to null.
    const hssdk::ImageDocStateServices& states = imageDocStateServices();
};

} // namespace

TEST_F(ImageDocStateTest, NewStateHasItsDefaults) {
    void* state = states.create();
    ASSERT_NE(state, nullptr);
    EXPECT_EQ(count(state), 0);
    states.addRef(state);

    void* image = states.getImage(state);
    ASSERT_NE(image, nullptr);
    // The single reference is the state's own: the getter lends the handle without adding one.
    EXPECT_EQ(count(image), 1);
    EXPECT_EQ(hssdk::imageServices->getLayerCount(image), 0);
    EXPECT_EQ(states.getDisplayBuffer(state), nullptr);
    EXPECT_EQ(states.getParam1(state), 0.0);
    EXPECT_EQ(states.getParam2(state), 0.0);
    EXPECT_EQ(states.getParam3(state), 1.0);
    EXPECT_EQ(states.getParam4(state), 0.0);
    // The order matters further down, where fields[1] is kept as the Exif directory.
    void* fields[] = {states.getDirectory(state), states.getExif(state), states.getGps(state)};
    for (void* directory : fields) {
        ASSERT_NE(directory, nullptr);
        EXPECT_EQ(count(directory), 1);
    }
    EXPECT_NE(fields[0], fields[1]);
    EXPECT_NE(fields[1], fields[2]);
    for (int64_t index = 0; index < 3; ++index) EXPECT_EQ(states.getCurve(state, index), nullptr);

    // The last release gives back exactly the state's own references.
    hssdk::Image keptImage(image);
    // Each of the two clients adds a reference, bringing the counts to 2. Without them the release
    // below would destroy both objects, and reading their counts would touch freed memory.
    hssdk::ImageDirectory keptExif(fields[1]);
    states.release(state);
    EXPECT_EQ(count(keptImage.handle), 1);
    EXPECT_EQ(count(keptExif.handle), 1);

    EXPECT_EQ(states.addRef(nullptr), nullptr);
    states.release(nullptr);
}

TEST_F(ImageDocStateTest, WithoutImageAndDirectoryTablesThoseFieldsStayNull) {
    // Both pointers are cleared before the state is created, since its default image and
    // directories are made through these tables. The numeric defaults do not depend on them, so
    // the third parameter is still 1.0.
    hssdk::imageServices = nullptr;
    hssdk::imageDirectoryServices = nullptr;
    void* state = newState();
    ASSERT_NE(state, nullptr);
    EXPECT_EQ(states.getImage(state), nullptr);
    EXPECT_EQ(states.getDirectory(state), nullptr);
    EXPECT_EQ(states.getExif(state), nullptr);
    EXPECT_EQ(states.getGps(state), nullptr);
    EXPECT_EQ(states.getParam3(state), 1.0);
    states.release(state);
}

TEST_F(ImageDocStateTest, SettersHoldOneReferenceToTheNewHandle) {
    void* state = newState();
    // Each client holds one reference of its own, so a count of 2 in the loop below means the
    // client plus the state.
    hssdk::Image image;
    hssdk::ImageBuffer display(4, 4, 4, 8, 1, 2, "display", nullptr, 0);
    hssdk::ImageDirectory directory, exif, gps;
    void* curve = newCurve();

    using Getter = void* (*)(void*);
    using Setter = void (*)(void*, void*);
    // Lets one loop check the five fields whose accessors share a signature. The curve accessors
    // also take an index and are checked separately.
    struct Field {
        const char* name;
        Getter get;
        Setter set;
        void* handle;
    } fields[] = {
        {"image", states.getImage, states.setImage, image.handle},
        {"displayBuffer", states.getDisplayBuffer, states.setDisplayBuffer, display.handle},
        {"directory", states.getDirectory, states.setDirectory, directory.handle},
        {"exif", states.getExif, states.setExif, exif.handle},
        {"gps", states.getGps, states.setGps, gps.handle},
    };
    for (const Field& f : fields) {
        SCOPED_TRACE(f.name);
        // Kept alive here to see the state give its reference back.
        void* previous = sys::addRefCountedHandle(f.get(state));
        f.set(state, f.handle);
        EXPECT_EQ(f.get(state), f.handle);
        EXPECT_EQ(count(f.handle), 2);
        // The display buffer starts out null and skips this check. For the others the count was 2,
        // one from the state and one taken above, and the setter must bring it down to 1.
        if (previous) {
            EXPECT_EQ(count(previous), 1);
        }
        sys::releaseCountedHandle(previous);
        // Setting the same handle must balance: a count of 3 would mean a leaked reference, and 1
        // a reference the state no longer has.
        f.set(state, f.handle);
        EXPECT_EQ(count(f.handle), 2) << "setting the held handle again";
    }

    // The middle index is used so that a write landing one slot too low or too high would show up
    // in the neighbours, which must stay null.
    states.setCurve(state, 1, curve);
    EXPECT_EQ(states.getCurve(state, 1), curve);
    EXPECT_EQ(states.getCurve(state, 0), nullptr);
    EXPECT_EQ(states.getCurve(state, 2), nullptr);
    EXPECT_EQ(count(curve), 2);
    states.setCurve(state, 1, curve);
    EXPECT_EQ(count(curve), 2);

    // The last release drops exactly one reference of everything held.
    states.release(state);
    // The clients are still in scope, so the handles are alive and their counts can be read after
    // the state is gone.
    for (const Field& f : fields) EXPECT_EQ(count(f.handle), 1) << f.name;
    EXPECT_EQ(count(curve), 1);
    // No client object owns the curve, so the reference taken by newCurve is given back by hand.
    sys::releaseCountedHandle(curve);
}

TEST_F(ImageDocStateTest, NullEmptiesAFieldAndParametersAreKept) {
    void* state = newState();
    // Keeps the default directory alive after the state lets go of it, so that its count can be
    // seen falling from 2 to 1.
    hssdk::ImageDirectory directory(states.getDirectory(state));
    EXPECT_EQ(count(directory.handle), 2);
    states.setDirectory(state, nullptr);
    EXPECT_EQ(states.getDirectory(state), nullptr);
    EXPECT_EQ(count(directory.handle), 1);

    void* curve = newCurve();
    states.setCurve(state, 2, curve);
    // The first call raises the curve's count to 2 and this one brings it back to 1, the reference
    // from newCurve.
    states.setCurve(state, 2, nullptr);
    EXPECT_EQ(states.getCurve(state, 2), nullptr);
    EXPECT_EQ(count(curve), 1);
    sys::releaseCountedHandle(curve);

    states.setParam1(state, 12.5);
    states.setParam2(state, -1.25);
    // 2.2 has no exact binary form, so the exact comparison below would fail if the value passed
    // through single precision on the way.
    states.setParam3(state, 2.2);
    states.setParam4(state, 0.125);
    EXPECT_EQ(states.getParam1(state), 12.5);
    EXPECT_EQ(states.getParam2(state), -1.25);
    EXPECT_EQ(states.getParam3(state), 2.2);
    EXPECT_EQ(states.getParam4(state), 0.125);
    states.release(state);
}

TEST_F(ImageDocStateTest, ClientHoldsOneReference) {
    // Lives outside the inner scope so that its count can be read once the state has been
    // destroyed.
    hssdk::ImageBuffer display(4, 4, 4, 8, 1, 2, "display", nullptr, 0);
    {
        hssdk::ImageDocState state;
        EXPECT_EQ(count(state.handle), 1);
        states.setDisplayBuffer(state.handle, display.handle);
        // Wrapping a raw handle takes a reference of its own, making 2. The copy makes 3, and the
        // self-assignment leaves it there.
        hssdk::ImageDocState shared(state.handle);
        hssdk::ImageDocState copy = shared;
        copy = copy;
        EXPECT_EQ(count(state.handle), 3);
        hssdk::ImageDocState other;
        // Moves one client to the other state, so this state drops from 3 to 2. The display buffer
        // stays at 2 because the state holds one reference to it, however many clients share the
        // state.
        copy = other;
        EXPECT_EQ(count(state.handle), 2);
        EXPECT_EQ(count(display.handle), 2);
    }
    EXPECT_EQ(count(display.handle), 1) << "the last client released the state";

    // Saved because the pointer is cleared to provoke the exception. EXPECT_THROW catches it, so
    // the line that restores the pointer is reached.
    const hssdk::ImageDocStateServices* bound = hssdk::imageDocStateServices;
    hssdk::imageDocStateServices = nullptr;
    EXPECT_THROW(hssdk::ImageDocState(), hssdk::ServiceException);
    hssdk::imageDocStateServices = bound;
}

// Curve fields hold their references through the curve table, whatever its
// handles are.
TEST_F(ImageDocStateTest, CurvesAreCountedThroughTheCurveTable) {
    // Static, so the lambdas can change it without a capture; a lambda with captures could not be
    // converted to the table's plain function pointers.
    static int references = 0;
    hssdk::CurveServices table{};
    table.addRef = [](void* curve) {
        ++references;
        return curve;
    };
    table.release = [](void*) { --references; };
    // The table is a local variable, so the previous pointer must be back in place before the test
    // returns. The state has to be released before that, because its curves are given back through
    // this table.
    const hssdk::CurveServices* previous = hssdk::curveServices;
    hssdk::curveServices = &table;
    int foreignCurve = 0;  // not a counted handle of the core
    void* state = newState();
    // The same handle goes into two slots, and each slot takes its own reference, which gives 2.
    states.setCurve(state, 0, &foreignCurve);
    states.setCurve(state, 1, &foreignCurve);
    EXPECT_EQ(references, 2);
    states.setCurve(state, 0, nullptr);
    EXPECT_EQ(references, 1);
    states.release(state);  // the last reference: the state's curves go
    EXPECT_EQ(references, 0);
    hssdk::curveServices = previous;
}
