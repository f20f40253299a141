#include "hssdk/ServiceBinding.h"

namespace hssdk {

const NamingServices* namingServices = nullptr;

void* lookupServices(const char* name) {
    return namingServices ? namingServices->lookup(name) : nullptr;
}

void* lookupServiceObject(const char* name) {
    return namingServices ? namingServices->lookupObject(name) : nullptr;
}

void bindServices() {
    // Each client group binds its table pointers here, window group first,
    // then format, then image; a copy without clients has nothing to bind.
}

} // namespace hssdk
