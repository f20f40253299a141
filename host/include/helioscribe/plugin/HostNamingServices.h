#pragma once
// The host program's naming service published to plug-ins as the six-entry
// hssdk::NamingServices table under "hssdk::NamingService". The unit's static
// initialiser registers it before main runs; the table is static, never
// changes and must not be called after the naming service's last release.

#include "hssdk/NamingServices.h"

namespace helioscribe::plugin {

// Fills the table and adds it to the host's naming service.
void registerNamingServices();

// The table itself (the same address the naming service holds).
const hssdk::NamingServices* namingServicesTable();

} // namespace helioscribe::plugin
