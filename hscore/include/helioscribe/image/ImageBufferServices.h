#pragma once
// The "hssdk::ImageBuffer" table: image buffers for other deliverables as
// counted handles (system::CountedRefBlock) whose deleter deletes the
// buffer. The unit registers the table in the deliverable's naming service
// from its static initialiser; the accessor below hands it out and makes the
// linker keep the unit. Every entry may be called from any thread.

#include "hssdk/ImageBuffer.h"

namespace helioscribe::image {

const hssdk::ImageBufferServices& imageBufferServices();

} // namespace helioscribe::image
