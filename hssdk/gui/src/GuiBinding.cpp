/*
 * Defines the GUI service pointers and fills them, along with the drawing pointers defined
 * elsewhere, from the host's named tables. Static initialisers only store function addresses; the
 * lookups happen when bindGuiServices is called through guiServicesBinder.
 */
#include "hssdk/FileDialog.h"
#include "hssdk/ImageDoc.h"
#include "hssdk/ServiceBinding.h"
#include "hssdk/gui/ControlTables.h"
#include "hssdk/gui/GdiTables.h"
#include "hssdk/gui/GridTables.h"
#include "hssdk/gui/WindowServices.h"

namespace hssdk {

// Null until the binder runs, so code that runs earlier must not rely on them.
const WindowServices* windowServices = nullptr;
const ControlServices* controlServices = nullptr;
const DialogServices* dialogServices = nullptr;
const FormServices* formServices = nullptr;
const ButtonServices* buttonServices = nullptr;
const EditServices* editServices = nullptr;
const SliderServices* sliderServices = nullptr;
const TabControlServices* tabControlServices = nullptr;
const GridCellServices* gridCellServices = nullptr;
const GridControlServices* gridControlServices = nullptr;
const ScrollBarServices* scrollBarServices = nullptr;
const ComboBoxServices* comboBoxServices = nullptr;
const FileDialogServices* fileDialogServices = nullptr;

namespace {

// The table type is deduced from the pointer and the cast is unchecked, so a name paired with the
// wrong pointer would still compile. A null lookup result is stored as it is.
template <typename Table>
void bind(const Table*& pointer, const char* name) {
    pointer = static_cast<const Table*>(lookupServices(name));
}

// Linked in with the first GUI client a deliverable uses.
[[maybe_unused]] const bool binderSet = (guiServicesBinder = &bindGuiServices, true);
// Command plug-ins with windows get the document clients of the GUI half.
[[maybe_unused]] const bool documentsSet = (imageDocumentOf = &ImageDoc::getImageDocument, true);

} // namespace

// Calling this again looks up each table anew and overwrites the earlier pointers.
void bindGuiServices() {
    bind(windowServices, "hssdk::Window");
    bind(formServices, "hssdk::Form");
    bind(dialogServices, "hssdk::Dialog");
    bind(controlServices, "hssdk::Control");
    bind(buttonServices, "hssdk::Button");
    bind(editServices, "hssdk::Edit");
    bind(sliderServices, "hssdk::Slider");
    bind(tabControlServices, "hssdk::TabControl");
    bind(gridCellServices, "hssdk::GridCell");
    bind(gridControlServices, "hssdk::GridControl");
    bind(scrollBarServices, "hssdk::ScrollBar");
    bind(comboBoxServices, "hssdk::ComboBox");
    bind(bitmapServices, "hssdk::Bitmap");
    bind(brushServices, "hssdk::Brush");
    bind(penServices, "hssdk::Pen");
    bind(fontServices, "hssdk::Font");
    bind(dcServices, "hssdk::Dc");
    bind(memoryDcServices, "hssdk::MemoryDc");
    bind(paintDcServices, "hssdk::PaintDc");
    bind(windowDcServices, "hssdk::WindowDc");
    bind(screenDcServices, "hssdk::ScreenDc");
    bind(fileDialogServices, "hssdk::FileDialog");
}

} // namespace hssdk
