#include "helioscribe/testing/StartProcess.h"

namespace helioscribe::testing {

BOOL startProcess(const wchar_t* application, wchar_t* commandLine, BOOL inheritHandles, DWORD flags,
                  const wchar_t* directory, STARTUPINFOW* startup, PROCESS_INFORMATION* process) {
    for (int attempt = 1;; ++attempt) {
        if (CreateProcessW(application, commandLine, nullptr, nullptr, inheritHandles, flags, nullptr, directory,
                           startup, process))
            return TRUE;
        const DWORD error = GetLastError();
        if (error != ERROR_INTERNAL_ERROR || attempt == 5) {
            SetLastError(error);
            return FALSE;
        }
        Sleep(200 * attempt);
    }
}

} // namespace helioscribe::testing
