// A stand-in for the trace viewer program, for tests only: a GUI program
// that announces itself as the framework expects, pumps messages (so the
// framework's wait for its input-idle state returns), and appends every
// text that arrives to the file named by the environment variable
// HELIO_TRACE_LOG. It ends when a text "tyxTrace : quit\n" arrives.

#include "helioscribe/testing/TraceViewer.h"

#include <cstdio>
#include <string>

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    wchar_t logPath[MAX_PATH] = {};
    if (!GetEnvironmentVariableW(L"HELIO_TRACE_LOG", logPath, MAX_PATH)) return 1;
    helioscribe::testing::TraceViewer viewer;
    SetTimer(nullptr, 0, 20, nullptr);
    size_t logged = 0;
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        if (message.message != WM_TIMER) continue;
        std::vector<std::string> writes = viewer.Writes();
        for (; logged < writes.size(); ++logged) {
            if (FILE* log = _wfopen(logPath, L"ab")) {
                std::fwrite(writes[logged].data(), 1, writes[logged].size(), log);
                std::fclose(log);
            }
            if (writes[logged] == "tyxTrace : quit\n") return 0;
        }
    }
    return 0;
}
