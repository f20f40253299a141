#pragma once
// The complete content of an image document as one counted handle: the
// image, the buffer shown on screen, four display values, the "image",
// "exif" and "gps" directories and the response curves of the red, green
// and blue channel. The state lives in the core plug-in behind the table
// "hssdk::ImageDocState"; the load action fills one, the editor takes and
// puts them back, undo and backup keep them.
//
// Ownership: the state holds one reference to every non-null handle it
// stores; getters answer borrowed handles, valid while the state holds
// them; setters take a reference to the new handle (null empties the field)
// and give back the one held. Setting the held handle again changes no
// count.
//
// Threads: counts are atomic, so references may be taken and dropped on any
// thread; the fields are not locked, so one thread fills a state before it
// is handed on.

#include <cstdint>

#include "hssdk/PlugIn.h"

namespace hssdk {

// "hssdk::ImageDocState", in slot order. State handles must not be null,
// except for addRef and release; curve indexes are 0 to 2.
struct ImageDocStateServices {
    // A new state with count 0 (take it with addRef): a new empty image and
    // three new empty directories where their tables are bound (else null),
    // no display buffer, no curves, param3 (gamma) 1 and the other values 0.
    // Null when memory is exhausted.
    void* (*create)();
    void* (*getImage)(void* state);
    void (*setImage)(void* state, void* image);
    void* (*getDisplayBuffer)(void* state);
    void (*setDisplayBuffer)(void* state, void* buffer);
    // Dynamic range in stops (log2 of the brightest to darkest luminance).
    double (*getParam1)(void* state);
    void (*setParam1)(void* state, double value);
    // Display exposure in stops.
    double (*getParam2)(void* state);
    void (*setParam2)(void* state, double value);
    // Display gamma.
    double (*getParam3)(void* state);
    void (*setParam3)(void* state, double value);
    // Display offset.
    double (*getParam4)(void* state);
    void (*setParam4)(void* state, double value);
    void* (*getDirectory)(void* state);
    void (*setDirectory)(void* state, void* directory);
    void* (*getExif)(void* state);
    void (*setExif)(void* state, void* directory);
    void* (*getGps)(void* state);
    void (*setGps)(void* state, void* directory);
    void* (*getCurve)(void* state, int64_t index);
    void (*setCurve)(void* state, int64_t index, void* curve);
    void* (*addRef)(void* state);
    void (*release)(void* state);
};

// Bound by bindImageServices; null while the table is not registered.
extern const ImageDocStateServices* imageDocStateServices;

// Owns one reference to a state handle; copies share it. Every use of the
// state goes through imageDocStateServices on `handle`.
class ImageDocState : public Object {
public:
    // A new state; throws ServiceException when the table is not bound and
    // std::bad_alloc when the core cannot make one.
    ImageDocState();
    // Takes a reference to the handle (null gives an empty client).
    explicit ImageDocState(void* stateHandle);
    ImageDocState(const ImageDocState& other);
    ImageDocState& operator=(const ImageDocState& other);
    ~ImageDocState() override;
};

} // namespace hssdk
