#pragma once
// What the tone-mapping command and dialog read of, and ask of, a document:
// one place between quendrik and the editor's document service. A null
// document, or a service that does not answer, gives false, 0 or null.
//
// GUI thread only.

#include "helioscribe/quendrik/PipelineProcessing.h"

#include "hssdk/ImageDoc.h"
#include "hssdk/gui/Rect.h"
#include "hssdk/gui/Window.h"

#include <cstdint>
#include <memory>

namespace helioscribe::quendrik::documents {

bool isFloatImage(hssdk::ImageDoc* document);
bool isPreviewActive(hssdk::ImageDoc* document);
bool isBusy(hssdk::ImageDoc* document);
// The image's width and height.
hssdk::Size imageSize(hssdk::ImageDoc* document);
uint64_t channelCount(hssdk::ImageDoc* document);
// Asks the editor to back the document up before it is changed.
bool startBackup(hssdk::ImageDoc* document);
// The document's image buffer and its preview buffer of the index (1: the
// preview-sized copy of the image), as image buffer handles.
void* imageBuffer(hssdk::ImageDoc* document);
void* previewBuffer(hssdk::ImageDoc* document, int64_t index);
// The window of the document's image view, the owner of the dialog's frame.
hssdk::Window* imageView(hssdk::ImageDoc* document);

// The dialog's preview buffers, preview updates, undo state and depth over
// the document (null for null). Its preview is the image's own size, so
// preview buffer 0 is the document's image itself and OK writes into it.
std::unique_ptr<PreviewDocument> previewDocument(hssdk::ImageDoc* document);

} // namespace helioscribe::quendrik::documents
