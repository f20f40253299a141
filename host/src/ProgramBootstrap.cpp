/*
 * Puts one plug-in into the registry and then renews the service pointers, first those of the
 * DLLs, then the program's own.
 */
#include "helioscribe/plugin/ProgramBootstrap.h"

#include "helioscribe/system/NamingService.h"
#include "helioscribe/system/Paths.h"
#include "hssdk/ServiceBinding.h"

#include <string>

namespace helioscribe::plugin {

void loadProgramPlugIns(const char* pattern, const char* version, Registry& registry,
                        const char* directory, ModuleWrapper* wrapper) {
    // Directory "C:/app" and pattern "hscore" give "C:/app/hscore.dll"; an empty directory gives
    // the bare file name.
    std::string path = directory ? std::string(directory) : system::directory(system::moduleFileName());
    if (!path.empty()) path += '/';
    path += pattern ? pattern : "";
    path += system::Module::extension();

    // The null kind binds objects of every kind, "class" ones first.
    registry.loadPlugIns(path.c_str(), version, wrapper, nullptr);
    registry.updateServices();

    hssdk::namingServices = static_cast<const hssdk::NamingServices*>(
        system::NamingService::instance()->lookup("hssdk::NamingService"));
    hssdk::bindWindowServices();
    hssdk::bindFormatServices();
    hssdk::bindImageServices();
}

} // namespace helioscribe::plugin
