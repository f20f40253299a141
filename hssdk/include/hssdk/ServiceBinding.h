#pragma once
// The SDK copy's link to the host: the host's naming table and the lookups
// through it. Every deliverable that links the SDK has its own copy of these
// globals. Binding runs on the thread that loads plug-ins, before any bound
// table is used from another thread.

#include "hssdk/NamingServices.h"

namespace hssdk {

// The host's naming table; null until the first init of the DLL (or the
// program's bootstrap) stores it.
extern const NamingServices* namingServices;

// NamingServices::lookup / lookupObject through namingServices; null while
// unbound or when the name is not registered.
void* lookupServices(const char* name);
void* lookupServiceObject(const char* name);

// Looks every service table of the SDK copy up again by name, in the
// plug-in order: window, format, image. A DLL that must see tables published
// after its first init exports updateServices (no arguments, no result) and
// calls this from it.
void bindServices();

// The three groups. Each assigns every table pointer of its group from a
// lookup by name, so a name that is no longer registered leaves a null
// pointer even where an earlier binding had set it.
void bindWindowServices();
void bindFormatServices();
void bindImageServices();
// The condition-variable, thread and memory-file tables, which only the
// editor binds (after its image actions) and a plug-in that uses those
// clients binds itself.
void bindThreadServices();

// The binder of the SDK's GUI half (hssdk_gui), which its static initialiser
// sets in a deliverable that links it; bindWindowServices calls it last.
extern void (*guiServicesBinder)();

} // namespace hssdk
