// The document questions through the editor's document table; a table that
// is not bound or an entry that fails answers no.
#include "helioscribe/quendrik/DocumentAccess.h"

namespace helioscribe::quendrik::documents {
namespace {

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
void* previewBuffer(hssdk::ImageDoc* d, int64_t index) {
    return ask(d, static_cast<void*>(nullptr), [index](hssdk::ImageDoc& doc) { return doc.getPreviewBuffer(index); });
}
hssdk::Window* imageView(hssdk::ImageDoc* d) {
    return ask(d, static_cast<hssdk::Window*>(nullptr), [](hssdk::ImageDoc& doc) { return doc.getPreviewView(); });
}

} // namespace helioscribe::quendrik::documents
