// A plug-in dialog holding a control of every kind, built on the SDK's
// control clients: check box, drop-down list, numeric edit (decimal mode),
// value slider with its label, two tabs and a grid of editable cells. Its
// handlers log what they hear ("created", "scroll <code> <text>",
// "notify <id> <code>" (the common notifications left out), "tab mouse", "grid mouse <edit row>", "begin r c",
// "end r c <text>", "changed r c"), and the exports let a test run it and
// read the log.

#include "hssdk/PlugIn.h"
#include "hssdk/gui/Controls.h"
#include "hssdk/gui/Dialog.h"

#include <string>

namespace {

std::string eventLog;

void log(const std::string& entry) { eventLog += entry + " "; }

class ControlTestPlugIn : public hssdk::ClassPlugIn {
public:
    int32_t init() override { return 1; }
    int32_t exit() override { return 1; }
    const char* description() override { return "plug-in control tests"; }
} plugIn;

// The tab control and the grid tell of their clicks.
class LoggingTabs : public hssdk::TabControl {
public:
    using hssdk::TabControl::TabControl;
    hssdk::EventTable& getEventSupport() override {
        static hssdk::EventTable events;
        return events;
    }
    void registerEvents() override {
        static hssdk::LinkMouse<LoggingTabs> mouse(&LoggingTabs::onMouse);
        addLink(hssdk::kEventMouse, &mouse);
    }
    void onMouse(intptr_t param) {
        if (reinterpret_cast<const hssdk::MouseEventRecord*>(param)->kind == hssdk::kMouseLeftDown)
            log("tab mouse " + std::to_string(getCurSel()));
    }
};

class LoggingGrid : public hssdk::GridControl {
public:
    using hssdk::GridControl::GridControl;
    hssdk::EventTable& getEventSupport() override {
        static hssdk::EventTable events;
        return events;
    }
    void registerEvents() override {
        static hssdk::LinkMouse<LoggingGrid> mouse(&LoggingGrid::onMouse);
        addLink(hssdk::kEventMouse, &mouse);
    }
    void onMouse(intptr_t param) {
        if (reinterpret_cast<const hssdk::MouseEventRecord*>(param)->kind == hssdk::kMouseLeftDown)
            log("grid mouse " + std::to_string(getEditRow()));
    }
};

std::string cellText(void* cell) { return hssdk::gridCellServices->getText(cell); }
std::string at(int64_t row, int64_t column) { return std::to_string(row) + " " + std::to_string(column); }

const hssdk::GridListenerCallbacks gridListener{
    [](void*, void*, void*, int64_t row, int64_t column) -> int32_t {
        log("begin " + at(row, column));
        return 0;
    },
    [](void*, void*, void* cell, int64_t row, int64_t column) -> int32_t {
        log("end " + at(row, column) + " " + cellText(cell));
        return 0;
    },
    [](void*, void*, void*, int64_t row, int64_t column) -> int32_t {
        log("changed " + at(row, column));
        return 0;
    },
    nullptr,
    nullptr,
    nullptr,
};

class ControlsDialog : public hssdk::Dialog {
public:
    ControlsDialog() : hssdk::Dialog(nullptr, 300) {}

    hssdk::EventTable& getEventSupport() override {
        static hssdk::EventTable events;
        return events;
    }
    void registerEvents() override {
        static hssdk::LinkVoid<ControlsDialog> created(&ControlsDialog::onCreated);
        static hssdk::LinkScroll<ControlsDialog> scroll(&ControlsDialog::onScroll);
        static hssdk::LinkNotify<ControlsDialog> notify(&ControlsDialog::onNotify);
        addLink(hssdk::kEventCreated, &created);
        addLink(hssdk::kEventScroll, &scroll);
        addLink(hssdk::kEventNotify, &notify);
    }

    void onCreated() {
        static_cast<hssdk::Button*>(getControl(301))->setChecked(true);
        auto* combo = static_cast<hssdk::ComboBox*>(getControl(302));
        for (const char* name : {"logarithmic", "linear", "gamma"}) combo->addString(name);
        combo->setSelection(0);
        hssdk::WindowFactoryT<hssdk::NumFormatEdit> numbers;
        number = static_cast<hssdk::NumFormatEdit*>(getControl(303, &numbers));
        number->mode = 2;
        number->setValue(1.5, "%.1f");
        hssdk::WindowFactoryT<LoggingTabs> tabsFactory;
        tabs = static_cast<LoggingTabs*>(getControl(305, &tabsFactory));
        tabs->insertItem(0, "Exposure");
        tabs->insertItem(1, "D\xC3\xA9tail");
        value.attach(static_cast<hssdk::Slider*>(getControl(304)), nullptr, getControl(307), "%.2f", 0.25, 0, 1);
        hssdk::WindowFactoryT<LoggingGrid> gridFactory;
        grid = static_cast<LoggingGrid*>(getControl(306, &gridFactory));
        grid->addColumn("Image", 90);
        grid->addColumn("Time", 70);
        const char* rows[][2] = {{"a.tif", "1/60"}, {"b.tif", "1/15"}};
        for (int r = 0; r < 2; ++r) {
            grid->insertRow(r, nullptr, 0);
            grid->setCellText(r, 0, rows[r][0]);
            grid->setCellText(r, 1, rows[r][1]);
        }
        grid->getCell(0, 0).setValue(1);
        grid->addListener(this, this, &gridListener);
        log("created");
    }

    void onScroll(unsigned code, hssdk::ScrollBar& bar) {
        value.onScroll();
        char text[32];
        value.formatValue(sizeof text, text);
        log("scroll " + std::to_string(code) + " " + text);
    }

    int onNotify(intptr_t param) {
        auto* record = reinterpret_cast<const hssdk::NotifyEventRecord*>(param);
        // Custom-draw and other common notifications come with every paint.
        if (record->code > 16) return 0;
        std::string entry = "notify " + std::to_string(record->id) + " " + std::to_string(record->code);
        if (record->id == 303) entry.append(" ").append(number->getLine(0));
        if (record->id == 302)
            entry.append(" ").append(std::to_string(static_cast<hssdk::ComboBox*>(getControl(302))->getSelection()));
        log(entry);
        return 0;
    }

    hssdk::NumFormatEdit* number = nullptr;
    LoggingTabs* tabs = nullptr;
    LoggingGrid* grid = nullptr;
    hssdk::ValueSlider value;
};

} // namespace

extern "C" __declspec(dllexport) const char* controlTestLog() { return eventLog.c_str(); }

// Runs the dialog on the GUI thread; the value it ended with.
extern "C" __declspec(dllexport) intptr_t controlTestRunDialog() {
    auto* dialog = new ControlsDialog;
    intptr_t result = dialog->doModal();
    log("ended " + std::to_string(result));
    return result;
}
