#include "helioscribe/image/ImageDocStateServices.h"

#include <exception>
#include <utility>

#include "helioscribe/system/CountedRef.h"
#include "helioscribe/system/NamingService.h"
#include "hssdk/Curve.h"
#include "hssdk/Image.h"
#include "hssdk/ImageBuffer.h"
#include "hssdk/ImageDirectory.h"

namespace helioscribe::image {

namespace {

using system::CountedRefBlock;

// One reference to a curve handle (null when empty), taken and given back
// through the curve table, which knows how its handles count; while no curve
// table is bound the only curves are the core's own counted handles.
void* addRefCurve(void* curve) {
    if (!curve) return nullptr;
    return hssdk::curveServices ? hssdk::curveServices->addRef(curve) : system::addRefCountedHandle(curve);
}

void releaseCurve(void* curve) {
    if (!curve) return;
    if (hssdk::curveServices)
        hssdk::curveServices->release(curve);
    else
        system::releaseCountedHandle(curve);
}

class CurveReference {
public:
    explicit CurveReference(void* curve = nullptr) : handle_(addRefCurve(curve)) {}
    CurveReference(const CurveReference&) = delete;
    CurveReference& operator=(CurveReference&& other) noexcept {
        std::swap(handle_, other.handle_);
        return *this;
    }
    ~CurveReference() { releaseCurve(handle_); }
    void* handle() const { return handle_; }

private:
    void* handle_;
};

hssdk::Image newImage() { return hssdk::imageServices ? hssdk::Image() : hssdk::Image(nullptr); }

// Members are destroyed in reverse order: curves 2, 1, 0, the gps, exif and
// image directories, then the display buffer and the image.
struct State {
    hssdk::Image image = newImage();
    hssdk::ImageBuffer displayBuffer{nullptr};
    double param1 = 0.0;
    double param2 = 0.0;
    double param3 = 1.0;
    double param4 = 0.0;
    // The default constructor leaves a directory null while its table is unbound.
    hssdk::ImageDirectory directory;
    hssdk::ImageDirectory exif;
    hssdk::ImageDirectory gps;
    CurveReference curves[3];
};

State& stateOf(void* handle) { return *static_cast<State*>(static_cast<CountedRefBlock*>(handle)->object); }

bool validCurve(int64_t index) { return index >= 0 && index < 3; }

// The temporary client takes the new reference before the field gives its
// old one back, so setting the held handle again never lets it reach 0.
template <typename Client>
void assign(Client& field, void* handle) {
    try {
        field = Client(handle);
    } catch (const std::exception&) {
        // Only an unbound table throws; a state cannot hold what it cannot release.
    }
}

void* createEntry() {
    try {
        auto* state = new State();
        CountedRefBlock* handle = system::createCountedHandle(state, system::deleteObject<State>);
        if (!handle) delete state;
        return handle;
    } catch (const std::exception&) {
        return nullptr;
    }
}

void* getImageEntry(void* state) { return stateOf(state).image.handle; }
void setImageEntry(void* state, void* image) { assign(stateOf(state).image, image); }
void* getDisplayBufferEntry(void* state) { return stateOf(state).displayBuffer.handle; }
void setDisplayBufferEntry(void* state, void* buffer) { assign(stateOf(state).displayBuffer, buffer); }
double getParam1Entry(void* state) { return stateOf(state).param1; }
void setParam1Entry(void* state, double value) { stateOf(state).param1 = value; }
double getParam2Entry(void* state) { return stateOf(state).param2; }
void setParam2Entry(void* state, double value) { stateOf(state).param2 = value; }
double getParam3Entry(void* state) { return stateOf(state).param3; }
void setParam3Entry(void* state, double value) { stateOf(state).param3 = value; }
double getParam4Entry(void* state) { return stateOf(state).param4; }
void setParam4Entry(void* state, double value) { stateOf(state).param4 = value; }
void* getDirectoryEntry(void* state) { return stateOf(state).directory.handle; }
void setDirectoryEntry(void* state, void* directory) { assign(stateOf(state).directory, directory); }
void* getExifEntry(void* state) { return stateOf(state).exif.handle; }
void setExifEntry(void* state, void* directory) { assign(stateOf(state).exif, directory); }
void* getGpsEntry(void* state) { return stateOf(state).gps.handle; }
void setGpsEntry(void* state, void* directory) { assign(stateOf(state).gps, directory); }

// An index outside 0 to 2 would reach past the array: answered with null
// and otherwise ignored.
void* getCurveEntry(void* state, int64_t index) {
    return validCurve(index) ? stateOf(state).curves[index].handle() : nullptr;
}

void setCurveEntry(void* state, int64_t index, void* curve) {
    if (validCurve(index)) stateOf(state).curves[index] = CurveReference(curve);
}

void* addRefEntry(void* state) { return system::addRefCountedHandle(state); }
void releaseEntry(void* state) { system::releaseCountedHandle(state); }

const hssdk::ImageDocStateServices table = {
    createEntry,      getImageEntry,    setImageEntry,     getDisplayBufferEntry, setDisplayBufferEntry,
    getParam1Entry,   setParam1Entry,   getParam2Entry,    setParam2Entry,        getParam3Entry,
    setParam3Entry,   getParam4Entry,   setParam4Entry,    getDirectoryEntry,     setDirectoryEntry,
    getExifEntry,     setExifEntry,     getGpsEntry,       setGpsEntry,           getCurveEntry,
    setCurveEntry,    addRefEntry,      releaseEntry,
};

system::ServiceRegistration registration("hssdk::ImageDocState", const_cast<hssdk::ImageDocStateServices*>(&table));

} // namespace

const hssdk::ImageDocStateServices& imageDocStateServices() { return table; }

} // namespace helioscribe::image
