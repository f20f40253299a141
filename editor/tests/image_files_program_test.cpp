// The editor's image files from end to end: the program runs in this test
// process with the core, the image formats and its resources beside it,
// while a driver thread works it through posted messages as a user would:
// File > Open with the dialog answered by a stand-in choosing a 16-bit TIFF
// of the samples (the image window is shown and its picture left beside
// the tests), a corrupt file, Save As a 16-bit PNG read back unchanged,
// Save As of a float image under a name whose format cannot hold it (also
// through the system's own dialog) and under one whose format can, an
// untitled copy, a close refused while the batch runs, and the closes that
// cancel the batch and ask about the copy: Yes whose Save As is cancelled,
// or whose save fails, keeps the editor; Yes that saves quits. Boxes are
// recorded and answered; a watchdog ends a run that hangs.

#include "app/AppFrame.h"
#include "app/AppFrameMessage.h"
#include "app/HelioscribeApp.h"
#include "app/Program.h"
#include "document/ImageDoc.h"
#include "services/FileDialogServices.h"

#include "ProgramDriver.h"
#include "TiffFixture.h"

#include "helioscribe/system/Process.h"
#include "helioscribe/system/Utf.h"
#include "helioscribe/testing/ProgramFolders.h"
#include "helioscribe/testing/ShownWindow.h"
#include "helioscribe/testing/TempFolder.h"
#include "hssdk/App.h"
#include "hssdk/Batch.h"
#include "hssdk/ImageActions.h"
#include "hssdk/ImageDocState.h"
#include "hssdk/ImageFormatRegistry.h"
#include "helioscribe/system/NamingService.h"
#include "tyx/DocManager.h"
#include "tyx/MessageBox.h"
#include "../../tyx/frames/tests/ScreenShot.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using helioscribe::system::utf8ToWide;
using helioscribe::system::wideToUtf8;
using helioscribe::testing::executableDirectory;
using helioscribe::testing::TempFolder;
using programdriver::imageDocuments;
using programdriver::onFrame;
using programdriver::sampleTiff;
using programdriver::shownFileDialog;
using programdriver::typeNameAndSave;
using programdriver::waitOnFrame;

