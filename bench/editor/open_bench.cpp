// The editor at work on large images, inside this process: its entry runs as
// helioscribe.exe's does (its libraries and resources beside this program,
// a scratch user folder), while a driver thread works it as a user would.
//
//   open_bench.exe write FILE MEGAPIXELS BITS CHANNELS [COMPRESSION]
//       writes a test image through the image-format plug-in (the format
//       by the extension: .tif, .exr); BITS 32 is float, 16 and 8 unsigned;
//       COMPRESSION is the Compression tag's value (the format's own choice
//       without it).
//   open_bench.exe open FILE [spill]
//       reads the file's bytes through one reused 1 MiB block, then opens it
//       as File > Open does and times the open up to the end of the first
//       paint of its image view. Memory: the process's resident set before
//       the open, its peak during it, and the peak of its anonymous part
//       (sampled every 10 ms; a spill file's mapped pages are file pages).
//       "spill" puts the source buffer into a spill file. A message posted
//       to the main frame every 5 ms meanwhile gives the GUI thread's answer
//       times while the file opens (median, 99th percentile, maximum).
//   open_bench.exe answer FILE [seconds]
//       opens the file, starts the background backup as the resize dialog
//       does, and after the given time (default 1 s, the user choosing)
//       resizes the image to half its width and height. Meanwhile a message
//       is posted to the main frame every 5 ms; the time until the GUI
//       thread takes each one is reported as median, 99th percentile and
//       maximum, idle before, while the backup runs alone, and from the
//       resize's request to its end.
//   open_bench.exe warp FILE rotate ANGLE FILTER [seconds [rounds]]
//   open_bench.exe warp FILE resize PERCENT FILTER [seconds [rounds]]
//       opens the file, then, each round, starts the background backup
//       as the dialog's opening does and waits the given time (default 0 s,
//       the user choosing), rotates (into the bounding box, cropped
//       automatically, as the rotate dialog's defaults are) or resizes as
//       OK does, and times it up to the end of the view's first paint of the
//       new image; then Undo the same way. Beside them, the time a backup
//       of the restored image takes to read back (its restore).
//
//   open_bench.exe steps FILE [changes [folder]]
//       opens the file, then makes the changes (default 10) one after the
//       other as the Image menu does: flip horizontal, 90 degrees
//       clockwise, flip vertical, 90 degrees clockwise, ...; then undoes
//       them all, newest first, and redoes them all. Each step is timed
//       from its request to the end of the view's paint of its picture;
//       the next follows once the checks below are done. Beside them, the
//       floor of a backup and its restore: the picture's bytes written with
//       fwrite and read back with fread into fresh memory, before the
//       changes, before the undos and after the redos (the median of the
//       three is the figure). Memory: each step's peak resident set above
//       the one right after the open, the largest being the walk's. Every
//       change is checked on a grid of marked pixels, every undo and redo
//       against the hash of its picture before; with a folder, tenth-size
//       PPM thumbnails of the opened picture, the first flip and the first
//       turn go there.
//
// Lines start with "open", "answer", "warp", "steps" or "walk" so that the
// scripts can gather them.

#include "app/AppFrame.h"
#include "app/AppFrameMessage.h"
#include "app/HelioscribeApp.h"
#include "app/Program.h"
#include "document/BackupAction.h"
#include "document/ImageChangeActions.h"
#include "document/ImageDoc.h"
#include "views/ImageView.h"

#include "ProgramDriver.h"
#include "SmoothPicture.h"

#include "../ImagePlugIns.h"
#include "helioscribe/plugin/ProgramBootstrap.h"
#include "helioscribe/system/Environment.h"
#include "helioscribe/system/Utf.h"
#include "helioscribe/testing/ShownWindow.h"
#include "hssdk/File.h"
#include "hssdk/Image.h"
#include "hssdk/ImageActions.h"
#include "hssdk/ImageBuffer.h"
#include "hssdk/ImageDirectory.h"
#include "hssdk/ImageSaveOptions.h"
#include "hssdk/ServiceBinding.h"
#include "tyx/MessageBox.h"

#include <windows.h>
#include <psapi.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <thread>
#include <vector>

using programdriver::imageDocuments;
using programdriver::onFrame;
using programdriver::waitOnFrame;
using Clock = std::chrono::steady_clock;

