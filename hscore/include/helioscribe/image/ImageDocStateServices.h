#pragma once
// The "hssdk::ImageDocState" table: image document states as counted
// handles (system::CountedRefBlock). The unit registers the table in the
// deliverable's naming service from its static initialiser; the accessor
// hands it out and makes the linker keep the unit.
//
// A state keeps its image, display buffer and directories as SDK clients
// over the SDK copy's bound tables ("hssdk::Image", "hssdk::ImageBuffer",
// "hssdk::ImageDirectory"), so it gives each handle back through the table
// that made it. Its curves are the core's own counted handles and are held
// with the core's counted-handle operations. No entry throws; counts are
// atomic, the fields are filled by one thread at a time.

#include "hssdk/ImageDocState.h"

namespace helioscribe::image {

const hssdk::ImageDocStateServices& imageDocStateServices();

} // namespace helioscribe::image
