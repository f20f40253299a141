#include "helioscribe/core/FormatErrorServices.h"

#include "helioscribe/system/NamingService.h"

#include <string>

namespace helioscribe::core {
namespace {

std::string& threadText() {
    thread_local std::string text;
    return text;
}

void setMessage(const char* text) {
    if (!text) return;
    try {
        threadText() = text;
    } catch (...) {
        // Out of memory: the previous text stays; nothing may leave the table.
    }
}

const char* getMessage() { return threadText().c_str(); }

} // namespace

const hssdk::FormatErrorServices formatErrorServiceTable = {&setMessage, &getMessage};

namespace {
system::ServiceRegistration formatErrorRegistration("hssdk::FormatError",
                                                    const_cast<hssdk::FormatErrorServices*>(&formatErrorServiceTable));
} // namespace

} // namespace helioscribe::core
