#pragma once
// Pulls the core's table units (and the system library's) into a binary
// that links the static libraries, so their static initialisers register
// the tables; see helioscribe/system/ServiceTables.h.

namespace helioscribe::core {

void linkCoreServiceTables();

} // namespace helioscribe::core
