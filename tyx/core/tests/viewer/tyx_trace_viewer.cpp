// A stand-in for the trace viewer program, for tests only: a GUI program
// that announces itself as the framework expects, pumps messages (so the
// framework's wait for its input-idle state returns), and appends every
// text that arrives to the file named by the environment variable
// HELIO_TRACE_LOG. It ends when a text "tyxTrace : quit\n" arrives.

#include "helioscribe/testing/TraceViewer.h"

#include <cstdio>
#include <exception>
#include <optional>
#include <string>

namespace {

// A failure on standard error and, when there is one, in the log, where the
// test reading it sees it: the program has no console.
int fail(const wchar_t* logPath, const std::string& why) {
    const std::string line = "tyxTrace: " + why + "\n";
    std::fputs(line.c_str(), stderr);
    if (*logPath)
        if (FILE* log = _wfopen(logPath, L"ab")) {
            std::fwrite(line.data(), 1, line.size(), log);
            std::fclose(log);
        }
    return 1;
}

} // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    wchar_t logPath[MAX_PATH] = {};
    if (!GetEnvironmentVariableW(L"HELIO_TRACE_LOG", logPath, MAX_PATH))
        return fail(logPath, "HELIO_TRACE_LOG names no log file");
    std::optional<helioscribe::testing::TraceViewer> viewer;
    try {
        viewer.emplace();
    } catch (const std::exception& failure) {
        return fail(logPath, failure.what());
    }
    SetTimer(nullptr, 0, 20, nullptr);
    size_t logged = 0;
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        if (message.message != WM_TIMER) continue;
        std::vector<std::string> writes = viewer->Writes();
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
