// "hssdk::Button": the check state of a plug-in's button.

#include "services/ControlHandles.h"
#include "services/ControlTables.h"
#include "services/ServiceFailure.h"

#include "helioscribe/system/NamingService.h"

namespace helioscribe::services {

namespace {

intptr_t isChecked(void* button) {
    return guarded<intptr_t>(0, [&] { return intptr_t(windowOf(button).SendMessage(BM_GETCHECK, 0, 0)); });
}

intptr_t setChecked(void* button, int32_t flag) {
    return guarded<intptr_t>(0, [&] {
        return intptr_t(windowOf(button).SendMessage(BM_SETCHECK, flag ? BST_CHECKED : BST_UNCHECKED, 0));
    });
}

const hssdk::ButtonServices table{isChecked, setChecked};


system::ServiceRegistration buttonRegistration("hssdk::Button", const_cast<hssdk::ButtonServices*>(&table));

} // namespace

const hssdk::ButtonServices& buttonServicesTable() { return table; }

} // namespace helioscribe::services
