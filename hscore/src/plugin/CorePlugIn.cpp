#include "helioscribe/core/CorePlugIn.h"

#include "helioscribe/core/AppServices.h"
#include "helioscribe/core/CoreServiceTables.h"
#include "helioscribe/core/GlobalActionVector.h"
#include "helioscribe/core/PropertiesServices.h"
#include "helioscribe/core/SystemProperties.h"
#include "helioscribe/curve/CurveServices.h"
#include "helioscribe/file/ImageActions.h"
#include "helioscribe/image/BlockCache.h"
#include "helioscribe/image/DisplayBufferUtilServices.h"
#include "helioscribe/image/ImageBufferServices.h"
#include "helioscribe/image/ImageDocStateServices.h"
#include "helioscribe/image/ImageServices.h"
#include "helioscribe/image/ImageUtilServices.h"
#include "helioscribe/image/ImageWarpingServices.h"
#include "helioscribe/image/PixelConverters.h"
#include "helioscribe/image/RegionRunner.h"
#include "helioscribe/system/MessageBox.h"
#include "helioscribe/system/NamingService.h"
#include "helioscribe/system/ServiceTables.h"
#include "hssdk/Exceptions.h"
#include "hssdk/ServiceBinding.h"

#include <new>
#include <string>
#include <vector>

namespace helioscribe::core {

namespace {

// Keeps hscore's own naming service alive as long as the plug-in object.
system::NamingServiceUser namingServiceUser;

std::vector<std::string> ownServiceNames() {
    std::vector<std::string> names;
    system::NamingService::instance()->listNames(names);
    return names;
}

const hssdk::NamingServices& host() { return hssdk::requireService(hssdk::namingServices, "hssdk::NamingService"); }

int32_t isGlobalBatchBusy(void* handle) {
    return hssdk::batchServices && hssdk::batchServices->isBusy(handle) ? 1 : 0;
}

// The handler the core's boxes had before the host's road was put in.
system::MessageBoxHandler previousBoxes = nullptr;
bool hostBoxes = false;

// The core's boxes, those of the init among them, take the program's own
// road when the program offers one.
void takeHostBoxes() {
    const auto* boxes = static_cast<const system::MessageBoxTable*>(host().lookup(system::messageBoxTableName));
    if (!boxes || !boxes->show || hostBoxes) return;
    previousBoxes = system::setMessageBoxHandler(boxes->show);
    hostBoxes = true;
}

void leaveHostBoxes() {
    if (!hostBoxes) return;
    system::setMessageBoxHandler(previousBoxes);
    hostBoxes = false;
}

void createGlobalBatch() {
    CorePlugIn::globalBatch = new hssdk::Batch();
    setAppBatch(CorePlugIn::globalBatch->handle, isGlobalBatchBusy);
}

// Ends the batch: a child still running is terminated, the queue dropped and
// the batch thread joined before this returns.
void deleteGlobalBatch() {
    setAppBatch(nullptr, nullptr);
    delete CorePlugIn::globalBatch;
    CorePlugIn::globalBatch = nullptr;
}

} // namespace

hssdk::Properties* CorePlugIn::systemProperties = nullptr;
hssdk::Properties* CorePlugIn::userProperties = nullptr;
hssdk::Batch* CorePlugIn::globalBatch = nullptr;

CorePlugIn::CorePlugIn() {
    // Referencing every table unit keeps them, and with them their
    // registrations, in the DLL.
    helioscribe::system::linkSystemServiceTables();
    linkCoreServiceTables();
    static const void* volatile imageTables[] = {
        &image::imageBufferServices(), &image::displayBufferUtilServices(), &image::imageServices(),
        &image::imageLayerServices(),  &image::imageDocStateServices(),   &image::imageWarpingServices(),
        &image::imageUtilServices()};
    (void)imageTables;
    static const void* volatile curveTables[] = {&curve::curveServices(), &curve::discreteCurveServices(),
                                                 &curve::polynomialCurveServices()};
    (void)curveTables;
    static const void* volatile fileTables[] = {&file::imageLoadActionServices(), &file::imageSaveActionServices()};
    (void)fileTables;
}

int32_t CorePlugIn::init() {
    systemProperties = nullptr;
    userProperties = nullptr;
    globalActionVector = nullptr;

    image::installRegionStages();
    image::keepRegionPools();
    image::startBlockCache();

    // The core's FormatError replaces any the host registered on its own.
    host().remove("hssdk::FormatError");
    try {
        takeHostBoxes();
        system::NamingService* own = system::NamingService::instance();
        for (const std::string& name : ownServiceNames())
            host().add(name.c_str(), own->lookup(name.c_str()), nullptr);

        hssdk::bindImageServices();
        hssdk::bindWindowServices();
        hssdk::bindFormatServices();

        hssdk::requireService(hssdk::propertiesServices, "hssdk::Properties");
        systemProperties = new hssdk::Properties(createPropertyHandle(KeyRule::anyPair));
        if (!systemProperties->handle) throw std::bad_alloc();
        userProperties = new hssdk::Properties();
        if (!userProperties->handle) throw std::bad_alloc();
        createGlobalBatch();

        PropertyStore& store = *propertyStore(systemProperties->handle);
        initSystemProperties(store);
        initUserConfigLocation(store);
        // After the processor's features are known: the SSE2 converters are
        // stored only when "helio.sse2.support" says the processor has them.
        image::registerPixelConverters();

        auto* table = const_cast<hssdk::PropertiesServices*>(hssdk::propertiesServices);
        host().add("hssdk::SystemProperties", table, systemProperties->handle);
        host().add("hssdk::UserProperties", table, userProperties->handle);

        startGlobalActionVector(systemProperties->getInt("cpu.count"));
    } catch (...) {
        // A failed init leaves the object unbound, and the host frees the
        // DLL at unload without calling exit: nothing of the DLL may stay
        // published, or the host would hand out tables of freed code.
        exit();
        throw;
    }
    return 1;
}

int32_t CorePlugIn::exit() {
    if (hssdk::namingServices) {
        for (const std::string& name : ownServiceNames()) hssdk::namingServices->remove(name.c_str());
        hssdk::namingServices->remove("hssdk::SystemProperties");
        hssdk::namingServices->remove("hssdk::UserProperties");
    }
    delete systemProperties;
    delete userProperties;
    deleteGlobalBatch();
    stopGlobalActionVector();
    image::stopRegionPools();
    image::stopBlockCache();
    systemProperties = nullptr;
    userProperties = nullptr;
    leaveHostBoxes();
    return 1;
}

namespace {

CorePlugIn corePlugIn;

} // namespace

} // namespace helioscribe::core
