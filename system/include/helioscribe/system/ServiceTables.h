#pragma once
// A static library's unit that nothing references is left out of the
// binary, and with it the static initialiser that registers its service
// table. A deliverable that publishes the library's tables (the core plug-
// in) calls linkSystemServiceTables() once, which references every table
// unit, so all of them are linked in and registered before main or DllMain.

namespace helioscribe::system {

// Does nothing at run time; calling it is what pulls the units in.
void linkSystemServiceTables();

} // namespace helioscribe::system
