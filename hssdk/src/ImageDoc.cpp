#include "hssdk/ImageDoc.h"

namespace hssdk {

const ImageDocServices* imageDocServices = nullptr;

ImageDoc::~ImageDoc() {
    if (handle && imageDocServices) imageDocServices->endPreview(handle, 1);
}

} // namespace hssdk