namespace {

// --- Boxes: recorded; "Save changes" is answered Yes, the question about
// running tasks No the first time and Yes after, the rest OK ------------------------

std::mutex boxLock;
std::vector<std::string> boxes;
int batchQuestions = 0;
std::atomic<int> saveQuestions{0};
// Set when the test gives up waiting for the editor to quit: the next
// "Save changes" is answered No.
std::atomic<bool> quitWithoutSaving{false};
// At the first question about saving: whether the batch had stopped.
std::string batchAtSaveQuestion = "-";

bool batchBusy() {
    try {
        return hssdk::App::isBatchBusy();
    } catch (const std::exception&) {
        return false;
    }
}

int recordBox(HWND, const wchar_t* text, const wchar_t* caption, UINT) {
    const std::string line = wideToUtf8(caption ? caption : L"") + "|" + wideToUtf8(text ? text : L"");
    {
        std::lock_guard<std::mutex> guard(boxLock);
        boxes.push_back(line);
    }
    if (line.find("Save changes") != std::string::npos) {
        if (++saveQuestions == 1) {
            // A cancelled batch ends its running child at once.
            batchAtSaveQuestion = programdriver::waitFor([] { return !batchBusy(); }) ? "idle" : "busy";
        }
        return quitWithoutSaving ? IDNO : IDYES;
    }
    if (line.find("running or pending tasks") != std::string::npos) return ++batchQuestions == 1 ? IDNO : IDYES;
    return IDOK;
}

std::vector<std::string> boxesNow() {
    std::lock_guard<std::mutex> guard(boxLock);
    return boxes;
}

// --- The file dialogs: the next answer of each -----------------------------------------

std::wstring nextOpen;
std::wstring nextSave;
std::string saveFilter;  // the save dialog's filter as it was shown

BOOL WINAPI answerOpen(OPENFILENAMEW* ofn) {
    wcscpy(ofn->lpstrFile, nextOpen.c_str());
    ofn->nFilterIndex = 1;
    return TRUE;
}

std::string saveProposal;  // the name the save dialog opened with
std::wstring saveType = L"PNG";  // the file type the save dialog chooses

BOOL WINAPI answerSave(OPENFILENAMEW* ofn) {
    saveProposal = wideToUtf8(ofn->lpstrFile);
    saveFilter.clear();
    // The chosen type's line of the filter, one-based.
    DWORD index = 0, line = 0;
    for (const wchar_t* item = ofn->lpstrFilter; item && *item; item += wcslen(item) + 1) {
        const std::wstring display = item;
        item += wcslen(item) + 1;
        ++line;
        saveFilter += wideToUtf8(display) + "\n";
        if (display.find(saveType) != std::wstring::npos && !index) index = line;
    }
    wcscpy(ofn->lpstrFile, nextSave.c_str());
    ofn->nFilterIndex = index;
    return index != 0 && !nextSave.empty();
}

// The pixels of buffer 0 of layer 0 of a loaded file.
std::vector<uint8_t> loadedPixels(const std::string& path, int& width, int& height, int& bits) {
    hssdk::ImageLoadAction load(path.c_str(), nullptr, nullptr);
    load.execute();
    if (load.isFailed()) return {};
    const hssdk::ImageDocState state = load.getDocState();
    const hssdk::Image image(hssdk::imageDocStateServices->getImage(state.handle));
    const hssdk::ImageBuffer buffer = image.getLayer(0).getBuffer(0);
    const hssdk::ImageBufferServices& table = *hssdk::imageBufferServices;
    width = table.getWidth(buffer.handle);
    height = table.getHeight(buffer.handle);
    bits = int(table.getBitsPerSample(buffer.handle));
    std::vector<uint8_t> pixels(size_t(table.getBytesPerRow(buffer.handle)) * size_t(height));
    table.read(buffer.handle, 0, 0, width, height, pixels.data(), 0);
    return pixels;
}

// A 4x3 RGB Portable Float Map with samples above 1.
void writeFloatImage(const std::string& path) {
    std::ofstream out(path, std::ios::binary);
    out << "PF\n4 3\n-1.0\n";
    for (int i = 0; i < 4 * 3 * 3; ++i) {
        const float sample = 0.25f * float(i);
        out.write(reinterpret_cast<const char*>(&sample), sizeof sample);
    }
}

bool fileExists(const std::string& path) {
    return GetFileAttributesW(utf8ToWide(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

// Chooses the file type whose line holds the text, as a user's choice in
// the dialog's list does.
void chooseFileType(HWND dialog, const std::wstring& text) {
    const int typeList = 0x470;
    HWND list = GetDlgItem(dialog, typeList);
    const int count = int(SendMessageW(list, CB_GETCOUNT, 0, 0));
    for (int i = 0; i < count; ++i) {
        wchar_t item[256]{};
        if (SendMessageW(list, CB_GETLBTEXTLEN, i, 0) >= 256) continue;
        SendMessageW(list, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(item));
        if (std::wstring(item).find(text) == std::wstring::npos) continue;
        SendMessageW(list, CB_SETCURSEL, i, 0);
        SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(typeList, CBN_SELCHANGE), reinterpret_cast<LPARAM>(list));
        return;
    }
}

// The option dialog of a format, standing in for the format's own: it
// counts its calls and confirms.
std::atomic<int> tiffOptionDialogs{0};

int32_t confirmTiffOptions(void*, void*) {
    ++tiffOptionDialogs;
    return 1;
}

TEST(ImageFilesProgram, OpensShowsSavesAndAsksBeforeClosing) {
    TempFolder folder;
    std::string tiff = sampleTiff();
    if (tiff.empty()) {
        // Without the sample data a TIFF of the same kind stands in.
        tiff = folder.file("courtyard.tif");
        writeTiff(tiff, {320, 200, 16, 3});
    }
    const std::string corrupt = folder.file("broken.tif");
    {
        std::ifstream in(tiff, std::ios::binary);
        std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        bytes.resize(std::min<size_t>(bytes.size(), 4000));  // the header and a part of the rows
        std::ofstream(corrupt, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
    }
    const std::string png = folder.file("saved copy.png");
    const helioscribe::testing::ProgramFolders folders(folder);

    const tyx::MessageBoxFunction previousBox = tyx::setMessageBoxFunction(&recordBox);
    CommonDialogCalls calls;
    calls.getOpenFileName = &answerOpen;
    calls.getSaveFileName = &answerSave;
    const CommonDialogCalls previousCalls = setCommonDialogCalls(calls);

    std::atomic<bool> done{false};
    std::vector<std::string> seen;
    std::thread driver([&] {
        HWND window = nullptr;
        for (int waited = 0; !window && waited < 60000; waited += 50) {
            window = helioscribe::testing::shownWindow(GetCurrentProcessId());
            Sleep(50);
        }
        if (!window) helioscribe::testing::endStuckRun("the main window did not show");
        DWORD_PTR answer = 0;
        SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_BLOCK, 20000, &answer);

        // File > Open of the sample.
        nextOpen = utf8ToWide(tiff);
        PostMessageW(window, AppFrameMessage::OpenDialog, 0, 0);
        const bool opened = waitOnFrame(
            window, [](AppFrame&) { return imageDocuments().size() == 1 && AppFrame::PendingFileActions() == 0; });
        seen.push_back(std::string("opened ") + (opened ? "1" : "0"));
        ImageDoc* document = nullptr;
        onFrame(window, [&](AppFrame& frame) {
            const auto documents = imageDocuments();
            if (documents.empty()) return;
            document = documents[0];
            seen.push_back("title " + document->GetTitle());
            seen.push_back("format " + document->GetFormatName());
            seen.push_back("size " + std::to_string(document->GetWidth()) + " " + std::to_string(document->GetHeight()));
            seen.push_back("pending " + std::to_string(AppFrame::PendingFileActions()));
            // Opening it again brings the window forward and reads nothing.
            const size_t before = imageDocuments().size();
            int called = 0;
            ImageDoc* again = frame.OpenImage(document->GetPath().c_str(), 0,
                                              [](void* data, int64_t, int64_t) { ++*static_cast<int*>(data); }, &called);
            seen.push_back("again " + std::to_string(again == document) + " " + std::to_string(called) + " " +
                           std::to_string(imageDocuments().size() - before));
        });
        // The picture of the window with the image.
        Sleep(500);
        RECT area{};
        GetWindowRect(window, &area);
        {
            tyx::testing::ScreenShot shot(area);
            shot.Save(executableDirectory() + "\\helioscribe_image_window.bmp");
        }

        // A corrupt file: its box, no document.
        nextOpen = utf8ToWide(corrupt);
        PostMessageW(window, AppFrameMessage::OpenDialog, 0, 0);
        programdriver::waitFor([] { return !boxesNow().empty(); });
        EXPECT_TRUE(programdriver::afterPosted(window))
            << programdriver::postedNotHandled(window) << " (the corrupt file's open)";
        onFrame(window, [&](AppFrame&) { seen.push_back("documents " + std::to_string(imageDocuments().size())); });

        // Save As a 16-bit PNG, then read back.
        if (document) {
            nextSave = utf8ToWide(png);
            PostMessageW(window, AppFrameMessage::SaveDocumentAs, 0, reinterpret_cast<LPARAM>(document));
            const bool saved = waitOnFrame(window, [&](AppFrame&) {
                return AppFrame::PendingFileActions() == 0 && document->GetTitle() == "saved copy.png";
            });
            seen.push_back(std::string("saved ") + (saved ? "1" : "0"));
            // The PNG holds the TIFF's 16-bit samples.
            int w1 = 0, h1 = 0, b1 = 0, w2 = 0, h2 = 0, b2 = 0;
            const std::vector<uint8_t> original = loadedPixels(tiff, w1, h1, b1);
            const std::vector<uint8_t> copy = loadedPixels(png, w2, h2, b2);
            seen.push_back("reloaded " + std::to_string(w2) + " " + std::to_string(h2) + " " + std::to_string(b2) + " " +
                           std::to_string(!original.empty() && original == copy && w1 == w2 && h1 == h2 && b1 == b2));
            onFrame(window, [&](AppFrame&) {
                seen.push_back("saved.format " + document->GetFormatName());
                seen.push_back("saved.modified " + std::to_string(document->IsModified()));
            });
        }

        // An untitled copy of the file: modified, so the close asks.
        onFrame(window, [&](AppFrame& frame) { frame.LoadImage(tiff.c_str(), 0, nullptr, nullptr); });
        onFrame(window, [&](AppFrame&) {
            for (ImageDoc* d : imageDocuments())
                if (d->GetKind() == ImageDoc::Untitled) seen.push_back("untitled " + d->GetTitle() + " " +
                                                                       std::to_string(d->IsModified()));
        });
        onFrame(window, [&](AppFrame& frame) {
            ImageDoc* untitled = nullptr;
            for (ImageDoc* d : imageDocuments())
                if (d->GetKind() == ImageDoc::Untitled) untitled = d;
            if (!untitled) return;
            // Busy: no save, no close.
            untitled->AddPendingAction();
            const bool savedWhileBusy = frame.SaveImageAs(untitled, nullptr, nullptr, 15, 0, nullptr, nullptr);
            const size_t boxesBefore = boxesNow().size();
            const bool closedWhileBusy = frame.CloseAllDocuments();
            untitled->RemovePendingAction();
            const auto after = boxesNow();
            seen.push_back("busy " + std::to_string(savedWhileBusy) + " " + std::to_string(closedWhileBusy) + " " +
                           (after.size() > boxesBefore ? after.back() : std::string("-")));
            // Save of a new modified document is Save As, proposing its
            // title with the TIFF extension; cancelled here.
            nextSave.clear();
            saveProposal.clear();
            SendMessageW(window, AppFrameMessage::SaveDocument, 0, reinterpret_cast<LPARAM>(untitled));
            seen.push_back("proposed " + saveProposal + " " + untitled->GetTitle());
        });
        // A save-option dialog that does not confirm cancels the save.
        onFrame(window, [&](AppFrame& frame) {
            if (!document) return;
            hssdk::ImageFormatRegistry registry;
            registry.scan();
            hssdk::FormatRecord* format = registry.findByExtension("png");
            if (!format || !format->getName()) return;
            const std::string name = std::string("helioscribe::format::") + format->getName() + "::SaveDialog";
            auto* names = helioscribe::system::NamingService::instance();
            using Dialog = int32_t (*)(void*, void*);
            const Dialog refuse = [](void*, void*) -> int32_t { return 2; };
            names->add(name.c_str(), reinterpret_cast<void*>(refuse));
            const std::string before = HelioscribeApp::Current()->GetUserProperty("last.image.save.file.path", "-");
            nextSave = utf8ToWide(folder.file("other\\refused.png"));
            const bool started = frame.SaveImageAs(document, nullptr, nullptr, 15, 0, nullptr, nullptr);
            names->remove(name.c_str());
            seen.push_back("refused " + std::to_string(started) + " " +
                           std::to_string(HelioscribeApp::Current()->GetUserProperty("last.image.save.file.path", "-") ==
                                          before));
        });
        // A 32-bit float image, Save As with OpenEXR chosen and a name
        // typed with the extension of JPEG, which cannot hold it: a box
        // says so and nothing is saved, neither as JPEG nor as OpenEXR.
        const std::string floatImage = folder.file("float.pfm");
        writeFloatImage(floatImage);
        ImageDoc* floatDocument = nullptr;
        onFrame(window, [&](AppFrame& frame) {
            frame.OpenImage(floatImage.c_str(), 0, nullptr, nullptr);
            for (ImageDoc* d : imageDocuments())
                if (d->GetTitle() == "float.pfm") floatDocument = d;
        });
        auto refusals = [] {
            int count = 0;
            for (const std::string& box : boxesNow())
                count += box.rfind("Save as|The file 'photo.jpg' cannot be saved as JPEG", 0) == 0;
            return count;
        };
        if (floatDocument) {
            saveType = L"OpenEXR";
            nextSave = utf8ToWide(folder.file("photo.jpg"));
            PostMessageW(window, AppFrameMessage::SaveDocumentAs, 0, reinterpret_cast<LPARAM>(floatDocument));
            waitOnFrame(window, [&](AppFrame&) {
                return refusals() > 0 || (floatDocument->GetTitle() != "float.pfm" && AppFrame::PendingFileActions() == 0);
            });
            onFrame(window, [&](AppFrame&) {
                seen.push_back("typed jpg " + std::to_string(refusals()) + " " + floatDocument->GetTitle() + " " +
                               std::to_string(fileExists(folder.file("photo.jpg"))) +
                               std::to_string(fileExists(folder.file("photo.exr"))));
            });
        }
        // The same through the system's own dialog, as a user: the box
        // comes over the dialog, which stays open with the name; the name
        // then typed with TIFF's extension, in capitals, saves a TIFF after
        // TIFF's option dialog, whatever type is chosen.
        if (floatDocument) {
            const std::string tiffOptions = "helioscribe::format::TIFF::SaveDialog";
            onFrame(window, [&](AppFrame&) {
                helioscribe::system::NamingService::instance()->add(tiffOptions.c_str(),
                                                                    reinterpret_cast<void*>(&confirmTiffOptions));
            });
            CommonDialogCalls system = calls;
            system.getSaveFileName = &GetSaveFileNameW;
            setCommonDialogCalls(system);
            const int refusedBefore = refusals();
            PostMessageW(window, AppFrameMessage::SaveDocumentAs, 0, reinterpret_cast<LPARAM>(floatDocument));
            if (HWND dialog = shownFileDialog()) {
                chooseFileType(dialog, L"OpenEXR");
                typeNameAndSave(dialog, folder.file("photo.jpg"));
                for (int waited = 0; waited < 20000 && refusals() == refusedBefore; waited += 50) Sleep(50);
                seen.push_back("dialog kept " + std::to_string(refusals() - refusedBefore) + " " +
                               std::to_string(IsWindow(dialog) && IsWindowVisible(dialog)));
                typeNameAndSave(dialog, folder.file("photo.TIF"));
            }
            const bool saved = waitOnFrame(window, [&](AppFrame&) {
                return floatDocument->GetTitle() == "photo.TIF" && AppFrame::PendingFileActions() == 0;
            });
            setCommonDialogCalls(calls);
            saveType = L"PNG";
            onFrame(window, [&](AppFrame&) { helioscribe::system::NamingService::instance()->remove(tiffOptions.c_str()); });
            int w1 = 0, h1 = 0, b1 = 0, w2 = 0, h2 = 0, b2 = 0;
            const std::vector<uint8_t> original = loadedPixels(floatImage, w1, h1, b1);
            const std::vector<uint8_t> copy = loadedPixels(folder.file("photo.TIF"), w2, h2, b2);
            seen.push_back("typed TIF " + std::to_string(saved) + " " + std::to_string(tiffOptionDialogs.load()) +
                           " " + std::to_string(b2) + " " + std::to_string(!original.empty() && original == copy) + " " +
                           std::to_string(fileExists(folder.file("photo.jpg"))) +
                           std::to_string(fileExists(folder.file("photo.exr"))));
        }

        // A running and a queued child in the batch: the close asks first;
        // No keeps the program, its documents and the batch.
        onFrame(window, [&](AppFrame&) {
            const std::string child = helioscribe::system::quoteCommandLineArgument(
                executableDirectory() + "\\helio_process_child.exe");
            hssdk::Batch batch = hssdk::App::getBatch();
            seen.push_back("batch " + std::to_string(batch.add((child + " s600000").c_str())) +
                           std::to_string(batch.add((child + " s600000").c_str())) + " " +
                           std::to_string(imageDocuments().size()));
        });
        const size_t boxesBeforeClose = boxesNow().size();
        PostMessageW(window, WM_CLOSE, 0, 0);
        programdriver::waitFor([&] { return boxesNow().size() != boxesBeforeClose; });
        EXPECT_TRUE(programdriver::afterPosted(window))
            << programdriver::postedNotHandled(window) << " (the close kept by No)";
        onFrame(window, [&](AppFrame&) {
            seen.push_back("kept " + std::to_string(imageDocuments().size()) + " " + std::to_string(batchBusy()));
        });
        // Yes cancels the batch, then the copy is asked about. Yes with
        // its Save As dialog cancelled, and Yes with a save that fails,
        // each keep the editor and the copy as they were.
        auto untitledState = [&](const char* label) {
            SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_BLOCK, 20000, &answer);
            onFrame(window, [&](AppFrame&) {
                std::string state = std::string(label) + " " + std::to_string(imageDocuments().size());
                for (ImageDoc* d : imageDocuments())
                    if (d->GetKind() == ImageDoc::Untitled) state += " " + std::to_string(d->IsModified());
                seen.push_back(state);
            });
        };
        nextSave.clear();
        PostMessageW(window, WM_CLOSE, 0, 0);
        for (int waited = 0; waited < 20000 && saveQuestions < 1; waited += 50) Sleep(50);
        untitledState("dialog.cancelled");
        const std::string failing = folder.file("gone\\copy.png");
        nextSave = utf8ToWide(failing);
        const size_t boxesBeforeFailure = boxesNow().size();
        PostMessageW(window, WM_CLOSE, 0, 0);
        // The question, then the save's error box.
        for (int waited = 0; waited < 20000 && boxesNow().size() < boxesBeforeFailure + 2; waited += 50) Sleep(50);
        untitledState("save.failed");
        {
            const auto shown = boxesNow();
            seen.push_back("failure.box " + (shown.size() > boxesBeforeFailure + 1 ? shown.back() : std::string("-")));
        }
        // Yes with a save that succeeds: the editor quits once it is saved.
        nextSave = utf8ToWide(folder.file("untitled copy.png"));
        PostMessageW(window, WM_CLOSE, 0, 0);
        bool quit = false;
        for (int waited = 0; waited < 30000 && !quit; waited += 50) {
            Sleep(50);
            quit = !IsWindow(window);
        }
        seen.push_back(std::string("quit.after.save ") + (quit ? "1" : "0"));
        if (!quit) {
            quitWithoutSaving = true;
            PostMessageW(window, WM_CLOSE, 0, 0);
        }
    });
    std::thread watchdog([&] {
        for (int waited = 0; !done && waited < 120000; waited += 100) Sleep(100);
        if (!done) helioscribe::testing::endStuckRun("the run outlived its limit");
    });

    const int exitCode = helioscribeWinMain(GetModuleHandleW(nullptr), L"helioscribe", SW_SHOWNORMAL);
    driver.join();
    done = true;
    watchdog.join();
    setCommonDialogCalls(previousCalls);
    tyx::setMessageBoxFunction(previousBox);

    auto has = [&](const std::string& line) { return std::find(seen.begin(), seen.end(), line) != seen.end(); };
    std::string all;
    for (const std::string& line : seen) all += line + "\n";
    for (const std::string& box : boxesNow()) all += "box " + box + "\n";
    SCOPED_TRACE(all);
    EXPECT_EQ(exitCode, 0);
    EXPECT_TRUE(has("opened 1"));
    const std::string name = tiff.substr(tiff.find_last_of('\\') + 1);
    EXPECT_TRUE(has("title " + name));
    EXPECT_TRUE(has("format tif"));
    EXPECT_TRUE(has("pending 0"));
    EXPECT_TRUE(has("again 1 1 0")) << "an open file comes forward, is not read again";
    EXPECT_TRUE(has("documents 1")) << "the corrupt file made no document";
    EXPECT_TRUE(has("saved 1"));
    EXPECT_TRUE(has("saved.format png"));
    EXPECT_TRUE(has("saved.modified 0"));
    EXPECT_TRUE(has("refused 0 1")) << "the option dialog's refusal cancels, keeping the last folder";
    bool busy = false, proposed = false;
    for (const std::string& line : seen) {
        busy = busy || (line.rfind("busy 0 0 Helioscribe 1.0|The file 'Unnamed-", 0) == 0 &&
                        line.find("is being processed by a task.") != std::string::npos);
        proposed = proposed || (line.rfind("proposed Unnamed-", 0) == 0 && line.find(".tif Unnamed-") != std::string::npos);
    }
    EXPECT_TRUE(busy) << "a busy document is neither saved nor closed";
    EXPECT_TRUE(proposed) << "Save of a new document asks with its title and .tif";
    EXPECT_TRUE(has("typed jpg 1 float.pfm 00")) << "a name in a format that cannot hold the image saves nothing";
    EXPECT_TRUE(has("dialog kept 1 1")) << "the refusal's box leaves the dialog open";
    EXPECT_TRUE(has("typed TIF 1 1 32 1 00")) << "the typed extension's format, with its option dialog";
    EXPECT_TRUE(has("batch 11 3"));
    EXPECT_TRUE(has("kept 3 1")) << "No to the question about running tasks keeps everything";
    EXPECT_EQ(batchQuestions, 2);
    EXPECT_TRUE(has("dialog.cancelled 3 1")) << "a cancelled Save As keeps the editor and the copy";
    EXPECT_TRUE(has("save.failed 3 1")) << "a failed save keeps the editor and the copy";
    // The save writes beside its target first: a folder that is not there
    // is named with the reason, after the word that nothing was saved.
    const std::string failureBox = "failure.box Save as|The picture was not saved to '" + folder.file("gone\\copy.png") +
                                   "'.\n\ncan't create temp file in '" + folder.file("gone") + "': ";
    EXPECT_TRUE(std::any_of(seen.begin(), seen.end(), [&](const std::string& line) { return line.rfind(failureBox, 0) == 0; }))
        << "the failed save says why";
    EXPECT_TRUE(has("quit.after.save 1")) << "Yes saves, then quits";
    EXPECT_EQ(saveQuestions, 3);
    EXPECT_NE(GetFileAttributesW(utf8ToWide(folder.file("untitled copy.png")).c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(batchAtSaveQuestion, "idle") << "Yes cancels the batch before the documents close";
    const std::vector<std::string> shown = boxesNow();
    ASSERT_GE(shown.size(), 2u);
    EXPECT_EQ(shown[0].rfind("Open|", 0), 0u) << shown[0];
    EXPECT_GT(shown[0].size(), std::string("Open|").size()) << "the box explains the failure";
    bool asked = false;
    for (const std::string& box : shown) asked = asked || box.find("Save changes in 'Unnamed-") != std::string::npos;
    EXPECT_TRUE(asked) << "closing asked about the untitled copy";
    EXPECT_EQ(seen.end() != std::find_if(seen.begin(), seen.end(),
                                         [](const std::string& l) { return l.rfind("reloaded ", 0) == 0 &&
                                                                           l.back() == '1' && l.find(" 16 ") != std::string::npos; }),
              true);
}

} // namespace
