#pragma once
// How a control table's entry fails: no exception leaves an entry. The body
// runs inside guarded; whatever it throws becomes the calling thread's
// failure text (controlServiceFailure) and the entry gives its failure
// answer instead.

#include "tyx/Exceptions.h"

#include <exception>

namespace helioscribe::services {

// The text of the last failure of a control entry on this thread; "" when
// none failed.
const char* controlServiceFailure();
void setControlServiceFailure(const char* text) noexcept;

template <typename Result, typename Body>
Result guarded(Result failed, Body body) noexcept {
    try {
        return body();
    } catch (const tyx::XBase& e) {
        setControlServiceFailure(e.Text());
    } catch (const std::exception& e) {
        setControlServiceFailure(e.what());
    } catch (...) {
        setControlServiceFailure("unknown exception");
    }
    return failed;
}

template <typename Body>
void guardedVoid(Body body) noexcept {
    guarded(0, [&] {
        body();
        return 0;
    });
}

} // namespace helioscribe::services
