#include "hssdk/ServiceNames.h"

#include "hssdk/Exceptions.h"
#include "hssdk/ServiceBinding.h"

#include <cstring>

namespace hssdk {

namespace {

void appendNames(const char* fragment, size_t cut, std::vector<std::string>& names) {
    const NamingServices& host = requireService(namingServices, "hssdk::NamingService");
    char** list = host.list(fragment);
    if (!list) return;
    try {
        for (char** name = list; *name; ++name) {
            // The host matches the fragment anywhere; the keys scanned this
            // way all begin with it, so the cut leaves what follows it.
            names.emplace_back(*name + cut);
        }
    } catch (...) {
        host.freeList(list);
        throw;
    }
    host.freeList(list);
}

} // namespace

void listServiceSuffixes(const char* prefix, std::vector<std::string>& names) {
    appendNames(prefix, prefix ? std::strlen(prefix) : 0, names);
}

void listServiceNames(const char* fragment, std::vector<std::string>& names) {
    appendNames(fragment, 0, names);
}

} // namespace hssdk
