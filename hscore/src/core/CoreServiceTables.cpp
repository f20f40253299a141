/*
 * Keeps the core service tables, and the registrations beside them, in a static link.
 */
#include "helioscribe/core/CoreServiceTables.h"

#include "helioscribe/core/AppServices.h"
#include "helioscribe/core/FormatErrorServices.h"
#include "helioscribe/core/PropertiesServices.h"
#include "helioscribe/system/ServiceTables.h"

namespace helioscribe::core {

void linkCoreServiceTables() {
    helioscribe::system::linkSystemServiceTables();
    // Volatile elements force the stores, so the references survive optimisation.
    const void* volatile tables[] = {appServiceTable, propertiesServiceTable, &formatErrorServiceTable};
    (void)tables;
}

} // namespace helioscribe::core