namespace {

double since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// --- Writing a test image ----------------------------------------------------------------

int writeImage(const std::string& path, double megapixels, int bits, int channels, int compression) {
    helioscribe::plugin::Registry registry;
    if (!loadImagePlugIns(registry)) return 1;
    const auto* save =
        registeredTable<hssdk::ImageSaveActionServices>("hssdk::ImageSaveAction");
    if (!save) return 1;
    // A 3:2 frame of the size asked for.
    const int32_t width = int32_t(std::sqrt(megapixels * 1e6 * 1.5));
    const int32_t height = int32_t(megapixels * 1e6 / width);
    const uint32_t format = bits == 32 ? 3 : 1;
    bool ok = false;
    {
        hssdk::ImageBuffer buffer(width, height, uint32_t(channels), uint64_t(bits), format, 1, "source", nullptr, 0);
        if (!buffer.handle) {
            std::fprintf(stderr, "no memory for a %d x %d image\n", width, height);
            return 1;
        }
        // A smooth picture with some noise: neither constant nor random, so
        // compressing formats work as on a photograph.
        bench::SmoothRows rows(width, height, size_t(channels), bits);
        for (int32_t y = 0; y < height; ++y)
            hssdk::imageBufferServices->write(buffer.handle, 0, y, width, 1, rows.row(y), 0);
        hssdk::ImageLayer layer;
        layer.addBuffer(buffer, "RGB");
        hssdk::Image image;
        image.addLayer(layer);
        hssdk::ImageSaveOptions options;
        hssdk::ImageDirectory directory;
        if (channels == 1) {
            directory.addEntry(258, hssdk::entryShort, 1, bits);
            directory.addEntry(339, hssdk::entryShort, 1, int(format));
        } else {
            directory.addEntry(258, hssdk::entryShort, 3, bits, bits, bits);
            directory.addEntry(339, hssdk::entryShort, 3, int(format), int(format), int(format));
        }
        directory.addEntry(262, hssdk::entryShort, 1, channels == 1 ? 1 : 2);
        if (compression > 0) directory.addEntry(259, hssdk::entryShort, 1, compression);
        options.setDirectory("image", directory);
        const std::string extension = path.substr(path.find_last_of('.') + 1);
        void* action = save->addRef(save->create(image.handle, nullptr, nullptr, path.c_str(), extension.c_str(),
                                                 options.handle, nullptr, nullptr, nullptr, nullptr));
        save->execute(action);
        ok = !save->isFailed(action);
        if (!ok) std::fprintf(stderr, "save failed: %s\n", save->getErrorMessage(action));
        save->release(action);
    }
    registry.unloadAll();
    if (ok) std::printf("wrote %s: %d x %d, %d channel(s) of %d bits\n", path.c_str(), width, height, channels, bits);
    return ok ? 0 : 1;
}

// --- Measures ----------------------------------------------------------------------------

// Reads the whole file in 1 MiB steps into one reused block; seconds, and
// the file's size.
double plainRead(const std::string& path, uint64_t& size) {
    const auto start = Clock::now();
    HANDLE file = CreateFileW(helioscribe::system::utf8ToWide(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                              OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (file == INVALID_HANDLE_VALUE) return -1;
    LARGE_INTEGER length{};
    GetFileSizeEx(file, &length);
    size = uint64_t(length.QuadPart);
    std::vector<char> chunk(size_t(1) << 20);
    DWORD got = 0;
    volatile char sink = 0;
    while (ReadFile(file, chunk.data(), DWORD(chunk.size()), &got, nullptr) && got) sink = sink + chunk[got - 1];
    CloseHandle(file);
    return since(start);
}

// The process's memory in MB: its resident set (working set), the peak of
// it, and its anonymous resident part (Wine answers the page-file usage
// with it; a spill file's mapped pages are file pages, not counted there).
struct Memory {
    double rss = 0, peak = 0, anonymous = 0;
};

Memory readMemory() {
    PROCESS_MEMORY_COUNTERS counters{};
    counters.cb = sizeof counters;
    Memory m;
    if (!GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters)) return m;
    m.rss = counters.WorkingSetSize / 1048576.0;
    m.peak = counters.PeakWorkingSetSize / 1048576.0;
    m.anonymous = counters.PagefileUsage / 1048576.0;
    return m;
}

// Samples the anonymous memory every 10 ms until stopped; its peak in MB.
class AnonymousPeak {
public:
    AnonymousPeak()
        : thread_([this] {
              while (!stop_) {
                  peak_ = std::max(peak_.load(), readMemory().anonymous);
                  Sleep(10);
              }
          }) {}
    double Stop() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
        return peak_;
    }
    ~AnonymousPeak() { Stop(); }

private:
    std::atomic<bool> stop_{false};
    std::atomic<double> peak_{0};
    std::thread thread_;
};

// --- The GUI thread's messages, seen by a hook ------------------------------------------

constexpr WPARAM probeMark = 0x4E5031;
constexpr WPARAM paintMark = 0x4E5032;
constexpr WPARAM repaintMark = 0x4E5033;

struct Watch {
    DWORD guiThread = 0;
    // The first paint of an image view with its display buffer: set when
    // the message after it is taken.
    std::atomic<bool> paintSeen{false};
    std::atomic<int64_t> paintDone{0};  // steady-clock ticks
    // A repaint of an image view whose display buffer is this wide: its end
    // once armed with the width (0: not armed).
    std::atomic<int32_t> repaintWidth{0};
    std::atomic<int64_t> repaintDone{0};
    // Probes: post and take times by sequence number.
    std::mutex lock;
    std::vector<Clock::time_point> posted, taken;
};
Watch watch;

LRESULT CALLBACK messageHook(int code, WPARAM removal, LPARAM lParam) {
    if (code == HC_ACTION && removal == PM_REMOVE) {
        const MSG* msg = reinterpret_cast<const MSG*>(lParam);
        if (msg->message == WM_NULL && msg->wParam == probeMark) {
            std::lock_guard<std::mutex> guard(watch.lock);
            const size_t seq = size_t(msg->lParam);
            if (seq < watch.taken.size()) watch.taken[seq] = Clock::now();
        } else if (msg->message == WM_NULL && msg->wParam == paintMark && !msg->hwnd) {
            watch.paintDone = Clock::now().time_since_epoch().count();
        } else if (msg->message == WM_NULL && msg->wParam == repaintMark && !msg->hwnd) {
            watch.repaintDone = Clock::now().time_since_epoch().count();
        } else if (msg->message == WM_PAINT && watch.repaintWidth > 0) {
            auto* view = tyx::DispatchCast::To<ImageView>(tyx::lookupWindow(msg->hwnd));
            const hssdk::ImageBuffer display = view ? view->GetDisplayBuffer() : hssdk::ImageBuffer(nullptr);
            if (display.handle && hssdk::imageBufferServices->getWidth(display.handle) == watch.repaintWidth) {
                watch.repaintWidth = 0;
                PostThreadMessageW(GetCurrentThreadId(), WM_NULL, repaintMark, 0);
            }
        } else if (msg->message == WM_PAINT && !watch.paintSeen) {
            auto* view = tyx::DispatchCast::To<ImageView>(tyx::lookupWindow(msg->hwnd));
            if (view && view->GetDisplayBuffer().handle) {
                watch.paintSeen = true;
                // Taken right after this paint's dispatch.
                PostThreadMessageW(GetCurrentThreadId(), WM_NULL, paintMark, 0);
            }
        }
    }
    return CallNextHookEx(nullptr, code, removal, lParam);
}

struct Percentiles {
    double median = 0, p99 = 0, max = 0;
    size_t count = 0;
};

Percentiles percentiles(std::vector<double> values) {
    Percentiles p;
    p.count = values.size();
    if (values.empty()) return p;
    std::sort(values.begin(), values.end());
    p.median = values[values.size() / 2];
    p.p99 = values[std::min(values.size() - 1, size_t(std::ceil(values.size() * 0.99)) - 1)];
    p.max = values.back();
    return p;
}

// --- Driving the editor -------------------------------------------------------------------

struct Run {
    std::string mode;
    std::string path;
    bool spill = false;
    double choosing = 1.0;
    // warp: "rotate" or "resize", the angle or percentage, the filter, rounds.
    std::string warp;
    double amount = 0;
    std::string filter;
    int rounds = 1;
    // steps: the folder for the thumbnails (empty: none).
    std::string pictures;
    std::vector<std::string> lines;
};

HWND waitForWindow() {
    for (int waited = 0; waited < 60000; waited += 50) {
        if (HWND window = helioscribe::testing::shownWindow(GetCurrentProcessId())) {
            DWORD_PTR answer = 0;
            SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_BLOCK, 20000, &answer);
            return window;
        }
        Sleep(50);
    }
    return nullptr;
}

