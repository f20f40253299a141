#pragma once
// The editor program's entry. helioscribeWinMain is WinMain's body (the
// program's module, the start-up parameters, the common controls and the
// split command line); helioscribeMain is the program's main: it loads the
// image-format and core plug-ins, merges the application service tables,
// makes the application, loads the resource module "hsres.dll", reads the
// command line, runs the message loop and shuts everything down in order.
//
// Exit codes: the loop's (0 after a normal close); 1 when the early
// plug-ins cannot be loaded or do not publish what the editor needs; -1
// when a framework exception escapes, or a standard exception ends the
// loop.
//
// One run per process (the framework allows one application): the first
// thread, which becomes the GUI thread.

#include "hssdk/ImageFormatRegistry.h"

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

int helioscribeWinMain(HINSTANCE instance, const wchar_t* commandLine, int show);
int helioscribeMain(int argc, char** argv);

// What the command line asks for: "-nosse" as the first argument turns the
// SSE code paths off; every other argument, that word elsewhere or in other
// letters included, is a file to open, in order. argv[0] is the program.
struct StartupArguments {
    bool noSse = false;
    std::vector<std::string> files;
};
StartupArguments readStartupArguments(int argc, const char* const* argv);

// The message loop's run: its exit code, or, when a standard exception ends
// it, the "Helioscribe internal error" box with the exception's text and
// -1 with completed false (the run's state is not to be saved).
struct RunOutcome {
    int exitCode;
    bool completed;
};
RunOutcome runGuarded(const std::function<int()>& run);

// The image formats the plug-in published, scanned once at start-up; the
// file dialogs and the drop handling read them.
hssdk::ImageFormatRegistry& imageFormats();
