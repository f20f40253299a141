#include "views/AboutDlg.h"

#include <cstring>

namespace {

bool isOne(const char* value) { return value && std::strcmp(value, "1") == 0; }

} // namespace

std::string AboutDlg::CpuText(const char* label, const char* cpuCount, const char* sseSupport,
                              const char* sse2Support) {
    std::string text = label ? label : "";
    text += cpuCount ? cpuCount : "";
    text += " ";
    text += " 64 Bit Edition ";
    if (isOne(sseSupport)) text += " SSE";
    if (isOne(sse2Support)) text += " SSE2";
    return text;
}
