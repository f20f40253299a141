// "hssdk::Slider" on plug-in sliders and "hssdk::ScrollBar" on the
// scrollable pointer of a scroll event.

#include "services/ControlHandles.h"
#include "services/ControlTables.h"
#include "services/ServiceFailure.h"
#include "services/SliderControl.h"

#include "helioscribe/system/NamingService.h"

#include <stdexcept>

namespace helioscribe::services {

namespace {

SliderControl& sliderOf(void* handle) { return controlOf<SliderControl>(handle, "slider"); }

template <typename Result, typename Body>
Result onSlider(void* slider, Result failed, Body body) {
    return guarded<Result>(failed, [&] { return body(sliderOf(slider)); });
}

void resetValue(void* s) { guardedVoid([&] { sliderOf(s).ResetValue(); }); }
double getValue(void* s) { return onSlider(s, 0.0, [](SliderControl& c) { return c.GetValue(); }); }
void setValue(void* s, double value) { guardedVoid([&] { sliderOf(s).SetValue(value); }); }
double getDefaultValue(void* s) { return onSlider(s, 0.0, [](SliderControl& c) { return c.GetDefaultValue(); }); }
void setDefaultValue(void* s, double value) { guardedVoid([&] { sliderOf(s).SetDefaultValue(value); }); }
double getMin(void* s) { return onSlider(s, 0.0, [](SliderControl& c) { return c.GetMin(); }); }
double getMax(void* s) { return onSlider(s, 0.0, [](SliderControl& c) { return c.GetMax(); }); }
void setRange(void* s, double min, double max) { guardedVoid([&] { sliderOf(s).SetRange(min, max); }); }
int32_t getPageSize(void* s) { return onSlider(s, int32_t(0), [](SliderControl& c) { return c.GetPageSize(); }); }
void setPageSize(void* s, int32_t size) { guardedVoid([&] { sliderOf(s).SetPageSize(size); }); }
intptr_t getPosition(void* s) { return onSlider(s, intptr_t(0), [](SliderControl& c) { return c.GetPosition(); }); }

const hssdk::SliderServices sliderTable{resetValue, getValue, setValue,  getDefaultValue, setDefaultValue, getMin,
                                        getMax,     setRange, getPageSize, setPageSize,   getPosition};

// --- Scroll bars: the Scrollable operations in slot order ----------------------------------

Scrollable& barOf(void* bar) {
    if (!bar) throw std::invalid_argument("scroll bar services: null scroll bar");
    return *static_cast<Scrollable*>(bar);
}

template <typename Result, typename Body>
Result onBar(void* bar, Result failed, Body body) {
    return guarded<Result>(failed, [&] { return body(barOf(bar)); });
}

void* barWindow(void* b) { return onBar(b, static_cast<void*>(nullptr), [](Scrollable& s) { return s.GetWindow(); }); }
double barValue(void* b) { return onBar(b, 0.0, [](Scrollable& s) { return s.GetValue(); }); }
void barSetValue(void* b, double value) { guardedVoid([&] { barOf(b).SetValue(value); }); }
double barMin(void* b) { return onBar(b, 0.0, [](Scrollable& s) { return s.GetMin(); }); }
double barMax(void* b) { return onBar(b, 0.0, [](Scrollable& s) { return s.GetMax(); }); }
void barSetRange(void* b, double min, double max) { guardedVoid([&] { barOf(b).SetRange(min, max); }); }
int32_t barPageSize(void* b) { return onBar(b, int32_t(0), [](Scrollable& s) { return s.GetPageSize(); }); }
void barSetPageSize(void* b, int32_t size) { guardedVoid([&] { barOf(b).SetPageSize(size); }); }
intptr_t barPosition(void* b) { return onBar(b, intptr_t(0), [](Scrollable& s) { return s.GetPosition(); }); }
int32_t barTestFlag(void* b, int32_t flag) {
    return onBar(b, int32_t(0), [&](Scrollable& s) { return int32_t(uint8_t(s.TestFlag(flag))); });
}
int32_t barId(void* b) { return onBar(b, int32_t(0), [](Scrollable& s) { return s.GetId(); }); }
void barUpdate(void* b) { guardedVoid([&] { barOf(b).Update(); }); }
void barShow(void* b) { guardedVoid([&] { barOf(b).Show(); }); }
void barHide(void* b) { guardedVoid([&] { barOf(b).Hide(); }); }
void barEnable(void* b) { guardedVoid([&] { barOf(b).Enable(); }); }
void barDisable(void* b) { guardedVoid([&] { barOf(b).Disable(); }); }

const hssdk::ScrollBarServices scrollBarTable{barWindow, barValue,    barSetValue, barMin,    barMax,
                                              barSetRange, barPageSize, barSetPageSize, barPosition, barTestFlag,
                                              nullptr,   barId,       barUpdate,   barShow,   barHide,
                                              barEnable, barDisable};


system::ServiceRegistration sliderRegistration("hssdk::Slider", const_cast<hssdk::SliderServices*>(&sliderTable));
system::ServiceRegistration scrollBarRegistration("hssdk::ScrollBar", const_cast<hssdk::ScrollBarServices*>(&scrollBarTable));

} // namespace

const hssdk::SliderServices& sliderServicesTable() { return sliderTable; }
const hssdk::ScrollBarServices& scrollBarServicesTable() { return scrollBarTable; }

} // namespace helioscribe::services
