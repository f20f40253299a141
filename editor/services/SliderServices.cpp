// "hssdk::Slider" on plug-in sliders and "hssdk::ScrollBar" on the
// scrollable pointer of a scroll event.

#include "services/ControlHandles.h"
#include "services/ControlTables.h"
#include "services/ServiceEntry.h"
#include "services/SliderControl.h"


#include <stdexcept>

namespace helioscribe::services {

namespace {

// Called inside an entry's body, so that whatever the handle lookup throws ends as failure text
// and not in the plug-in.
SliderControl& sliderOf(void* handle) { return controlOf<SliderControl>(handle, "slider"); }

// Result is deduced from the failure value alone, which is why callers write 0.0 or int32_t(0) in
// full. In getPosition, intptr_t(0) makes the control's 32-bit position widen to the slot's type.
template <typename Result, typename Body>
Result onSlider(void* slider, Result failed, Body body) {
    return serviceEntry<Result>(failed, [&] { return body(sliderOf(slider)); });
}

// The entries without a result have no failure answer: a failed call changes nothing in what the
// plug-in gets back and shows only in the thread's failure text.
void resetValue(void* s) { serviceEntry([&] { sliderOf(s).ResetValue(); }); }
double getValue(void* s) { return onSlider(s, 0.0, [](SliderControl& c) { return c.GetValue(); }); }
void setValue(void* s, double value) { serviceEntry([&] { sliderOf(s).SetValue(value); }); }
double getDefaultValue(void* s) { return onSlider(s, 0.0, [](SliderControl& c) { return c.GetDefaultValue(); }); }
void setDefaultValue(void* s, double value) { serviceEntry([&] { sliderOf(s).SetDefaultValue(value); }); }
double getMin(void* s) { return onSlider(s, 0.0, [](SliderControl& c) { return c.GetMin(); }); }
double getMax(void* s) { return onSlider(s, 0.0, [](SliderControl& c) { return c.GetMax(); }); }
void setRange(void* s, double min, double max) { serviceEntry([&] { sliderOf(s).SetRange(min, max); }); }
int32_t getPageSize(void* s) { return onSlider(s, int32_t(0), [](SliderControl& c) { return c.GetPageSize(); }); }
void setPageSize(void* s, int32_t size) { serviceEntry([&] { sliderOf(s).SetPageSize(size); }); }
intptr_t getPosition(void* s) { return onSlider(s, intptr_t(0), [](SliderControl& c) { return c.GetPosition(); }); }

// Filled by position, so the order must follow the fields of the SDK structure. Entries of one
// signature, such as getMin and getMax, could be swapped without a compile error.
const hssdk::SliderServices sliderTable{resetValue, getValue, setValue,  getDefaultValue, setDefaultValue, getMin,
                                        getMax,     setRange, getPageSize, setPageSize,   getPosition};

// --- Scroll bars: the Scrollable operations in slot order ----------------------------------

Scrollable& barOf(void* bar) {
    // Thrown inside the entry's body: barValue on null answers 0.0 and leaves this message as the
    // failure text.
    if (!bar) throw std::invalid_argument("scroll bar services: null scroll bar");
    // The pointer must have been a Scrollable pointer when it became void. A SliderControl or
    // window pointer has another address, and the virtual calls would go through the wrong table.
    return *static_cast<Scrollable*>(bar);
}

// The counterpart of onSlider for scrollable pointers; barOf runs inside the guarded body, so its
// null check is caught too.
template <typename Result, typename Body>
Result onBar(void* bar, Result failed, Body body) {
    return serviceEntry<Result>(failed, [&] { return body(barOf(bar)); });
}

void* barWindow(void* b) { return onBar(b, static_cast<void*>(nullptr), [](Scrollable& s) { return s.GetWindow(); }); }
double barValue(void* b) { return onBar(b, 0.0, [](Scrollable& s) { return s.GetValue(); }); }
void barSetValue(void* b, double value) { serviceEntry([&] { barOf(b).SetValue(value); }); }
double barMin(void* b) { return onBar(b, 0.0, [](Scrollable& s) { return s.GetMin(); }); }
double barMax(void* b) { return onBar(b, 0.0, [](Scrollable& s) { return s.GetMax(); }); }
void barSetRange(void* b, double min, double max) { serviceEntry([&] { barOf(b).SetRange(min, max); }); }
int32_t barPageSize(void* b) { return onBar(b, int32_t(0), [](Scrollable& s) { return s.GetPageSize(); }); }
void barSetPageSize(void* b, int32_t size) { serviceEntry([&] { barOf(b).SetPageSize(size); }); }
intptr_t barPosition(void* b) { return onBar(b, intptr_t(0), [](Scrollable& s) { return s.GetPosition(); }); }
int32_t barTestFlag(void* b, int32_t flag) {
    // The signed flag word becomes unsigned on the call, so -1 asks with all 32 bits set. The
    // answer is 1 or 0, and 0 also stands for a failure.
    return onBar(b, int32_t(0), [&](Scrollable& s) { return int32_t(uint8_t(s.TestFlag(flag))); });
}
int32_t barId(void* b) { return onBar(b, int32_t(0), [](Scrollable& s) { return s.GetId(); }); }
// The operation's int32_t result is dropped here and in the four entries that follow down to
// barDisable, as their slots return nothing.
void barUpdate(void* b) { serviceEntry([&] { barOf(b).Update(); }); }
void barShow(void* b) { serviceEntry([&] { barOf(b).Show(); }); }
void barHide(void* b) { serviceEntry([&] { barOf(b).Hide(); }); }
void barEnable(void* b) { serviceEntry([&] { barOf(b).Enable(); }); }
void barDisable(void* b) { serviceEntry([&] { barOf(b).Disable(); }); }

const hssdk::ScrollBarServices scrollBarTable{barWindow, barValue,    barSetValue, barMin,    barMax,
                                              barSetRange, barPageSize, barSetPageSize, barPosition, barTestFlag,
                                              nullptr,   barId,       barUpdate,   barShow,   barHide,
                                              barEnable, barDisable};


// The constants exist so that registration runs during static initialisation. The service is
// handed the table's address, which holds because the table is itself a static object.
[[maybe_unused]] const bool sliderRegistered = registerServiceTable("hssdk::Slider", &sliderTable);
[[maybe_unused]] const bool scrollBarRegistered = registerServiceTable("hssdk::ScrollBar", &scrollBarTable);

} // namespace

// Gives the table object itself without a lookup by name, so the answer does not depend on who
// holds the registered name.
const hssdk::SliderServices& sliderServicesTable() { return sliderTable; }
const hssdk::ScrollBarServices& scrollBarServicesTable() { return scrollBarTable; }

} // namespace helioscribe::services