// Opens the file as File > Open does; seconds to the end of the first paint
// of its view, or -1.
double openAndPaint(HWND window, const std::string& path) {
    const auto start = Clock::now();
    onFrame(window, [&](AppFrame& frame) { frame.OpenImage(path.c_str(), 1, nullptr, nullptr); });
    for (int waited = 0; waited < 900000 && watch.paintDone == 0; waited += 2) {
        Sleep(2);
        // A load that failed leaves no document behind.
        bool failed = false;
        if (waited % 200 == 0)
            onFrame(window, [&](AppFrame&) {
                failed = AppFrame::PendingFileActions() == 0 && imageDocuments().empty();
            });
        if (failed && watch.paintDone == 0) return -1;
    }
    if (watch.paintDone == 0) return -1;
    const Clock::time_point done{Clock::duration(watch.paintDone.load())};
    return std::chrono::duration<double>(done - start).count();
}

// Posts a probe every 5 ms while running; each probe's answer time in ms
// goes to the phase it was posted in.
class Prober {
public:
    explicit Prober(HWND window)
        : thread_([this, window] {
              for (size_t seq = 0; !stop_; ++seq) {
                  {
                      std::lock_guard<std::mutex> guard(watch.lock);
                      watch.posted.push_back(Clock::now());
                      watch.taken.push_back(Clock::time_point{});
                      phases_.push_back(phase_);
                  }
                  PostMessageW(window, WM_NULL, probeMark, LPARAM(seq));
                  Sleep(5);
              }
          }) {}
    void SetPhase(int phase) { phase_ = phase; }
    // Answer times by phase (ms); a probe not taken counts up to now.
    void Stop(int phases, std::vector<std::vector<double>>& out) {
        stop_ = true;
        thread_.join();
        // The last probes are taken once the thread gets to them.
        Sleep(200);
        out.assign(size_t(phases), {});
        std::lock_guard<std::mutex> guard(watch.lock);
        const Clock::time_point now = Clock::now();
        for (size_t i = 0; i < watch.posted.size(); ++i) {
            const Clock::time_point taken = watch.taken[i] == Clock::time_point{} ? now : watch.taken[i];
            out[size_t(phases_[i])].push_back(std::chrono::duration<double, std::milli>(taken - watch.posted[i]).count());
        }
    }

private:
    std::atomic<bool> stop_{false};
    std::atomic<int> phase_{0};
    std::vector<int> phases_;
    std::thread thread_;
};

