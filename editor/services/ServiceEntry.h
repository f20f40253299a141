#pragma once
// What every entry of the editor's plug-in window tables shares: no
// exception leaves an entry. serviceEntry runs the entry's body; an
// exception becomes the calling thread's failure text and the entry answers
// the failure value given. Tables register under their SDK class name while
// the name is free, from the static initialiser of their unit.

#include "helioscribe/system/NamingService.h"

#include <exception>

// Stores the text as the calling thread's failure text; never throws.
void setServiceFailure(const char* text) noexcept;
// The calling thread's last failure text of these tables, "" when none.
const char* serviceFailureText() noexcept;
// Turns the exception being handled into the failure text.
void recordCurrentException() noexcept;

template <typename Result, typename Body>
Result serviceEntry(Result failed, Body body) noexcept {
    try {
        return body();
    } catch (...) {
        recordCurrentException();
    }
    return failed;
}

template <typename Body>
void serviceEntry(Body body) noexcept {
    try {
        body();
    } catch (...) {
        recordCurrentException();
    }
}

// Registers a table under its name while the name is free; the naming
// service stays alive until the registering unit's statics go.
inline bool registerServiceTable(const char* name, const void* table) {
    static helioscribe::system::NamingServiceUser user;
    return helioscribe::system::NamingService::instance()->add(name, const_cast<void*>(table));
}
