#pragma once
// The "hssdk::ImageUtil" table: pixel conversion, region copy, import and
// scaling, grey/RGB conversion, luminance measurement, region runs, display
// tables, transfer curves and exposure for other deliverables, on the image
// buffer and curve tables' counted handles. The unit registers the table
// in the deliverable's naming service from its static initialiser; the
// accessor hands it out and makes the linker keep the unit.
//
// Entries answer 0 or null where they refuse and catch nothing: an
// interrupted wait or exhausted memory inside an operation reaches the
// caller.

#include "hssdk/ImageUtil.h"

namespace helioscribe::image {

const hssdk::ImageUtilServices& imageUtilServices();

} // namespace helioscribe::image
