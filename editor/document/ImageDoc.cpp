#include "document/ImageDoc.h"

#include "app/FormatText.h"

#include <atomic>

int ImageDoc::NextUntitledNumber() {
    static std::atomic<int> next{1};
    return next.fetch_add(1);
}

std::string ImageDoc::UntitledTitle(int number, const char* format) { return formatText(format, number); }
