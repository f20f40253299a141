#pragma once
// The image formats and the core, loaded from the benchmark's own folder as
// a program of the system loads them.

#include "helioscribe/plugin/ProgramBootstrap.h"
#include "hssdk/ServiceBinding.h"

#include <cstdio>
#include <exception>

// Whether both loaded; the loader's reason on stderr when not.
inline bool loadImagePlugIns(helioscribe::plugin::Registry& registry) {
    try {
        helioscribe::plugin::loadProgramPlugIns("hsimageio*", "1.0", registry, nullptr, nullptr);
        helioscribe::plugin::loadProgramPlugIns("hscore*", "1.0", registry, nullptr, nullptr);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return false;
    }
    return true;
}

// The table the loaded plug-ins registered under `name`; null, and said on
// stderr, when none did.
template <class Table>
const Table* registeredTable(const char* name) {
    const auto* table = static_cast<const Table*>(hssdk::namingServices->lookup(name));
    if (!table) std::fprintf(stderr, "no table \"%s\": the plug-ins loaded did not register it\n", name);
    return table;
}
