// A torn save of a 24-megapixel PFM (6000 x 4000 float RGB, 288 MB): the
// check a start or an open makes of what the save left (its mark read, the
// file found and read whole beside both copies) and the put back a Yes makes
// (the old copy's bytes written into the file and put on the disk), each
// beside what its bytes alone cost in the same run: reading the three files
// through, and writing the old copy's bytes over a file and flushing it.
//
//   torn_bench.exe FOLDER [runs]
//
// runs: tears of the file (3); each is checked and put back once. Lines:
//   check <runs' seconds> best <s> | reading the three files <s>
//   yes <runs' seconds> best <s> | copying the old data over a file <s>

#include "helioscribe/system/ScratchFile.h"
#include "helioscribe/system/Utf.h"
#include "helioscribe/testing/TornSaves.h"

#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// A PFM of the size whose samples depend on the seed.
std::string picture(int width, int height, float seed) {
    std::string bytes = "PF\n" + std::to_string(width) + " " + std::to_string(height) + "\n-1.0\n";
    const size_t header = bytes.size();
    bytes.resize(header + size_t(width) * height * 3 * sizeof(float));
    float* samples = reinterpret_cast<float*>(bytes.data() + header);
    for (size_t i = 0; i < size_t(width) * height * 3; ++i) samples[i] = seed + float(i % 1021) * 0.001f;
    return bytes;
}

bool writeInPlace(const std::string& path, const std::string& bytes) {
    HANDLE file = CreateFileW(helioscribe::system::utf8ToWide(path).c_str(), GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                              0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    bool ok = true;
    for (size_t at = 0; ok && at < bytes.size(); at += 1u << 24) {
        DWORD put = 0;
        const DWORD piece = DWORD(std::min<size_t>(bytes.size() - at, 1u << 24));
        ok = WriteFile(file, bytes.data() + at, piece, &put, nullptr) && put == piece;
    }
    ok = ok && SetEndOfFile(file) && FlushFileBuffers(file);
    CloseHandle(file);
    return ok;
}

// Reads the files through in pieces of 1 MiB, as the check does.
void readThrough(const std::vector<std::string>& paths) {
    std::vector<char> piece(1u << 20);
    for (const std::string& path : paths) {
        HANDLE file = CreateFileW(helioscribe::system::utf8ToWide(path).c_str(), GENERIC_READ, FILE_SHARE_READ,
                                  nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
        DWORD got = 0;
        while (file != INVALID_HANDLE_VALUE && ReadFile(file, piece.data(), DWORD(piece.size()), &got, nullptr) && got)
            ;
        if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
    }
}

std::string list(const std::vector<double>& times) {
    std::string text;
    char one[32];
    for (double t : times) {
        std::snprintf(one, sizeof one, "%s%.3f", text.empty() ? "" : " ", t);
        text += one;
    }
    return text;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: torn_bench FOLDER [runs]\n");
        return 2;
    }
    const std::string folder = argv[1];
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
    const std::string shot = folder + "\\shot.pfm", second = folder + "\\second.pfm";
    const std::string old = picture(6000, 4000, 0.25f), fresh = picture(6000, 4000, 4.0f);
    DeleteFileW(helioscribe::system::utf8ToWide(second).c_str());
    if (!writeInPlace(shot, old) ||
        !CreateHardLinkW(helioscribe::system::utf8ToWide(second).c_str(), helioscribe::system::utf8ToWide(shot).c_str(),
                         nullptr)) {
        std::fprintf(stderr, "torn_bench: can't make %s with a second name\n", shot.c_str());
        return 1;
    }
    std::vector<double> checks, yeses, reads, copies;
    for (int run = 0; run < runs; ++run) {
        if (!writeInPlace(shot, old)) {
            std::fprintf(stderr, "torn_bench: can't write %s\n", shot.c_str());
            return 1;
        }
        const helioscribe::testing::TornSaveFiles kept = helioscribe::testing::tearSave(shot, fresh, fresh.size() / 2);
        if (kept.old.empty()) {
            std::fprintf(stderr, "torn_bench: the save did not end torn\n");
            return 1;
        }
        Clock::time_point start = Clock::now();
        std::vector<helioscribe::system::TornSave> torn = helioscribe::system::removeEndedSaves(shot);
        checks.push_back(since(start));
        if (torn.size() != 1 || torn[0].state() != helioscribe::system::TornState::torn) {
            std::fprintf(stderr, "torn_bench: the torn save was not found torn\n");
            return 1;
        }
        start = Clock::now();
        const helioscribe::system::TornSettled settled = torn[0].settle(helioscribe::system::TornSaveAnswer::putBack);
        yeses.push_back(since(start));
        if (settled != helioscribe::system::TornSettled::done) {
            std::fprintf(stderr, "torn_bench: the old picture was not put back\n");
            return 1;
        }
        start = Clock::now();
        readThrough({shot, kept.old, kept.scratch});
        reads.push_back(since(start));
        start = Clock::now();
        writeInPlace(kept.scratch, old);
        copies.push_back(since(start));
        DeleteFileW(helioscribe::system::utf8ToWide(kept.old).c_str());
        DeleteFileW(helioscribe::system::utf8ToWide(kept.scratch).c_str());
    }
    const auto best = [](const std::vector<double>& times) { return *std::min_element(times.begin(), times.end()); };
    std::printf("check %s best %.3f | reading the three files %.3f\n", list(checks).c_str(), best(checks), best(reads));
    std::printf("yes %s best %.3f | copying the old data over a file %.3f\n", list(yeses).c_str(), best(yeses),
                best(copies));
    DeleteFileW(helioscribe::system::utf8ToWide(second).c_str());
    DeleteFileW(helioscribe::system::utf8ToWide(shot).c_str());
    return 0;
}
