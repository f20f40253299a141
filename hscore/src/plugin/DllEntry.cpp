// The core plug-in's DLL entry point. Threads the library did not start
// (the program's own, a plug-in's) get a thread record on their first wait or
// per-thread text, and with it their region pool, wait event and error
// texts; nothing else sees them end, so each is freed here when its thread
// detaches. At process detach (unload or exit) the calling thread's record
// goes the same way, before the static destructors free the thread slot.

#include <windows.h>

#include "helioscribe/system/Thread.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID) {
    if (reason == DLL_THREAD_DETACH || reason == DLL_PROCESS_DETACH) helioscribe::system::releaseCallingThread();
    return TRUE;
}
