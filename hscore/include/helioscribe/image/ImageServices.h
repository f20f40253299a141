#pragma once
// The "hssdk::Image" and "hssdk::ImageLayer" tables: images of named layers
// of named image buffers as counted handles (system::CountedRefBlock). Each
// unit registers its table in the deliverable's naming service from its
// static initialiser; the accessors hand the tables out and make the linker
// keep the units.
//
// An image holds its layers as hssdk::ImageLayer values and a layer its
// buffers as hssdk::ImageBuffer values, so both reach each other through the
// SDK copy's bound pointers "hssdk::ImageLayer" and "hssdk::ImageBuffer":
// the core plug-in's init binds them after publishing its tables, and
// neither table may be used before. No entry throws. Counts are atomic;
// one image or layer is changed by one thread at a time.

#include "hssdk/Image.h"

namespace helioscribe::image {

const hssdk::ImageServices& imageServices();
const hssdk::ImageLayerServices& imageLayerServices();

} // namespace helioscribe::image
