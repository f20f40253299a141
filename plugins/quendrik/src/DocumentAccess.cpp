// The document questions through the editor's document table, and the
// dialog's preview document over it; a table that is not bound or an entry
// that fails answers no.
#include "helioscribe/quendrik/DocumentAccess.h"

#include "hssdk/Curve.h"
#include "hssdk/ImageBuffer.h"
#include "hssdk/ImageWarping.h"

#include <vector>

namespace helioscribe::quendrik::documents {
namespace {

// Runs the question only with a document and a bound table, and turns any exception into the
// fallback. Result is deduced from the fallback alone, which is why callers cast nullptr to the
// pointer type and write uint64_t(0): a bare nullptr would make Result a nullptr_t.
template <typename Result, typename Ask>
Result ask(hssdk::ImageDoc* document, Result otherwise, Ask question) {
    if (!document || !hssdk::imageDocServices) return otherwise;
    try {
        return question(*document);
    } catch (...) {
        return otherwise;
    }
}

} // namespace

bool isFloatImage(hssdk::ImageDoc* d) { return ask(d, false, [](hssdk::ImageDoc& doc) { return doc.isFloatImage(); }); }
bool isPreviewActive(hssdk::ImageDoc* d) {
    return ask(d, false, [](hssdk::ImageDoc& doc) { return doc.isPreviewActive(); });
}
bool isBusy(hssdk::ImageDoc* d) { return ask(d, false, [](hssdk::ImageDoc& doc) { return doc.isBusy(); }); }
// Both sides are asked in one question, so a failure of either gives 0 by 0 and never one real
// side beside a zero.
hssdk::Size imageSize(hssdk::ImageDoc* d) {
    return ask(d, hssdk::Size{0, 0}, [](hssdk::ImageDoc& doc) { return hssdk::Size{doc.getWidth(), doc.getHeight()}; });
}
uint64_t channelCount(hssdk::ImageDoc* d) {
    return ask(d, uint64_t(0), [](hssdk::ImageDoc& doc) { return doc.getChannelCount(); });
}
bool startBackup(hssdk::ImageDoc* d) { return ask(d, false, [](hssdk::ImageDoc& doc) { return doc.startBackup(); }); }
void* imageBuffer(hssdk::ImageDoc* d) {
    return ask(d, static_cast<void*>(nullptr), [](hssdk::ImageDoc& doc) { return doc.getImageBuffer(); });
}
// Null stands both for a failed call and for a null answer of the document.
void* previewBuffer(hssdk::ImageDoc* d, int64_t index) {
    return ask(d, static_cast<void*>(nullptr), [index](hssdk::ImageDoc& doc) { return doc.getPreviewBuffer(index); });
}
// The view comes from the document's getPreviewView; the command hands it to createToolFrame, and
// it may be null.
hssdk::Window* imageView(hssdk::ImageDoc* d) {
    return ask(d, static_cast<hssdk::Window*>(nullptr), [](hssdk::ImageDoc& doc) { return doc.getPreviewView(); });
}

} // namespace helioscribe::quendrik::documents

namespace helioscribe::quendrik::documents {
namespace {

// Passes the pipeline's requests on to one document. Each call to the document goes through ask,
// so an exception from the editor ends here as false, null or an empty list, or unnoticed where
// the method returns nothing.
class EditorPreviewDocument : public PreviewDocument {
public:
    explicit EditorPreviewDocument(hssdk::ImageDoc& document) : document_(document) {}

