#pragma once
// The trace channel: printf-style diagnostics written to a separate trace
// viewer program. The viewer announces itself through the named file mapping
// "_tyx_trace_": at offset 0 an 8-byte handle value valid in the viewer's
// process (trace texts are written to it), at offset 8 the viewer's 4-byte
// process id. Each trace writes exactly the bytes of its formatted text, in
// one WriteFile, without terminator or added line end.
//
// Tracing is off when the library loads; the program switches it on. The
// first trace afterwards connects to the viewer, or starts tyxTrace.exe from
// the program's own folder and connects once it waits for input; the
// connection lasts until process exit. Any failure switches tracing off: no
// viewer and none started silently; a text longer than 16384 bytes, or a
// failed write, with a box captioned "tyxTrace" through showMessageBox.
//
// By convention a text names the class, then " : warning : " or
// " : error : ", then the message and a line end. Nothing is locked: meant
// for the GUI thread.

#include "tyx/CountedRef.h"
#include "tyx/Tyx.h"

namespace tyx {

// Largest text one trace writes, in bytes.
constexpr size_t kTraceLimit = 16384;

TYX_API void trace(const char* format, ...);
// 0 off, anything else on.
TYX_API void setTraceEnabled(int enabled);
// The system's UTF-16 text for an error code, freed with LocalFree when the
// last reference goes; empty when the system has none.
TYX_API CountedRef<wchar_t> systemErrorMessage(DWORD errorCode);

} // namespace tyx
