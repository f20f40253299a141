#pragma once
// The "hssdk::DisplayBufferUtil" table: display buffers (DibImageBuffer) for
// other deliverables, on the image buffer table's counted handles. The unit
// registers the table in the deliverable's naming service from its static
// initialiser; the accessor below hands it out and makes the linker keep the
// unit.
//
// The drawing entries work through GDI on the buffer's own memory device
// context and on the caller's device context: one thread at a time per
// buffer, normally the GUI thread. create and isDisplayBuffer may be called
// from any thread.

#include "hssdk/DisplayBufferUtil.h"

namespace helioscribe::image {

const hssdk::DisplayBufferUtilServices& displayBufferUtilServices();

} // namespace helioscribe::image
