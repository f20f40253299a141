// The image document's preview mode: a plug-in's result shown in the
// document's view before anything is applied.

#include "document/ImageDoc.h"

#include "app/HelioscribeApp.h"
#include "app/ResourceIds.h"

#include "helioscribe/image/RegionRunner.h"
#include "hssdk/ImageDoc.h"
#include "hssdk/ImageWarping.h"

namespace {

// A rectangle with swapped edges counts as empty too: left 10 and right 5 is empty.
bool isEmpty(const RECT& r) { return r.left >= r.right || r.top >= r.bottom; }

} // namespace

// The document's own size, unless the flag is exactly 1 and a view answers with a rectangle that
// is not empty.
SIZE ImageDoc::GetPreviewSize(int useViewSize) {
    SIZE size{width_, height_};
    if (useViewSize == 1) {
        RECT view{0, 0, 0, 0};
        // Right and bottom serve as width and height, so the view must answer with an origin at
        // zero: {0, 0, 640, 480} gives 640x480.
        if (Ask(ImageDocHint::QueryViewSize, &view) && !isEmpty(view)) size = SIZE{view.right, view.bottom};
    }
    return size;
}

// Prepares the buffers, then asks a view to enter preview mode. Either everything succeeds and
// previewActive_ is set, or the buffers are dropped and the preview stays off.
bool ImageDoc::BeginPreview(int useViewSize, uint64_t count, const hssdk::PreviewBufferDescription* descriptions) {
    // A refused call leaves a running preview's buffers alone.
    if (IsBusy() || previewActive_) return false;
    previewBuffers_.clear();
    const hssdk::ImageBufferServices* buffers = hssdk::imageBufferServices;
    const hssdk::ImageBuffer source = GetImageBuffer();
    if (!buffers || !source.handle || (count && !descriptions)) return false;

    const SIZE size = GetPreviewSize(useViewSize);
    bool made = true;
    try {
        // Slot 0 holds the source and slot k + 1 the buffer of description k: a count of 2 makes
        // three slots.
        previewBuffers_.assign(size_t(count) + 1, hssdk::ImageBuffer(nullptr));
        if (size.cx == buffers->getWidth(source.handle) && size.cy == buffers->getHeight(source.handle)) {
            previewBuffers_[0] = source;
        } else {
            hssdk::ImageBuffer resampled(size.cx, size.cy, buffers->getChannels(source.handle),
                                         buffers->getBitsPerSample(source.handle),
                                         uint32_t(buffers->getSampleFormat(source.handle)),
                                         uint32_t(buffers->getPhotometric(source.handle)), "source", nullptr, 0);
            // A buffer without a handle ends the attempt before resampling is tried.
            made = resampled.handle && hssdk::ImageWarping::resample(source, resampled, 0.3, "triangle", nullptr);
            if (made) previewBuffers_[0] = resampled;
        }
        // The first buffer that cannot be made stops the loop, as made is part of its condition.
        for (uint64_t k = 0; made && k < count; ++k) {
            const hssdk::PreviewBufferDescription& d = descriptions[k];
            hssdk::ImageBuffer buffer(d.width, d.height, d.channels, d.bitsPerSample, uint32_t(d.sampleFormat),
                                      uint32_t(d.photometric), d.name ? d.name : "", nullptr, 0);
            made = buffer.handle != nullptr;
            if (made) previewBuffers_[size_t(k) + 1] = buffer;
        }
    } catch (const std::exception&) {
        made = false;
    }
    if (!made) {
        previewBuffers_.clear();
        const std::string text = programText(IDS_VIEW_NO_MEMORY);
        const std::string caption = programText(IDR_MAINFRAME);
        const ImageErrorRecord record{text.c_str(), caption.c_str()};
        Tell(ImageDocHint::ShowError, &record);
        return false;
    }
    // The view receives the address of slot 0, so the vector must not be resized or cleared until
    // EndPreview has told the view.
    if (!Tell(ImageDocHint::BeginPreview, &previewBuffers_[0])) {
        previewBuffers_.clear();
        return false;
    }
    previewActive_ = 1;
    return true;
}

// Without a record the view is told to update with no buffer and no region; with one, only the
// job's region is passed on.
void ImageDoc::UpdatePreview(const void* record) {
    if (!previewActive_) return;
    if (!record) {
        const PreviewUpdateRecord update{nullptr, nullptr, 1};
        Tell(ImageDocHint::UpdatePreview, &update);
        return;
    }
    const auto* job = static_cast<const helioscribe::image::RegionJob*>(record);
    // Right and bottom are exclusive: x 10 with width 20 gives left 10 and right 30.
    const RECT region{job->x, job->y, job->x + job->width, job->y + job->height};
    // The view takes the pipeline's locked region of the preview's result.
    auto* result = job->regionCount > 1 && job->regions ? job->regions[1] : nullptr;
    const PreviewUpdateRecord update{reinterpret_cast<hssdk::ImageBuffer*>(result), &region, displayUpdate_};
    Tell(ImageDocHint::UpdatePreview, &update);
}

void ImageDoc::EndPreview(bool keep) {
    if (!previewActive_) return;
    const int64_t flag = keep ? 1 : 0;
    // The view is told before the buffers go, since it may still use them. It gets null instead of
    // the keep flag when there are no buffers or the document is not open.
    Tell(ImageDocHint::EndPreview, !previewBuffers_.empty() && open_ ? &flag : nullptr);
    previewActive_ = 0;
    previewBuffers_.clear();
}

hssdk::ImageBuffer* ImageDoc::GetPreviewBuffer(int64_t index) {
    // The sign is tested first, because the cast would turn -1 into a huge index. The returned
    // pointer is valid only until the buffers are cleared.
    if (index < 0 || uint64_t(index) >= previewBuffers_.size()) return nullptr;
    return &previewBuffers_[size_t(index)];
}
