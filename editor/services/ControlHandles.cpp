/*
 * Copies text into a caller's buffer, doing nothing without a buffer or positive size.
 */
#include "services/ControlHandles.h"

#include <cstring>

namespace helioscribe::services {

void copyText(const char* text, char* buffer, int size) {
    if (!buffer || size <= 0) return;
    std::strncpy(buffer, text ? text : "", size_t(size));
}

} // namespace helioscribe::services
