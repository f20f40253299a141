#pragma once
// The about box: pictures, version, build and credit lines, and in grey at
// the bottom the processor line of the running machine. Everything shown is
// computed once when the dialog is made.
//
// GUI thread only.

#include <string>

class AboutDlg {
public:
    // The processor line: the label (string 33005, "CPU count: "), the
    // system property "cpu.count", a blank, " 64 Bit Edition ", then " SSE"
    // when "sse.support" is exactly "1" and " SSE2" when "sse2.support" is.
    // A property that is not set (null) counts as empty.
    static std::string CpuText(const char* label, const char* cpuCount, const char* sseSupport,
                               const char* sse2Support);
};