void driveOpen(HWND window, Run& run) {
    uint64_t bytes = 0;
    const double read = plainRead(run.path, bytes);
    const Memory before = readMemory();
    AnonymousPeak anonymous;
    Prober prober(window);
    const double paint = openAndPaint(window, run.path);
    std::vector<std::vector<double>> answers;
    prober.Stop(1, answers);
    if (paint < 0) {
        run.lines.push_back("open " + run.path + ": the image did not show");
        return;
    }
    waitOnFrame(window, [](AppFrame&) { return AppFrame::PendingFileActions() == 0; }, 600000, 20);
    const double peakAnonymous = anonymous.Stop();
    const Memory after = readMemory();
    ImageDoc* document = nullptr;
    onFrame(window, [&](AppFrame&) {
        const auto documents = imageDocuments();
        if (!documents.empty()) document = documents[0];
    });
    char line[512];
    std::snprintf(line, sizeof line,
                  "open %s%s: %.0f MB file, read %.3f s (%.0f MB/s); open to first paint %.3f s (%.1fx the read); "
                  "resident %.0f MB before, peak %.0f MB (+%.0f), anonymous peak %.0f MB (+%.0f)%s",
                  run.path.substr(run.path.find_last_of("\\/") + 1).c_str(), run.spill ? " spill" : "", bytes / 1e6,
                  read, bytes / 1e6 / read, paint, paint / read, before.rss, after.peak, after.peak - before.rss,
                  peakAnonymous, peakAnonymous - before.anonymous, document ? "" : " (no document)");
    run.lines.push_back(line);
    const Percentiles p = percentiles(answers[0]);
    std::snprintf(line, sizeof line,
                  "answer %s%s while opening: %zu probes, median %.2f ms, p99 %.2f ms, max %.2f ms",
                  run.path.substr(run.path.find_last_of("\\/") + 1).c_str(), run.spill ? " spill" : "", p.count,
                  p.median, p.p99, p.max);
    run.lines.push_back(line);
}

// The document's protected backup start, as the resize dialog calls it.
struct BackupStarter : ImageDoc {
    using UndoHistory::StartBackup;
};

// Opens the run's file up to the first paint of its view and waits for the
// open to finish; its document and size, or null (a line says why).
ImageDoc* openDocument(HWND window, Run& run, int32_t& width, int32_t& height) {
    if (openAndPaint(window, run.path) < 0) {
        run.lines.push_back(run.mode + ": the image did not show");
        return nullptr;
    }
    waitOnFrame(window, [](AppFrame&) { return AppFrame::PendingFileActions() == 0; }, 600000, 50);
    ImageDoc* document = nullptr;
    onFrame(window, [&](AppFrame&) {
        const auto documents = imageDocuments();
        if (documents.empty()) return;
        document = documents[0];
        width = document->GetWidth();
        height = document->GetHeight();
    });
    return document;
}

void driveAnswer(HWND window, Run& run) {
    int32_t width = 0, height = 0;
    ImageDoc* document = openDocument(window, run, width, height);
    if (!document) return;
    Prober prober(window);
    Sleep(2000);  // idle
    prober.SetPhase(1);
    auto start = Clock::now();
    onFrame(window, [&](AppFrame&) { static_cast<BackupStarter*>(document)->StartBackup(); });
    Sleep(DWORD(run.choosing * 1000));
    prober.SetPhase(2);
    start = Clock::now();
    bool requested = false;
    onFrame(window, [&](AppFrame&) {
        requested = document->Resample(width / 2, height / 2, 1.0, nullptr, 1, nullptr, nullptr);
    });
    const bool done = requested && waitOnFrame(
                                       window, [&](AppFrame&) {
                                           return !document->IsBusy() && document->GetWidth() == width / 2;
                                       },
                                       900000, 100);
    const double resize = since(start);
    prober.SetPhase(3);
    Sleep(500);
    std::vector<std::vector<double>> phases;
    prober.Stop(4, phases);
    const char* names[] = {"idle", "backup alone", "resize and its backup", "after"};
    char line[512];
    std::snprintf(line, sizeof line, "answer %s: %d x %d to %d x %d in %.2f s%s, %.1f s of background backup before",
                  run.path.substr(run.path.find_last_of("\\/") + 1).c_str(), width, height, width / 2, height / 2,
                  resize, done ? "" : " (not finished)", run.choosing);
    run.lines.push_back(line);
    for (int phase = 0; phase < 3; ++phase) {
        const Percentiles p = percentiles(phases[size_t(phase)]);
        std::snprintf(line, sizeof line, "answer   %-22s %5zu probes: median %7.2f ms, p99 %8.2f ms, max %8.2f ms",
                      names[phase], p.count, p.median, p.p99, p.max);
        run.lines.push_back(line);
    }
}

// Seconds from start to the end of the first paint of a view whose image
// is `width` wide, after the step that request() asks for; -1 when it did
// not come within the limit or the request failed.
template <typename Request>
double untilRepaint(HWND window, int32_t width, Request request) {
    watch.repaintDone = 0;
    watch.repaintWidth = width;
    const auto start = Clock::now();
    bool requested = false;
    onFrame(window, [&](AppFrame&) { requested = request(); });
    if (!requested) {
        watch.repaintWidth = 0;
        return -1;
    }
    for (int waited = 0; waited < 900000 && watch.repaintDone == 0; waited += 2) Sleep(2);
    if (watch.repaintDone == 0) return -1;
    const Clock::time_point done{Clock::duration(watch.repaintDone.load())};
    return std::chrono::duration<double>(done - start).count();
}

