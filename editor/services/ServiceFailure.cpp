/*
 * Keeps the control entries' last failure text per thread under a key of its own, so the plug-in
 * window tables' text stays separate.
 */
#include "services/ServiceFailure.h"

#include "helioscribe/system/Thread.h"

namespace helioscribe::services {

namespace {
const char failureKey = 0;
} // namespace

const char* controlServiceFailure() { return system::threadText(&failureKey); }

void setControlServiceFailure(const char* text) noexcept {
    try {
        system::setThreadText(&failureKey, text);
    } catch (...) {
    }
}

} // namespace helioscribe::services
