/*
 * Keeps one failure text per thread, filed under the address of a private key, and sorts an
 * exception in flight into that text by its type.
 */
#include "services/ServiceEntry.h"

#include "helioscribe/system/Thread.h"
#include "tyx/Exceptions.h"

#include <new>

namespace hs = helioscribe::system;

namespace {
const char failureKey = 0;
}

void setServiceFailure(const char* text) noexcept {
    try {
        hs::setThreadText(&failureKey, text);
    } catch (...) {
    }
}

const char* serviceFailureText() noexcept {
    try {
        const char* text = hs::threadText(&failureKey);
        return text ? text : "";
    } catch (...) {
        return "";
    }
}

// Call it only from inside a catch block: the bare throw rethrows the exception being handled, and
// with none active it ends the program.
void recordCurrentException() noexcept {
    try {
        throw;
    } catch (const tyx::XBase& e) {
        setServiceFailure(e.Text());
    } catch (const std::bad_alloc&) {
        setServiceFailure("out of memory");
    } catch (const std::exception& e) {
        setServiceFailure(e.what());
    } catch (...) {
        setServiceFailure("unknown exception");
    }
}
