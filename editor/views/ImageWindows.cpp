// The image document, frame and view as the template "ImageTemplate" makes
// them: a document, an MDI child of the main view and a window view.

#include "document/ImageDoc.h"
#include "views/ImageFrame.h"
#include "views/ImageView.h"

TYX_DISPATCH_TOKEN(ImageDoc)

void* ImageDoc::CastTo(tyx::ClassToken token) { return token == ClassToken() ? this : Document::CastTo(token); }
void ImageDoc::RegisterEvents() { Document::RegisterEvents(); }
ImageDoc::ImageDoc(intptr_t resourceId, tyx::Document* parent) : Document(resourceId, parent) {}
ImageDoc::~ImageDoc() = default;

TYX_DISPATCH_TOKEN(ImageFrame)

void* ImageFrame::CastTo(tyx::ClassToken token) { return token == ClassToken() ? this : MDIChild::CastTo(token); }
void ImageFrame::RegisterEvents() { MDIChild::RegisterEvents(); }
ImageFrame::ImageFrame(tyx::Window* mdiClient, const char* title, tyx::Window* view, bool sizeToClient, DWORD style,
                       DWORD exStyle, int x, int y, int width, int height)
    : MDIChild(mdiClient, title, view, sizeToClient, style, exStyle, x, y, width, height) {}
ImageFrame::~ImageFrame() = default;

TYX_DISPATCH_TOKEN(ImageView)

void* ImageView::CastTo(tyx::ClassToken token) { return token == ClassToken() ? this : WindowView::CastTo(token); }
void ImageView::RegisterEvents() { WindowView::RegisterEvents(); }
ImageView::ImageView(tyx::Document* document, tyx::Window* parent) : WindowView(document, parent) {}
ImageView::~ImageView() = default;
