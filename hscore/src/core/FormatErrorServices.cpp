/*
 * Keeps a format error message per thread, set and read back through two table entries that share
 * one key.
 */
#include "helioscribe/core/FormatErrorServices.h"

#include "helioscribe/system/NamingService.h"
#include "helioscribe/system/Thread.h"

namespace helioscribe::core {
namespace {

// Only the address serves as key; the value is unused.
const char messageKey = 0;

void setMessage(const char* text) { system::setThreadText(&messageKey, text); }

const char* getMessage() { return system::threadText(&messageKey); }

} // namespace

const hssdk::FormatErrorServices formatErrorServiceTable = {&setMessage, &getMessage};

namespace {
system::ServiceRegistration formatErrorRegistration("hssdk::FormatError",
                                                    const_cast<hssdk::FormatErrorServices*>(&formatErrorServiceTable));
} // namespace

} // namespace helioscribe::core
