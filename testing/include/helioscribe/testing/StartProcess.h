#pragma once
// CreateProcessW for tests that start programs. Under heavy parallel load the
// system now and then refuses a start with ERROR_INTERNAL_ERROR although the
// same start succeeds a moment later; such a start is tried again a few
// times before the failure is reported. Other errors are reported at once.

#include <windows.h>

namespace helioscribe::testing {

BOOL startProcess(const wchar_t* application, wchar_t* commandLine, BOOL inheritHandles, DWORD flags,
                  const wchar_t* directory, STARTUPINFOW* startup, PROCESS_INFORMATION* process);

} // namespace helioscribe::testing
