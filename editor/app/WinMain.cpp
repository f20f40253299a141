// helioscribe.exe: the editor. The whole program is the editor's library;
// this is only the entry the loader calls. The command line is read in its
// wide form from the process, not from the narrow argument.

#include "app/Program.h"

#include <windows.h>

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int show) {
    return helioscribeWinMain(instance, GetCommandLineW(), show);
}
