#pragma once
// The "hssdk::ImageDoc" table: plug-ins open, load and save images through
// the main frame, read and set the values of an open document, preview
// their work in its view and hear when it closes. A document handle is the
// ImageDoc itself. Close listeners live in the document's one DocCloseView,
// a view without window that hears the document's close notice once.

#include "hssdk/ImageDoc.h"
#include "tyx/View.h"

#include <string>
#include <vector>

class ImageDoc;

class DocCloseView : public tyx::View {
    TYX_DISPATCH_CLASS(DocCloseView)
public:
    explicit DocCloseView(tyx::Document* document);
    // "ODCV:" and the document's address as %p prints it.
    const char* GetTypeName() const override { return typeName_.c_str(); }
    // Calls a copy of the listeners in order, then empties the list.
    UINT OnDocumentClosed(UINT code, LPARAM hint) override;

    void AddListener(hssdk::DocumentCloseCallback callback, void* data);
    // The first listener with the callback; false when there is none.
    bool RemoveListener(hssdk::DocumentCloseCallback callback);
    // The first listener with both the callback and the data.
    bool RemoveListener(hssdk::DocumentCloseCallback callback, void* data);
    size_t ListenerCount() const { return listeners_.size(); }

    // The document's close view, or null.
    static DocCloseView* Of(tyx::Document* document);

private:
    struct Listener {
        hssdk::DocumentCloseCallback callback;
        void* data;
    };
    std::string typeName_;
    std::vector<Listener> listeners_;
};

// The editor's table (registered under "hssdk::ImageDoc" while the name is
// free).
const hssdk::ImageDocServices& editorImageDocServices();
