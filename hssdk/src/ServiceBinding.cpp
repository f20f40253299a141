#include "hssdk/ServiceBinding.h"

#include "hssdk/ActionQueue.h"
#include "hssdk/Allocator.h"
#include "hssdk/App.h"
#include "hssdk/AppProgress.h"
#include "hssdk/Batch.h"
#include "hssdk/Curve.h"
#include "hssdk/DisplayBufferUtil.h"
#include "hssdk/File.h"
#include "hssdk/FormatError.h"
#include "hssdk/GdiObject.h"
#include "hssdk/Image.h"
#include "hssdk/ImageActions.h"
#include "hssdk/ImageBuffer.h"
#include "hssdk/ImageDirectory.h"
#include "hssdk/ImageDoc.h"
#include "hssdk/ImageDocState.h"
#include "hssdk/ImageSaveOptions.h"
#include "hssdk/ImageUtil.h"
#include "hssdk/ImageWarping.h"
#include "hssdk/MemoryFileHelper.h"
#include "hssdk/Properties.h"
#include "hssdk/TaskRun.h"
#include "hssdk/Threads.h"

namespace hssdk {

const NamingServices* namingServices = nullptr;
// Tables without a client class of their own.
const GdiObjectServices* gdiObjectServices = nullptr;
const DisplayBufferUtilServices* displayBufferUtilServices = nullptr;
void (*guiServicesBinder)() = nullptr;

namespace {

template <typename Table>
void bind(const Table*& pointer, const char* name) {
    pointer = static_cast<const Table*>(lookupServices(name));
}

} // namespace

void* lookupServices(const char* name) {
    return namingServices ? namingServices->lookup(name) : nullptr;
}

void* lookupServiceObject(const char* name) {
    return namingServices ? namingServices->lookupObject(name) : nullptr;
}

// The window group's names, in binding order: "hssdk::Properties",
// "hssdk::Window", "hssdk::Form", "hssdk::Dialog", "hssdk::Control",
// "hssdk::Button", "hssdk::Edit", "hssdk::Slider", "hssdk::TabControl",
// "hssdk::GridCell", "hssdk::GridControl", "hssdk::ScrollBar",
// "hssdk::ComboBox", "hssdk::FileDialog", "hssdk::ChooseColorDialog",
// "hssdk::FolderDialog", "hssdk::Allocator", "hssdk::Mutex", "hssdk::File",
// "hssdk::StringHelper", "hssdk::GdiObject", "hssdk::Bitmap", "hssdk::Brush",
// "hssdk::Pen", "hssdk::Font", "hssdk::Dc", "hssdk::MemoryDc",
// "hssdk::PaintDc", "hssdk::WindowDc", "hssdk::ScreenDc". Only the names
// whose clients this SDK has are bound; each new client adds its line here
// in that order.
void bindWindowServices() {
    bind(propertiesServices, "hssdk::Properties");
    bind(allocatorServices, "hssdk::Allocator");
    bind(mutexServices, "hssdk::Mutex");
    bind(fileServices, "hssdk::File");
    bind(stringHelperServices, "hssdk::StringHelper");
    bind(gdiObjectServices, "hssdk::GdiObject");
    if (guiServicesBinder) guiServicesBinder();
}

void bindFormatServices() {
    bind(imageDirectoryServices, "hssdk::ImageDirectory");
    bind(imageDirectoryEntryServices, "hssdk::ImageDirectoryEntry");
    bind(imageSaveOptionsServices, "hssdk::ImageSaveOptions");
    bind(formatErrorServices, "hssdk::FormatError");
}

// The image group's names, in binding order: "hssdk::Batch", "hssdk::Image",
// "hssdk::ImageLayer", "hssdk::ImageBuffer", "hssdk::ImageUtil",
// "hssdk::ImageWarping", "hssdk::ImageDoc", "hssdk::ImageDocState",
// "hssdk::DisplayBufferUtil", "hssdk::App", "hssdk::ActionQueue",
// "hssdk::ActionPipeline", "hssdk::Curve", "hssdk::DiscreteCurve",
// "hssdk::PolynomialCurve", "hssdk::AppProgress", "hssdk::TaskRun". Only the
// names whose clients this SDK has are bound; each new client adds its line
// here in that order.
void bindImageServices() {
    bind(batchServices, "hssdk::Batch");
    bind(imageServices, "hssdk::Image");
    bind(imageLayerServices, "hssdk::ImageLayer");
    bind(imageBufferServices, "hssdk::ImageBuffer");
    bind(imageUtilServices, "hssdk::ImageUtil");
    bind(imageWarpingServices, "hssdk::ImageWarping");
    bind(imageDocServices, "hssdk::ImageDoc");
    bind(imageDocStateServices, "hssdk::ImageDocState");
    bind(displayBufferUtilServices, "hssdk::DisplayBufferUtil");
    bind(appServices, "hssdk::App");
    bind(actionQueueServices, "hssdk::ActionQueue");
    bind(actionPipelineServices, "hssdk::ActionPipeline");
    bind(curveServices, "hssdk::Curve");
    bind(discreteCurveServices, "hssdk::DiscreteCurve");
    bind(polynomialCurveServices, "hssdk::PolynomialCurve");
    bind(appProgressServices, "hssdk::AppProgress");
    bind(taskRunServices, "hssdk::TaskRun");
}

// The editor's own group, bound after the others: "hssdk::ConditionVariable",
// "hssdk::ThreadBase", "hssdk::MemoryFileHelper".
void bindThreadServices() {
    bind(conditionVariableServices, "hssdk::ConditionVariable");
    bind(threadBaseServices, "hssdk::ThreadBase");
    bind(memoryFileHelperServices, "hssdk::MemoryFileHelper");
}

void bindImageActionServices() {
    bind(imageLoadActionServices, "hssdk::ImageLoadAction");
    bind(imageSaveActionServices, "hssdk::ImageSaveAction");
}

void bindServices() {
    bindWindowServices();
    bindFormatServices();
    bindImageServices();
}

} // namespace hssdk