    // Starts a preview with two buffers of the image's own format: 0 for the image and 1 for the
    // reduced output. False means that no preview was started or that ending it again was
    // attempted.
    bool beginPreview(int32_t width, int32_t height) override {
        const hssdk::ImageBufferServices* buffers = hssdk::imageBufferServices;
        void* image = imageBuffer(&document_);
        if (!buffers || !image) return false;
        // The name may be null; the description then gets an empty string instead.
        const char* name = buffers->getName(image);
        hssdk::PreviewBufferDescription descriptions[2];
        for (int k = 0; k < 2; ++k)
            descriptions[k] = {width,
                               height,
                               buffers->getPhotometric(image),
                               buffers->getChannels(image),
                               buffers->getBitsPerSample(image),
                               buffers->getSampleFormat(image),
                               k == 0 ? (name ? name : "") : "output"};
        // The image's own size: buffer 0 is the document's image.
        if (!ask(&document_, false,
                 [&](hssdk::ImageDoc& doc) { return doc.beginPreview(false, 2, descriptions); }))
            return false;
        // Fills buffer 1 from buffer 0, so the output holds a picture before any processing has
        // run. A null buffer 1, a failed resample and an exception all count as not scaled.
        const bool scaled = ask(&document_, false, [&](hssdk::ImageDoc& doc) {
            void* small = doc.getPreviewBuffer(1);
            return small && hssdk::ImageWarping::resample(hssdk::ImageBuffer(doc.getPreviewBuffer(0)),
                                                          hssdk::ImageBuffer(small), 0.3, "triangle", nullptr);
        });
        // The preview is already running at this point. Left open, it would keep isPreviewActive
        // true, and the command would stay disabled for this document.
        if (!scaled) endPreview(false);
        return scaled;
    }

    void endPreview(bool keep) override {
        // The 0 is there only because ask needs a value to return; the setters below do the same.
        ask(&document_, 0, [keep](hssdk::ImageDoc& doc) {
            doc.endPreview(keep);
            return 0;
        });
    }

    // The list is complete or empty: if a call throws midway, the curves gathered so far are
    // dropped. Null entries are skipped, so the list can be shorter than getCurveCount and
    // positions can shift.
    std::vector<hssdk::Curve> curves() override {
        return ask(&document_, std::vector<hssdk::Curve>{}, [](hssdk::ImageDoc& doc) {
            std::vector<hssdk::Curve> curves;
            if (!doc.hasCurves()) return curves;
            const uint64_t count = doc.getCurveCount();
            for (uint64_t k = 0; k < count; ++k)
                if (void* curve = doc.getCurve(int64_t(k))) curves.emplace_back(curve);
            return curves;
        });
    }

    void* getPreviewBuffer(int32_t index) override { return previewBuffer(&document_, index); }

    // From the pipeline's threads: the document hands the region to its views.
    void updatePreview(hssdk::RegionJob* job) override {
        // Catching inside ask also keeps an editor exception from travelling up a pipeline thread.
        ask(&document_, 0, [job](hssdk::ImageDoc& doc) {
            doc.updatePreview(job);
            return 0;
        });
    }

    void setRawPreview(bool raw) override {
        ask(&document_, 0, [raw](hssdk::ImageDoc& doc) {
            doc.setRawPreview(raw);
            return 0;
        });
    }

    // The state's pointer is reduced to a yes or no; false covers a null state as well as a failed
    // call.
    bool pushUndoState(const char* name) override {
        return ask(&document_, false, [name](hssdk::ImageDoc& doc) { return doc.pushUndoState(name) != nullptr; });
    }

    void setGamma(double gamma) override {
        ask(&document_, 0, [gamma](hssdk::ImageDoc& doc) {
            doc.setGamma(gamma, false);
            return 0;
        });
    }

    void setExposure(double exposure) override {
        ask(&document_, 0, [exposure](hssdk::ImageDoc& doc) {
            doc.setExposure(exposure, false);
            return 0;
        });
    }

    void setBitsPerSample(int32_t bits) override {
        ask(&document_, 0, [bits](hssdk::ImageDoc& doc) {
            doc.setBitsPerSample(bits, false, false);
            return 0;
        });
    }

    void notifyImageChanged() override {
        ask(&document_, 0, [](hssdk::ImageDoc& doc) {
            doc.notifyImageChanged();
            return 0;
        });
    }

private:
    // Held by reference and not owned: the document must outlive this object.
    hssdk::ImageDoc& document_;
};

} // namespace

// A null document gives a null result, and makeProcessing then creates no processing at all.
std::unique_ptr<PreviewDocument> previewDocument(hssdk::ImageDoc* document) {
    if (!document) return nullptr;
    return std::make_unique<EditorPreviewDocument>(*document);
}

} // namespace helioscribe::quendrik::documents