void driveWarp(HWND window, Run& run) {
    int32_t width = 0, height = 0;
    ImageDoc* document = openDocument(window, run, width, height);
    if (!document) return;
    const bool rotate = run.warp == "rotate";
    const auto [newWidth, newHeight] =
        rotate ? RotateAction::rotatedSize(run.amount, width, height)
               : std::pair{int32_t(std::lround(width * run.amount / 100)), int32_t(std::lround(height * run.amount / 100))};
    const std::string file = run.path.substr(run.path.find_last_of("\\/") + 1);
    char line[512];
    for (int round = 0; round < run.rounds; ++round) {
        const auto waitIdle = [&] {
            waitOnFrame(window, [&](AppFrame&) { return !document->IsBusy(); }, 900000, 20);
        };
        if (run.choosing > 0) {
            onFrame(window, [&](AppFrame&) { static_cast<BackupStarter*>(document)->StartBackup(); });
            Sleep(DWORD(run.choosing * 1000));
        }
        const double change = untilRepaint(window, newWidth, [&] {
            return rotate ? document->Rotate(run.amount, run.filter.c_str(), 0, 0xFFFFFF, false, 1, nullptr, nullptr)
                          : document->Resample(newWidth, newHeight, 1.0, run.filter.c_str(), 1, nullptr, nullptr);
        });
        waitIdle();
        const double undo = untilRepaint(window, width, [&] { return document->Undo(); });
        waitIdle();
        // Reading a backup of the restored image: one written now, then
        // restored on this thread, as the undo restores its own.
        hssdk::ImageDocState state(nullptr);
        onFrame(window, [&](AppFrame&) { state = document->GetState(); });
        double restore = -1;
        {
            BackupAction backup(state, "", false, nullptr);
            backup.run();
            const auto start = Clock::now();
            backup.restore(nullptr);
            restore = since(start);
        }
        std::snprintf(line, sizeof line,
                      "warp %s %s %g %s: %d x %d to %d x %d, OK to repaint %.3f s, undo to repaint %.3f s, "
                      "reading its backup %.3f s (%.2fx), %.1f s choosing before OK",
                      file.c_str(), run.warp.c_str(), run.amount, run.filter.c_str(), width, height, newWidth,
                      newHeight, change, undo, restore, restore > 0 ? undo / restore : 0.0, run.choosing);
        run.lines.push_back(line);
    }
}

// --- Flips, quarter turns and the walk through the history --------------------------------

// The floor of a backup and its restore: the picture's bytes written once
// with fwrite, one call a row, into a file of the backups' folder, and read
// back with one fread into fresh memory, as a restore fills a new image.
struct Floor {
    double write = -1, read = -1;
    double both() const { return write < 0 || read < 0 ? -1 : write + read; }
};

Floor plainFloor(const std::string& folder, int32_t height, size_t rowBytes) {
    Floor floor;
    const size_t bytes = rowBytes * size_t(height);
    const std::string path = folder + "steps-floor.raw";
    {
        std::unique_ptr<unsigned char[]> picture(new (std::nothrow) unsigned char[bytes]);
        if (!picture) return floor;
        for (size_t i = 0; i < bytes; i += 4096) picture[i] = static_cast<unsigned char>(i >> 12);
        const auto start = Clock::now();
        FILE* file = std::fopen(path.c_str(), "wb");
        if (!file) return floor;
        bool written = true;
        for (int32_t y = 0; y < height; ++y)
            written = std::fwrite(picture.get() + size_t(y) * rowBytes, 1, rowBytes, file) == rowBytes && written;
        written = std::fclose(file) == 0 && written;
        if (written) floor.write = since(start);
    }
    const auto start = Clock::now();
    if (FILE* file = std::fopen(path.c_str(), "rb")) {
        std::unique_ptr<unsigned char[]> memory(new (std::nothrow) unsigned char[bytes]);
        const size_t got = memory ? std::fread(memory.get(), 1, bytes, file) : 0;
        std::fclose(file);
        if (got == bytes) floor.read = since(start);
    }
    std::remove(path.c_str());
    return floor;
}

// The process's resident memory, sampled every 10 ms until stopped.
class MemoryPeak {
public:
    MemoryPeak()
        : thread_([this] {
              while (!stop_) {
                  const double now = readMemory().rss;
                  double seen = peak_.load();
                  while (now > seen && !peak_.compare_exchange_weak(seen, now)) {
                  }
                  Sleep(10);
              }
          }) {}
    ~MemoryPeak() { Stop(); }
    void Stop() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
    }
    // The peak in MB since the last call (or the start); the count starts
    // again from the memory now.
    double Recent() { return peak_.exchange(readMemory().rss); }

private:
    std::atomic<bool> stop_{false};
    std::atomic<double> peak_{0};
    std::thread thread_;
};

// What a change does to a pixel's place: the flips and the quarter turn
// clockwise of a width x height picture.
enum class Change { flipHorizontal, flipVertical, turn90 };

struct Place {
    int32_t x, y;
};

Place moved(Change change, Place p, int32_t width, int32_t height) {
    switch (change) {
    case Change::flipHorizontal: return {width - 1 - p.x, p.y};
    case Change::flipVertical: return {p.x, height - 1 - p.y};
    case Change::turn90: return {height - 1 - p.y, p.x};
    }
    return p;
}

// A grid of pixels of the opened picture, to be found again where the
// changes moved them; with the hashes of the whole pictures, enough to tell
// a wrong move or a lost sample.
struct Marks {
    std::vector<Place> places;
    std::vector<std::vector<unsigned char>> pixels;
};

