#pragma once
// The editor's service tables for plug-in windows register themselves
// during static initialisation; a program that links the editor calls this
// once so that the units holding them are part of it. True when every
// table is registered.
bool linkPlugInWindowServices();
