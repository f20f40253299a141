// The file calls of one save over an existing file, timed one by one: what
// the editor's save makes of the system whatever the format, beside the
// calls of a writer that just overwrites its file. Under Wine every one of
// them is a request to its server.
//
//   save_file_calls.exe FOLDER [rounds] [bytes] [other files]
//
// rounds: saves timed, their mean printed (50); bytes: the file's size
// (72,000, a small JPEG's); other files: empty files made in FOLDER first,
// as a photographer's folder holds them (0). Prints one line a call:
//   call <name> <microseconds>
// and the sums of both kinds of save:
//   save ours <microseconds> plain <microseconds>

#include <windows.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

struct Call {
    const char* name;
    bool ours; // a call of our save (else of the plain overwrite)
    double total = 0;
};

// Times fn into call.
template <typename Fn>
void timed(Call& call, Fn fn) {
    const Clock::time_point start = Clock::now();
    fn();
    call.total += std::chrono::duration<double, std::micro>(Clock::now() - start).count();
}

bool exists(const std::wstring& path) {
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW(path.c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return false;
    FindClose(search);
    return true;
}

HANDLE createNew(const std::wstring& path) {
    return CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
}

void writeAll(HANDLE file, const std::vector<char>& bytes) {
    DWORD written = 0;
    if (!WriteFile(file, bytes.data(), DWORD(bytes.size()), &written, nullptr) || written != bytes.size()) {
        std::fprintf(stderr, "can't write: error %lu\n", GetLastError());
        std::exit(1);
    }
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: save_file_calls FOLDER [rounds] [bytes] [other files]\n");
        return 2;
    }
    const std::string folderText = argv[1];
    const std::wstring folder(folderText.begin(), folderText.end());
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 50;
    const size_t size = argc > 3 ? size_t(std::max(1, std::atoi(argv[3]))) : 72000;
    const int others = argc > 4 ? std::max(0, std::atoi(argv[4])) : 0;
    CreateDirectoryW(folder.c_str(), nullptr);
    for (int i = 0; i < others; ++i) {
        HANDLE file = CreateFileW((folder + L"\\other-" + std::to_wstring(i) + L".jpg").c_str(), GENERIC_WRITE, 0,
                                  nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
    }
    const std::wstring target = folder + L"\\photo.jpg";
    const std::wstring plainTarget = folder + L"\\plain.jpg";
    const std::wstring temporary = folder + L"\\~~helio~photo.jpg~1";
    const std::wstring scratch = temporary + L".~save" + std::to_wstring(GetCurrentProcessId()) + L"-0";
    const std::vector<char> bytes(size, 'x');
    for (const std::wstring& name : {target, plainTarget}) {
        HANDLE file = CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE) {
            std::fprintf(stderr, "can't make the files in the folder: error %lu\n", GetLastError());
            return 1;
        }
        CloseHandle(file);
    }

    enum { targetThere, killedSaves, nameFree, temporaryMade, fullPath, leftovers, scratchMade, write, flush, close,
           intoTemporary, intoTarget, plainOpen, plainWrite, plainClose, calls };
    Call call[calls] = {{"target-exists", true},       {"killed-saves-search", true}, {"temporary-name-free", true},
                        {"temporary-made", true},      {"full-path", true},           {"leftovers-search", true},
                        {"scratch-made", true},        {"write", true},               {"flush", true},
                        {"close", true},               {"rename-to-temporary", true}, {"rename-to-target", true},
                        {"plain-open", false},         {"plain-write", false},        {"plain-close", false}};
    for (int round = 0; round < rounds; ++round) {
        timed(call[targetThere], [&] { exists(target); });
        timed(call[killedSaves], [&] { exists(folder + L"\\~~helio~photo.jpg~*.~save*-*"); });
        timed(call[nameFree], [&] { exists(temporary); });
        timed(call[temporaryMade], [&] {
            HANDLE file = CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                                      nullptr);
            if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
        });
        timed(call[fullPath], [&] {
            wchar_t full[MAX_PATH];
            GetFullPathNameW(temporary.c_str(), MAX_PATH, full, nullptr);
        });
        timed(call[leftovers], [&] { exists(temporary + L".~save*-*"); });
        HANDLE file = INVALID_HANDLE_VALUE;
        timed(call[scratchMade], [&] { file = createNew(scratch); });
        if (file == INVALID_HANDLE_VALUE) {
            std::fprintf(stderr, "can't make the scratch file: error %lu\n", GetLastError());
            return 1;
        }
        timed(call[write], [&] { writeAll(file, bytes); });
        timed(call[flush], [&] { FlushFileBuffers(file); });
        timed(call[close], [&] { CloseHandle(file); });
        timed(call[intoTemporary], [&] {
            MoveFileExW(scratch.c_str(), temporary.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
        });
        timed(call[intoTarget], [&] {
            MoveFileExW(temporary.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
        });

        HANDLE plain = INVALID_HANDLE_VALUE;
        timed(call[plainOpen], [&] {
            plain = CreateFileW(plainTarget.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                                nullptr);
        });
        timed(call[plainWrite], [&] { writeAll(plain, bytes); });
        timed(call[plainClose], [&] { CloseHandle(plain); });
    }
    double ours = 0, plain = 0;
    for (const Call& c : call) {
        const double mean = c.total / rounds;
        std::printf("call %s %.1f\n", c.name, mean);
        (c.ours ? ours : plain) += mean;
    }
    std::printf("save ours %.1f plain %.1f\n", ours, plain);
    return 0;
}