uint64_t pictureHash(const hssdk::ImageBuffer& buffer) {
    const hssdk::ImageBufferServices& table = *hssdk::imageBufferServices;
    const int32_t width = table.getWidth(buffer.handle), height = table.getHeight(buffer.handle);
    std::vector<uint64_t> row((table.getBytesPerRow(buffer.handle) + 7) / 8);
    uint64_t hash = uint64_t(width) * 0x9E3779B97F4A7C15ull ^ uint64_t(height);
    for (int32_t y = 0; y < height; ++y) {
        row.back() = 0;
        if (!table.read(buffer.handle, 0, y, width, 1, row.data(), 0)) return 0;
        for (const uint64_t word : row) hash = (hash ^ word) * 0x100000001B3ull + (hash >> 29);
    }
    return hash;
}

std::vector<unsigned char> pixelAt(const hssdk::ImageBuffer& buffer, Place p) {
    const hssdk::ImageBufferServices& table = *hssdk::imageBufferServices;
    std::vector<unsigned char> pixel(table.getBytesPerRow(buffer.handle) / size_t(table.getWidth(buffer.handle)));
    if (!table.read(buffer.handle, p.x, p.y, 1, 1, pixel.data(), 0)) pixel.clear();
    return pixel;
}

// A tenth of the picture each way as an 8-bit PPM (samples over 40 white,
// gamma 2.2), for looking at.
void writeThumbnail(const hssdk::ImageBuffer& buffer, const std::string& path) {
    const hssdk::ImageBufferServices& table = *hssdk::imageBufferServices;
    const int32_t width = table.getWidth(buffer.handle), height = table.getHeight(buffer.handle);
    const int32_t channels = int32_t(table.getChannels(buffer.handle));
    if (table.getBitsPerSample(buffer.handle) != 32 || channels < 3) return;
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return;
    const int32_t w = width / 10, h = height / 10;
    std::fprintf(file, "P6\n%d %d\n255\n", w, h);
    std::vector<float> row(size_t(width) * size_t(channels));
    std::vector<unsigned char> out(size_t(w) * 3);
    for (int32_t y = 0; y < h; ++y) {
        table.read(buffer.handle, 0, y * 10 + 5, width, 1, row.data(), 0);
        for (int32_t x = 0; x < w; ++x)
            for (int k = 0; k < 3; ++k) {
                const double v = std::clamp(double(row[size_t(x * 10 + 5) * size_t(channels) + size_t(k)]) / 40.0, 0.0, 1.0);
                out[size_t(x) * 3 + size_t(k)] = static_cast<unsigned char>(std::lround(std::pow(v, 1 / 2.2) * 255));
            }
        std::fwrite(out.data(), 1, out.size(), file);
    }
    std::fclose(file);
}

// Seconds from the request until the view shows the result: the document
// is no longer busy (its completion ran and rendered the new picture) and
// the view's pending paint is done; -1 when the request was refused or did
// not end within 15 minutes.
template <typename Request>
double untilShown(HWND window, ImageDoc* document, Request request) {
    const auto start = Clock::now();
    bool requested = false;
    onFrame(window, [&](AppFrame&) { requested = request(); });
    if (!requested) return -1;
    for (int waited = 0; waited < 900000; ++waited) {
        bool shown = false;
        onFrame(window, [&](AppFrame&) {
            if (document->IsBusy()) return;
            if (auto* view = dynamic_cast<ImageView*>(document->GetImageView())) UpdateWindow(view->GetHandle());
            shown = true;
        });
        if (shown) return since(start);
        Sleep(1);
    }
    return -1;
}

std::string secondsList(const std::vector<double>& times) {
    std::string text;
    char number[32];
    for (const double t : times) {
        std::snprintf(number, sizeof number, "%s%.3f", text.empty() ? "" : " ", t);
        text += number;
    }
    return text;
}

