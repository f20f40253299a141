#pragma once
// The "hssdk::ImageBuffer" table: image buffers for other deliverables as
// counted handles (system::CountedRefBlock) whose deleter deletes the
// buffer. The unit registers the table in the deliverable's naming service
// from its static initialiser; the accessor below hands it out and makes the
// linker keep the unit. Every entry may be called from any thread.

#include "hssdk/ImageBuffer.h"

namespace helioscribe::image {

const hssdk::ImageBufferServices& imageBufferServices();

class ImageBuffer;
// A new counted handle (count 0) that owns the buffer; null for a null
// buffer. When the handle itself cannot be had the buffer is deleted and
// std::bad_alloc passes on, as the creating table entries let it.
void* newImageBufferHandle(ImageBuffer* buffer);
// The buffer behind a handle of the table; null for null.
ImageBuffer* bufferOfHandle(void* handle);

// Tests make every write entry of the table answer false, as a buffer that
// cannot take the pixels does (a spill file whose tiles cannot be mapped);
// false restores the writes.
void failTableWrites(bool fail);

} // namespace helioscribe::image
