#pragma once
// Typed access to the fields of an hssdk::ImageDocState that the document
// actions and backups read and change. The getters answer clients holding
// references of their own (empty clients for empty fields); the setters
// store the client's handle (an empty client empties the field). The state
// table must be bound.

#include "hssdk/Image.h"
#include "hssdk/ImageBuffer.h"
#include "hssdk/ImageDirectory.h"
#include "hssdk/ImageDocState.h"

#include <cstdint>

namespace docstate {

hssdk::Image image(const hssdk::ImageDocState& state);
void setImage(const hssdk::ImageDocState& state, const hssdk::Image& image);
hssdk::ImageBuffer displayBuffer(const hssdk::ImageDocState& state);
void setDisplayBuffer(const hssdk::ImageDocState& state, const hssdk::ImageBuffer& buffer);
hssdk::ImageDirectory directory(const hssdk::ImageDocState& state);
void setDirectory(const hssdk::ImageDocState& state, const hssdk::ImageDirectory& directory);

// A new "image" directory holding the state's entries, set as the state's
// own: an action changes it without touching a directory that the state
// shares with the document. Entries are shared; replace them, never change
// them in place.
hssdk::ImageDirectory ownDirectory(const hssdk::ImageDocState& state);

double dynamicRange(const hssdk::ImageDocState& state);
void setDynamicRange(const hssdk::ImageDocState& state, double value);
double exposure(const hssdk::ImageDocState& state);
void setExposure(const hssdk::ImageDocState& state, double value);
double gamma(const hssdk::ImageDocState& state);
void setGamma(const hssdk::ImageDocState& state, double value);
double offset(const hssdk::ImageDocState& state);

// Buffer 0 of layer 0 (an empty client when the image has none).
hssdk::ImageBuffer firstBuffer(const hssdk::Image& image);
// Value 0 of the directory's entry, 0 when the directory or entry is
// missing or empty.
int32_t firstValue(const hssdk::ImageDirectory& directory, uint32_t tag);
// The number of values of the entry, 0 when missing.
uint64_t valueCount(const hssdk::ImageDirectory& directory, uint32_t tag);

} // namespace docstate
