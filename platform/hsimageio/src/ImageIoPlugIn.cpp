// The plug-in object of hsimageio. The programs load this DLL from their own
// folder before the core plug-in, so the first init binds an SDK copy that
// does not yet see the core's tables (the FormatError table among them);
// updateServices, which the programs call after every load, binds it again.

#include "Services.h"

#include "hssdk/PlugIn.h"
#include "hssdk/ServiceBinding.h"

namespace hsimageio {
namespace {

class ImageIoPlugIn : public hssdk::ClassPlugIn {
public:
    int32_t init() override { return publishServices() ? 1 : 0; }
    int32_t exit() override {
        withdrawServices();
        return 1;
    }
    const char* description() override { return "Helioscribe image file formats"; }
};

ImageIoPlugIn plugIn;

} // namespace
} // namespace hsimageio

extern "C" __declspec(dllexport) void updateServices() { hssdk::bindServices(); }
