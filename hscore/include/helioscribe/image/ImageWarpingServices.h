#pragma once
// The "hssdk::ImageWarping" table: resampling, rotation and mirroring of
// image buffers for other deliverables, on the image buffer table's counted
// handles. The unit registers the table in the deliverable's naming service
// from its static initialiser; the accessor hands it out and makes the
// linker keep the unit. No exception leaves an entry.

#include "hssdk/ImageWarping.h"

namespace helioscribe::image {

const hssdk::ImageWarpingServices& imageWarpingServices();

} // namespace helioscribe::image
