/*
 * Reads and changes the fields of a document state through the bound services table. Handles from
 * the table are wrapped in clients, and the setters pass a client's bare handle back. The helpers
 * at the end turn a missing image, layer, entry or value into an empty client or 0, so callers can
 * chain them without checks of their own.
 */
#include "document/DocState.h"

namespace docstate {
namespace {

const hssdk::ImageDocStateServices& table() { return *hssdk::imageDocStateServices; }

} // namespace

hssdk::Image image(const hssdk::ImageDocState& state) { return hssdk::Image(table().getImage(state.handle)); }

void setImage(const hssdk::ImageDocState& state, const hssdk::Image& image) {
    table().setImage(state.handle, image.handle);
}

hssdk::ImageBuffer displayBuffer(const hssdk::ImageDocState& state) {
    return hssdk::ImageBuffer(table().getDisplayBuffer(state.handle));
}

void setDisplayBuffer(const hssdk::ImageDocState& state, const hssdk::ImageBuffer& buffer) {
    table().setDisplayBuffer(state.handle, buffer.handle);
}

hssdk::ImageDirectory directory(const hssdk::ImageDocState& state) {
    return hssdk::ImageDirectory(table().getDirectory(state.handle));
}

void setDirectory(const hssdk::ImageDocState& state, const hssdk::ImageDirectory& directory) {
    table().setDirectory(state.handle, directory.handle);
}

// The new directory is set in the state before it is returned, so later add and remove calls on
// the returned client change the state's directory with no second set. A state without a directory
// gets an empty one.
hssdk::ImageDirectory ownDirectory(const hssdk::ImageDocState& state) {
    const hssdk::ImageDirectory shared = directory(state);
    hssdk::ImageDirectory own;
    if (shared.handle)
        for (uint64_t i = 0; i < shared.getCount(); ++i) own.add(shared.getEntryAt(i));
    setDirectory(state, own);
    return own;
}

// The table knows these values by number alone; the getter and setter of one value must keep the
// same number.
double dynamicRange(const hssdk::ImageDocState& state) { return table().getParam1(state.handle); }
void setDynamicRange(const hssdk::ImageDocState& state, double value) { table().setParam1(state.handle, value); }
double exposure(const hssdk::ImageDocState& state) { return table().getParam2(state.handle); }
void setExposure(const hssdk::ImageDocState& state, double value) { table().setParam2(state.handle, value); }
double gamma(const hssdk::ImageDocState& state) { return table().getParam3(state.handle); }
void setGamma(const hssdk::ImageDocState& state, double value) { table().setParam3(state.handle, value); }
double offset(const hssdk::ImageDocState& state) { return table().getParam4(state.handle); }

hssdk::ImageBuffer firstBuffer(const hssdk::Image& image) {
    if (!image.handle) return hssdk::ImageBuffer(nullptr);
    const hssdk::ImageLayer layer = image.getLayer(0);
    return layer.handle ? layer.getBuffer(0) : hssdk::ImageBuffer(nullptr);
}

// A result of 0 can also be a stored 0; valueCount tells the two apart.
int32_t firstValue(const hssdk::ImageDirectory& directory, uint32_t tag) {
    if (!directory.handle) return 0;
    const hssdk::ImageDirectoryEntry entry = directory.find(tag);
    return entry.handle && entry.getCount() > 0 ? entry.getInt(0) : 0;
}

uint64_t valueCount(const hssdk::ImageDirectory& directory, uint32_t tag) {
    if (!directory.handle) return 0;
    const hssdk::ImageDirectoryEntry entry = directory.find(tag);
    return entry.handle ? entry.getCount() : 0;
}

} // namespace docstate
