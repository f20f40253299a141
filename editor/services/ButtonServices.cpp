// "hssdk::Button": the check state of a plug-in's button.

#include "services/ControlHandles.h"
#include "services/ControlTables.h"
#include "services/ServiceEntry.h"


namespace helioscribe::services {

namespace {

// A null handle makes windowOf throw and the guard answer 0, the same value as BST_UNCHECKED.
intptr_t isChecked(void* button) {
    return serviceEntry<intptr_t>(0, [&] { return intptr_t(windowOf(button).SendMessage(BM_GETCHECK, 0, 0)); });
}

// Nonzero flags all become BST_CHECKED, so 2 checks the button and does not set BST_INDETERMINATE.
intptr_t setChecked(void* button, int32_t flag) {
    return serviceEntry<intptr_t>(0, [&] {
        return intptr_t(windowOf(button).SendMessage(BM_SETCHECK, flag ? BST_CHECKED : BST_UNCHECKED, 0));
    });
}

const hssdk::ButtonServices table{isChecked, setChecked};


// The constant exists for its initialiser, which registers the table at program start.
[[maybe_unused]] const bool buttonRegistered = registerServiceTable("hssdk::Button", &table);

} // namespace

const hssdk::ButtonServices& buttonServicesTable() { return table; }

} // namespace helioscribe::services
