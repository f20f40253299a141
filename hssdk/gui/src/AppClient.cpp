// The GUI half of the application facade and the document client: the
// members that hand out registered window clients or keep a document's
// one client (ObjectUtil). GUI thread only.

#include "hssdk/App.h"
#include "hssdk/ImageDoc.h"
#include "hssdk/gui/ObjectUtil.h"
#include "hssdk/gui/Window.h"

#include <new>
#include <string>

namespace hssdk {

namespace {

Window* mainWindowCache = nullptr;

// Prints through the application's output; nothing when it is unbound.
void report(const char* prefix, const char* text) noexcept {
    try {
        if (appServices && appServices->print) appServices->print((std::string(prefix) + text).c_str());
    } catch (...) {
    }
}

// The registered window client of the handle, else a new registered one.
// Out of memory: "<prefix>bad alloc", null. A registration refused: its
// text, and the new client unregistered.
Window* windowClient(void* handle, const char* prefix) noexcept {
    if (!handle) return nullptr;
    if (Window* known = Window::registered(handle)) return known;
    Window* made = nullptr;
    try {
        made = new Window(handle);
        ObjectUtil::add(handle, made);
    } catch (const std::bad_alloc&) {
        report(prefix, "bad alloc");
        return nullptr;
    } catch (const ObjectUtilException& e) {
        report(prefix, e.what());
    }
    return made;
}

void documentClosed(void* document, void*) { ObjectUtil::remove(document); }

} // namespace

Window* App::getMainWindow() {
    if (mainWindowCache) return mainWindowCache;
    void* handle = appServices && appServices->getMainWindow ? appServices->getMainWindow() : nullptr;
    mainWindowCache = windowClient(handle, "get main window: ");
    return mainWindowCache;
}

Window* App::createToolFrame(Window* owner, Window* client, ImageDoc* document, int32_t x, int32_t y,
                             int32_t width, int32_t height, const void* token) {
    if (!client || !document || !appServices || !appServices->createToolFrame) return nullptr;
    void* frame = appServices->createToolFrame(owner ? owner->getHandle() : nullptr, client->getHandle(),
                                               document->handle, x, y, width, height, &Window::eventCallback,
                                               token ? token : moduleIdentity);
    if (!frame) return nullptr;
    Window* made = nullptr;
    try {
        made = new Window(frame);
        ObjectUtil::add(frame, made);
        return made;
    } catch (const std::bad_alloc&) {
        report("create tool frame: ", "bad alloc");
    } catch (const ObjectUtilException& e) {
        report("create tool frame: ", e.what());
    }
    delete made;
    return nullptr;
}

ImageDoc* ImageDoc::getImageDocument(void* document) {
    if (!document) return nullptr;
    Object* known = ObjectUtil::find(document);
    if (auto* client = dynamic_cast<ImageDoc*>(known)) return client;
    ImageDoc* made = nullptr;
    try {
        made = new ImageDoc(document);
    } catch (const std::bad_alloc&) {
        report("get image document: ", "bad alloc");
        return nullptr;
    }
    try {
        ObjectUtil::add(document, made);
    } catch (const ObjectUtilException& e) {
        report("get image document: ", e.what());
        return made;
    }
    if (imageDocServices && imageDocServices->addCloseListener)
        imageDocServices->addCloseListener(document, &documentClosed, nullptr);
    return made;
}

Window* ImageDoc::getPreviewView() {
    void* view = imageDocServices && imageDocServices->getImageView ? imageDocServices->getImageView(handle) : nullptr;
    return windowClient(view, "get preview view: ");
}

} // namespace hssdk