void driveSteps(HWND window, Run& run) {
    int32_t width = 0, height = 0;
    ImageDoc* document = openDocument(window, run, width, height);
    if (!document) return;
    Sleep(500);  // the open's last frees and paints
    const Memory opened = readMemory();
    const std::string file = run.path.substr(run.path.find_last_of("\\/") + 1);
    const std::string base = BackupAction::fileBase();
    const std::string folder = base.substr(0, base.find_last_of("\\/") + 1);

    // The document's picture on the driver thread, while no step runs.
    const auto withBuffer = [&](auto use) {
        hssdk::ImageBuffer buffer(nullptr);
        onFrame(window, [&](AppFrame&) { buffer = document->GetImageBuffer(); });
        if (buffer.handle) use(buffer);
    };
    size_t rowBytes = 0;
    Marks marks;
    uint64_t openedHash = 0;
    withBuffer([&](const hssdk::ImageBuffer& buffer) {
        rowBytes = size_t(hssdk::imageBufferServices->getBytesPerRow(buffer.handle));
        openedHash = pictureHash(buffer);
        for (int32_t y = 0; y < 40; ++y)
            for (int32_t x = 0; x < 60; ++x) {
                const Place p{int32_t((x * 2 + 1) * int64_t(width) / 120), int32_t((y * 2 + 1) * int64_t(height) / 80)};
                marks.places.push_back(p);
                marks.pixels.push_back(pixelAt(buffer, p));
            }
        if (!run.pictures.empty()) writeThumbnail(buffer, run.pictures + "steps-opened.ppm");
    });
    const double pictureMB = double(rowBytes) * height / 1048576.0;
    std::vector<std::string> faults;
    const auto checkMarks = [&](const std::vector<Place>& places, const std::string& after) {
        withBuffer([&](const hssdk::ImageBuffer& buffer) {
            size_t wrong = 0;
            for (size_t i = 0; i < places.size(); ++i)
                if (pixelAt(buffer, places[i]) != marks.pixels[i]) ++wrong;
            if (wrong)
                faults.push_back(std::to_string(wrong) + " of " + std::to_string(places.size()) +
                                 " marked pixels wrong after " + after);
        });
    };
    const auto hashNow = [&] {
        uint64_t hash = 0;
        withBuffer([&](const hssdk::ImageBuffer& buffer) { hash = pictureHash(buffer); });
        return hash;
    };

    // The floor takes turns with the steps: before the changes, between
    // the changes and the undos, after the redos. Its memory is not the
    // walk's: each step's peak is taken from its request on.
    std::vector<Floor> floors{plainFloor(folder, height, rowBytes)};
    MemoryPeak peak;
    std::vector<double> flips, turns, undos, redos, stepPeaks;
    const auto timed = [&](std::vector<double>& times, auto request) {
        peak.Recent();
        const double t = untilShown(window, document, request);
        if (t >= 0) {
            times.push_back(t);
            stepPeaks.push_back(peak.Recent() - opened.rss);
        }
        return t >= 0;
    };

    // Changes: flip horizontal, turn, flip vertical, turn, ...
    std::vector<uint64_t> hashes{openedHash};
    std::vector<std::vector<Place>> placesAfter{marks.places};
    int32_t w = width, h = height;
    for (int k = 0; k < run.rounds; ++k) {
        const Change change = k % 2 ? Change::turn90 : k % 4 == 0 ? Change::flipHorizontal : Change::flipVertical;
        const bool shown = timed(change == Change::turn90 ? turns : flips, [&] {
            switch (change) {
            case Change::flipHorizontal: return document->FlipHorizontal(1, nullptr, nullptr);
            case Change::flipVertical: return document->FlipVertical(1, nullptr, nullptr);
            case Change::turn90: return document->Rotate(90.0, nullptr, 1, 0, false, 1, nullptr, nullptr);
            }
            return false;
        });
        if (!shown) {
            faults.push_back("change " + std::to_string(k + 1) + " did not show");
            break;
        }
        std::vector<Place> places = placesAfter.back();
        for (Place& p : places) p = moved(change, p, w, h);
        if (change == Change::turn90) std::swap(w, h);
        placesAfter.push_back(places);
        checkMarks(places, "change " + std::to_string(k + 1));
        hashes.push_back(hashNow());
        if (!run.pictures.empty() && (k == 0 || k == 1))
            withBuffer([&](const hssdk::ImageBuffer& buffer) {
                writeThumbnail(buffer, run.pictures + (k == 0 ? "steps-flipped.ppm" : "steps-turned.ppm"));
            });
    }
    const size_t changes = hashes.size() - 1;
    floors.push_back(plainFloor(folder, height, rowBytes));
    // The walk: every change undone, newest first, then redone.
    for (size_t k = changes; k > 0; --k) {
        const std::string step = "undo " + std::to_string(changes - k + 1);
        if (!timed(undos, [&] { return document->Undo(); })) {
            faults.push_back(step + " did not show");
            break;
        }
        if (hashNow() != hashes[k - 1]) faults.push_back(step + ": not the picture before the change");
        checkMarks(placesAfter[k - 1], step);
    }
    for (size_t k = 1; k <= undos.size(); ++k) {
        const std::string step = "redo " + std::to_string(k);
        if (!timed(redos, [&] { return document->Redo(); })) {
            faults.push_back(step + " did not show");
            break;
        }
        if (hashNow() != hashes[k]) faults.push_back(step + ": not the picture after the change");
    }
    peak.Stop();
    floors.push_back(plainFloor(folder, height, rowBytes));

    // The floor's figure: the median of its three turns.
    std::vector<double> floorTimes;
    std::string floorText;
    char line[768];
    for (const Floor& f : floors) {
        floorTimes.push_back(f.both());
        std::snprintf(line, sizeof line, "%s%.3f + %.3f", floorText.empty() ? "" : ", ", f.write, f.read);
        floorText += line;
    }
    std::sort(floorTimes.begin(), floorTimes.end());
    const double floor = floorTimes[floorTimes.size() / 2];
    std::snprintf(line, sizeof line,
                  "steps %s: %d x %d, %.0f MB picture; floor fwrite + fread before the changes, before the undos "
                  "and after the redos: %s s; median %.3f s",
                  file.c_str(), width, height, pictureMB, floorText.c_str(), floor);
    run.lines.push_back(line);
    const auto kind = [&](const char* name, const std::vector<double>& times) {
        const double worst = times.empty() ? -1 : *std::max_element(times.begin(), times.end());
        std::snprintf(line, sizeof line, "steps-ours %s %.3f %.3f : %s", name, worst, floor,
                      secondsList(times).c_str());
        run.lines.push_back(line);
    };
    kind("flip", flips);
    kind("turn90", turns);
    kind("undo", undos);
    kind("redo", redos);
    std::string peaks;
    for (const double p : stepPeaks) peaks += " " + std::to_string(int(std::lround(p)));
    run.lines.push_back("steps peak-MB above the open, step by step (changes, undos, redos):" + peaks);
    const double walkPeak = stepPeaks.empty() ? 0 : *std::max_element(stepPeaks.begin(), stepPeaks.end());
    std::snprintf(line, sizeof line, "steps memory: resident %.0f MB after the open, %.0f MB at the walk's peak",
                  opened.rss, opened.rss + walkPeak);
    run.lines.push_back(line);
    for (const std::string& fault : faults) run.lines.push_back("steps fault: " + fault);
    if (faults.empty())
        run.lines.push_back("steps check: every change moved the marked pixels where they belong, every undo and "
                            "redo gave back its picture bit for bit");
    std::snprintf(line, sizeof line, "walk peak-MB %.0f picture-MB %.0f", walkPeak, pictureMB);
    run.lines.push_back(line);
}

