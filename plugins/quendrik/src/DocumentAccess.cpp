// The editor's document service does not publish the document's image,
// preview state or view to plug-ins yet: until it does, every question
// answers "no", so the command stays disabled and opens nothing.
#include "helioscribe/quendrik/DocumentAccess.h"

namespace helioscribe::quendrik::documents {

bool isFloatImage(hssdk::ImageDoc*) { return false; }
bool isPreviewActive(hssdk::ImageDoc*) { return false; }
bool isBusy(hssdk::ImageDoc*) { return false; }
hssdk::Size imageSize(hssdk::ImageDoc*) { return {0, 0}; }
uint64_t channelCount(hssdk::ImageDoc*) { return 0; }
bool startBackup(hssdk::ImageDoc*) { return false; }
void* imageBuffer(hssdk::ImageDoc*) { return nullptr; }
void* previewBuffer(hssdk::ImageDoc*, int64_t) { return nullptr; }
hssdk::Window* imageView(hssdk::ImageDoc*) { return nullptr; }

} // namespace helioscribe::quendrik::documents
