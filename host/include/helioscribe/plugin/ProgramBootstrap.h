#pragma once
// The start of every program: load a program plug-in (the core plug-in
// hscore, the image-format plug-in hsimageio) from the program's own folder,
// let every DLL loaded so far bind its services again, and bind the
// program's own SDK copy to what the plug-ins published. Called once per
// plug-in, so a DLL loaded earlier sees the tables of a later one.
//
// Threads: the program's main thread, before it starts any other.

#include "helioscribe/plugin/Registry.h"

namespace helioscribe::plugin {

// Loads "<directory>/<pattern>.dll" into the registry (directory null: the
// folder of the program's executable) with the version, then calls every
// DLL's updateServices and rebinds the program's SDK copy. PlugInException
// from the loader passes on, and then nothing is rebound.
void loadProgramPlugIns(const char* pattern, const char* version, Registry& registry,
                        const char* directory, ModuleWrapper* wrapper);

} // namespace helioscribe::plugin