int answerBox(HWND, const wchar_t* text, const wchar_t* caption, UINT) {
    std::fprintf(stderr, "box: %s | %s\n", helioscribe::system::wideToUtf8(caption ? caption : L"").c_str(),
                 helioscribe::system::wideToUtf8(text ? text : L"").c_str());
    return IDNO;
}

int runEditor(Run& run) {
    // A scratch user folder: the user's own settings stay as they are.
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    const std::wstring user = std::wstring(temp) + L"helio_open_bench_user";
    CreateDirectoryW(user.c_str(), nullptr);
    SetEnvironmentVariableW(L"APPDATA", user.c_str());
    SetEnvironmentVariableW(L"HELIO_USER_DIR", user.c_str());
    // The core reads the setting from the C runtime's environment.
    helioscribe::system::putEnvironment(run.spill ? "HELIO_MAX_BUFFER_MEM_USAGE=0" : "HELIO_MAX_BUFFER_MEM_USAGE=");
    tyx::setMessageBoxFunction(&answerBox);

    std::atomic<bool> finished{false};
    std::thread driver([&] {
        HWND window = waitForWindow();
        if (!window) {
            std::fprintf(stderr, "the main window did not show\n");
            ExitProcess(3);
        }
        watch.guiThread = GetWindowThreadProcessId(window, nullptr);
        HHOOK hook = SetWindowsHookExW(WH_GETMESSAGE, &messageHook, nullptr, watch.guiThread);
        if (run.mode == "open")
            driveOpen(window, run);
        else if (run.mode == "warp")
            driveWarp(window, run);
        else if (run.mode == "steps")
            driveSteps(window, run);
        else
            driveAnswer(window, run);
        UnhookWindowsHookEx(hook);
        PostMessageW(window, WM_CLOSE, 0, 0);
    });
    std::thread watchdog([&] {
        for (int waited = 0; !finished && waited < 1800000; waited += 100) Sleep(100);
        if (!finished) {
            std::fprintf(stderr, "the run did not end within 30 minutes\n");
            ExitProcess(4);
        }
    });
    const int exitCode = helioscribeWinMain(GetModuleHandleW(nullptr), L"helioscribe", SW_SHOWNORMAL);
    driver.join();
    finished = true;
    watchdog.join();
    for (const std::string& line : run.lines) std::printf("%s\n", line.c_str());
    return exitCode;
}

} // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 2 ? argv[1] : "";
    if (mode == "write" && argc > 5)
        return writeImage(argv[2], std::atof(argv[3]), std::atoi(argv[4]), std::atoi(argv[5]),
                          argc > 6 ? std::atoi(argv[6]) : 0);
    if (mode == "open" || mode == "answer") {
        Run run;
        run.mode = mode;
        run.path = argv[2];
        run.spill = mode == "open" && argc > 3 && std::strcmp(argv[3], "spill") == 0;
        if (mode == "answer" && argc > 3) run.choosing = std::atof(argv[3]);
        return runEditor(run);
    }
    if (mode == "warp" && argc > 5) {
        Run run;
        run.mode = mode;
        run.path = argv[2];
        run.warp = argv[3];
        run.amount = std::atof(argv[4]);
        run.filter = argv[5];
        run.choosing = argc > 6 ? std::atof(argv[6]) : 0.0;
        run.rounds = argc > 7 ? std::max(1, std::atoi(argv[7])) : 1;
        return runEditor(run);
    }
    if (mode == "steps") {
        Run run;
        run.mode = mode;
        run.path = argv[2];
        run.rounds = argc > 3 ? std::max(1, std::atoi(argv[3])) : 10;
        run.pictures = argc > 4 ? argv[4] : "";
        if (!run.pictures.empty() && run.pictures.back() != '\\' && run.pictures.back() != '/') run.pictures += '\\';
        return runEditor(run);
    }
    std::fprintf(stderr,
                 "usage: open_bench write FILE MEGAPIXELS BITS CHANNELS\n"
                 "       open_bench open FILE [spill]\n"
                 "       open_bench answer FILE [seconds]\n"
                 "       open_bench warp FILE rotate|resize ANGLE|PERCENT FILTER [seconds [rounds]]\n"
                 "       open_bench steps FILE [changes [folder]]\n");
    return 2;
}
