// The SDK's control clients against stand-in tables that log what they ask
// of the host: the numeric edit's key handling and parent notification,
// the factories and the control lookup of dialogs, and the value slider
// tied to its text.

#include "hssdk/gui/Controls.h"
#include "hssdk/gui/Dialog.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <typeinfo>

namespace {

std::string calls;
std::string fieldText;     // line 0 of every edit
int32_t selectionStart = -1, selectionEnd = -1;  // -1: the caret after the text
void* parentHandle = nullptr;
void* controlAnswer = nullptr;
const char* classAnswer = "hssdk::Window";
hssdk::NumFormatNotifyRecord lastNotify{};
// What the edit control's default processing does to the text, when set.
std::function<void()> defaultProcessing;

void* handleOf(uintptr_t value) { return reinterpret_cast<void*>(value); }
std::string name(void* handle) { return std::to_string(reinterpret_cast<uintptr_t>(handle)); }

hssdk::WindowServices makeWindows() {
    hssdk::WindowServices table{};
    table.defaultEvent = [](void* window, uint64_t code, intptr_t) -> intptr_t {
        calls += "default " + name(window) + " ";
        if (defaultProcessing) defaultProcessing();
        return 0;
    };
    table.getParent = [](void*) { return parentHandle; };
    table.getId = [](void*) -> int32_t { return 31; };
    table.sendEvent = [](void* window, uint64_t code, intptr_t parameter) -> intptr_t {
        lastNotify = *reinterpret_cast<const hssdk::NumFormatNotifyRecord*>(parameter);
        calls += "send " + name(window) + " " + std::to_string(code) + " ";
        return 0;
    };
    table.setText = [](void* window, const char* text) { calls += "text " + name(window) + " " + text + " "; };
    table.update = [](void* window) -> int32_t {
        calls += "update " + name(window) + " ";
        return 1;
    };
    table.getControl = [](void*, int32_t id, void*) { return id == 0 ? nullptr : controlAnswer; };
    table.getClassName = [](void*) { return classAnswer; };
    return table;
}

hssdk::ControlServices makeControls() {
    hssdk::ControlServices table{};
    table.setColor = [](void* window, const char* key, uint32_t) -> int32_t {
        calls += std::string("colour ") + name(window) + " " + key + " ";
        return 1;
    };
    return table;
}

hssdk::EditServices makeEdits() {
    hssdk::EditServices table{};
    table.getLineLength = [](void*, int32_t) { return int32_t(fieldText.size()); };
    table.getLine = [](void*, char* buffer, int32_t size, int32_t) { std::strncpy(buffer, fieldText.c_str(), size_t(size)); };
    table.getSelection = [](void*, int32_t* start, int32_t* end) {
        *start = selectionStart < 0 ? int32_t(fieldText.size()) : selectionStart;
        *end = selectionEnd < 0 ? int32_t(fieldText.size()) : selectionEnd;
    };
    table.setSelection = [](void* edit, int32_t start, int32_t end) -> intptr_t {
        calls += "select " + name(edit) + " " + std::to_string(start) + " " + std::to_string(end) + " ";
        return 1;
    };
    return table;
}

// A slider of 300 positions over its range, as the host keeps it.
struct FakeSlider {
    double min = 0, max = 0, defaultValue = 0;
    intptr_t position = 0;
    int moves = 0;
    double valueAt() const { return max == min ? min : double(position) / 300 * (max - min) + min; }
} slider;

hssdk::SliderServices makeSliders() {
    hssdk::SliderServices table{};
    table.getValue = [](void*) { return slider.valueAt(); };
    table.setValue = [](void*, double value) {
        if (value == slider.valueAt()) return;
        double x = value < slider.min ? slider.min : value > slider.max ? slider.max : value;
        slider.position = slider.max == slider.min ? 0 : intptr_t(300 / (slider.max - slider.min) * (x - slider.min));
        ++slider.moves;
    };
    table.getDefaultValue = [](void*) { return slider.defaultValue; };
    table.setDefaultValue = [](void*, double value) { slider.defaultValue = value; };
    table.setRange = [](void*, double min, double max) {
        slider.min = min;
        slider.max = max;
        slider.position = 0;
    };
    table.getPosition = [](void*) { return slider.position; };
    return table;
}

const hssdk::WindowServices windows = makeWindows();
const hssdk::ControlServices controls = makeControls();
const hssdk::EditServices edits = makeEdits();
const hssdk::SliderServices sliders = makeSliders();

struct ControlClients : ::testing::Test {
    void SetUp() override {
        hssdk::windowServices = &windows;
        hssdk::controlServices = &controls;
        hssdk::editServices = &edits;
        hssdk::sliderServices = &sliders;
        calls.clear();
        fieldText.clear();
        selectionStart = selectionEnd = -1;
        parentHandle = handleOf(9);
        controlAnswer = nullptr;
        classAnswer = "hssdk::Window";
        slider = FakeSlider();
    }
    void TearDown() override {
        hssdk::windowServices = nullptr;
        hssdk::controlServices = nullptr;
        hssdk::editServices = nullptr;
        hssdk::sliderServices = nullptr;
    }
};

// Delivers a key event as the host does.
void press(hssdk::Window& window, uint64_t key, bool isChar) {
    hssdk::KeyEventRecord record{key, isChar ? 1u : 0u};
    window.onEvent(hssdk::kEventKeyDown, reinterpret_cast<intptr_t>(&record));
}

} // namespace

TEST_F(ControlClients, NumericEditLetsAcceptedKeysInAndTellsTheParent) {
    hssdk::NumFormatEdit field(handleOf(5));
    field.mode = 1;
    fieldText = "3/";
    // A refused character (a control character that writes nothing) gets
    // no default processing and tells nobody.
    press(field, 2, true);
    EXPECT_EQ(calls, "");
    // An accepted one is inserted, then the parent hears of it.
    press(field, '4', true);
    EXPECT_EQ(calls, "default 5 send 9 8 ");
    EXPECT_EQ(lastNotify.notify.code, 0u);
    EXPECT_EQ(lastNotify.notify.id, 31u);
    EXPECT_EQ(lastNotify.notify.control, handleOf(5));
    EXPECT_EQ(lastNotify.key, uint32_t('4'));
    fieldText = "3/4";
    EXPECT_DOUBLE_EQ(field.getValue(), 0.75);

    // The Delete key press is processed and told; other key presses are
    // only processed.
    calls.clear();
    press(field, 46, false);
    EXPECT_EQ(calls, "default 5 send 9 8 ");
    EXPECT_EQ(lastNotify.key, 46u);
    calls.clear();
    press(field, 37, false);  // the left arrow
    EXPECT_EQ(calls, "default 5 ");

    // With notifyParent 0 nothing is sent.
    calls.clear();
    field.notifyParent = 0;
    press(field, '1', true);
    EXPECT_EQ(calls, "default 5 ");
}

// Ctrl+A's character selects the whole text and is told to no one; a minus
// typed over a selected negative number goes in. Only a text that is one
// number reads, and the field says so in its colours.
TEST_F(ControlClients, NumericEditSelectsAllAtCtrlAAndReadsOneNumber) {
    hssdk::NumFormatEdit field(handleOf(5));
    field.mode = 2;
    fieldText = "-2.64";
    press(field, 1, true);
    EXPECT_EQ(calls, "select 5 0 -1 ");
    calls.clear();
    selectionStart = 0;
    selectionEnd = 5;
    press(field, '-', true);
    EXPECT_EQ(calls, "default 5 send 9 8 ");

    // The value is the number the text reads as, the field's point or '.'
    // alike; a text that is no number reads as nothing and gives 0.
    const std::optional<double> none;
    const struct {
        int32_t mode;
        char point;
        const char* text;
        std::optional<double> value;
    } cases[] = {
        {2, '.', "-2", -2.0},     {2, '.', "1.500-02", none}, {2, '.', "0+-++", none}, {2, '.', "", none},
        {1, '.', "3/4", 0.75},    {2, '.', "3/4", none},      {0, '.', "12", 12.0},    {0, '.', "1.5", none},
        {2, ',', "1.5", 1.5},     {2, ',', "1,5", 1.5},       {1, ',', "1,5/3", 0.5},  {2, '.', "1,5", none},
        {2, '.', "2e1", none},    {0, '.', "0x10", none},     {1, '.', "1e999", none}, {2, '.', "2.5abc", none},
        {7, '.', "1/2", 0.5},     {7, '.', "x", none},
    };
    for (const auto& c : cases) {
        field.mode = c.mode;
        field.decimalPoint = c.point;
        fieldText = c.text;
        EXPECT_EQ(field.readNumber(), c.value) << c.mode << " '" << c.point << "' \"" << c.text << "\"";
        EXPECT_EQ(field.getValue(), c.value.value_or(0.0)) << c.mode << " '" << c.point << "' \"" << c.text << "\"";
    }
    field.decimalPoint = '.';
    // A value written with an exponent is written out.
    calls.clear();
    field.setValue(1e-5, "%g");
    field.setValue(2.5e7, "%g");
    EXPECT_EQ(calls, "text 5 0.00001 text 5 25000000 ");
    calls.clear();
    field.showValid(false);
    EXPECT_EQ(calls, "colour 5 text colour 5 background ");
    calls.clear();
    field.showValid(true);
    EXPECT_EQ(calls, "colour 5 default ");

    // Every character that is written goes in: a point into a whole-number
    // field, a '/' into a decimal one, the 'e' of "2e1" and the 'x' of
    // "0x10"; the text shows what was typed and reads as no number.
    for (const int32_t mode : {0, 1, 2})
        for (const uint32_t key : {uint32_t('.'), uint32_t('/'), uint32_t('e'), uint32_t('x'), uint32_t(' ')}) {
            field.mode = mode;
            calls.clear();
            press(field, key, true);
            EXPECT_EQ(calls, "default 5 send 9 8 ") << mode << " " << key;
        }
}

// What follows a field while it is marked goes back to the number the field
// read before the keys now typed: a typing begins with the first key after
// the field got the focus, with a key over a selection, and with a key away
// from where the last key left the caret; one begun over a text that is no
// number keeps the number before that; a number written ends a typing. (The
// edit control's processing of each key is given as the text and the caret
// it leaves.)
TEST_F(ControlClients, NumericEditRemembersTheNumberBeforeTheKeysNowTyped) {
    hssdk::NumFormatEdit field(handleOf(5));
    field.mode = hssdk::NumFormatEdit::decimalNumber;
    field.decimalPoint = '.';
    fieldText = "0.5";
    const auto type = [&](uint32_t key, const char* after, int32_t caret) {
        defaultProcessing = [&] {
            fieldText = after;
            selectionStart = selectionEnd = caret;
        };
        press(field, key, true);
        defaultProcessing = nullptr;
    };
    EXPECT_EQ(field.numberBeforeTyping(), 0.5) << "no key yet: what the field reads";
    selectionStart = 0;
    selectionEnd = 3;
    type('0', "0", 1);
    type('x', "0x", 2);
    EXPECT_EQ(field.readNumber(), std::nullopt);
    EXPECT_EQ(field.numberBeforeTyping(), 0.5);
    selectionStart = 0;
    selectionEnd = 2;
    type('2', "2", 1);
    EXPECT_EQ(field.numberBeforeTyping(), 0.5) << "typed over \"0x\"";
    selectionStart = selectionEnd = 0;  // the caret moved
    type('-', "-2", 1);
    EXPECT_EQ(field.numberBeforeTyping(), 2.0);
    type('e', "-e2", 2);
    EXPECT_EQ(field.numberBeforeTyping(), 2.0);
    field.onFocusGained(nullptr);
    EXPECT_EQ(field.numberBeforeTyping(), 2.0) << "the focus back over \"-e2\"";
    field.setValue(1.25, "%g");
    fieldText = "1.25";
    EXPECT_EQ(field.numberBeforeTyping(), 1.25);
    selectionStart = selectionEnd = -1;
}

TEST_F(ControlClients, FactoriesMakeTheClientOfTheClassName) {
    hssdk::DefaultWindowFactory factory;
    struct Case {
        const char* name;
        const std::type_info& type;
    } cases[] = {
        {"hssdk::Edit", typeid(hssdk::Edit)},           {"hssdk::Button", typeid(hssdk::Button)},
        {"hssdk::Label", typeid(hssdk::Label)},         {"hssdk::Static", typeid(hssdk::Control)},
        {"hssdk::Slider", typeid(hssdk::Slider)},       {"hssdk::ComboBox", typeid(hssdk::ComboBox)},
        {"hssdk::Grid", typeid(hssdk::Window)},         {"hssdk::TabControl", typeid(hssdk::TabControl)},
        {"hssdk::GridControl", typeid(hssdk::GridControl)}, {"hssdk::Other", typeid(hssdk::Window)},
    };
    for (const Case& c : cases) {
        hssdk::Window* made = factory.create(handleOf(7), c.name);
        EXPECT_TRUE(typeid(*made) == c.type) << c.name;
        EXPECT_EQ(made->getHandle(), handleOf(7));
        delete made;
    }
    hssdk::WindowFactoryT<hssdk::NumFormatEdit> numbers;
    hssdk::Window* field = numbers.create(handleOf(7), "hssdk::Edit");
    EXPECT_TRUE(typeid(*field) == typeid(hssdk::NumFormatEdit));
    delete field;
}

TEST_F(ControlClients, ControlsOfADialogAreRegisteredOnceWhateverTheFactory) {
    hssdk::Window owner(handleOf(40));
    EXPECT_EQ(hssdk::getControlOf(owner, 0), nullptr);

    controlAnswer = handleOf(41);
    classAnswer = "hssdk::Slider";
    hssdk::Window* first = hssdk::getControlOf(owner, 3);
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(typeid(*first) == typeid(hssdk::Slider));
    hssdk::WindowFactoryT<hssdk::NumFormatEdit> numbers;
    EXPECT_EQ(hssdk::getControlOf(owner, 3, &numbers), first);

    // A factory that makes nothing fails the registration.
    struct Nothing : hssdk::WindowFactory {
        hssdk::Window* create(void*, const char*) override { return nullptr; }
    } nothing;
    controlAnswer = handleOf(42);
    try {
        hssdk::getControlOf(owner, 4, &nothing);
        ADD_FAILURE() << "no exception";
    } catch (const hssdk::ObjectUtilException& e) {
        EXPECT_STREQ(e.what(), "object util: invalid parameter");
    }
    hssdk::ObjectUtil::remove(handleOf(41));
}

TEST_F(ControlClients, ValueSliderKeepsItsTextWithTheThumb) {
    hssdk::Slider bar(handleOf(50));
    hssdk::Edit edit(handleOf(51));
    hssdk::Label label(handleOf(52));
    hssdk::ValueSlider tied;
    // A value outside the range starts at the minimum.
    tied.attach(&bar, &edit, nullptr, "%.2f", 7, 1, 3);
    EXPECT_EQ(slider.defaultValue, 1.0);
    EXPECT_EQ(slider.position, 0);
    EXPECT_EQ(tied.changed, 0);
    EXPECT_EQ(calls, "colour 51 default text 51 1.00 ");

    // The value the slider shows moves nothing, but the text is written.
    calls.clear();
    tied.setValue(1, true);
    EXPECT_EQ(tied.changed, 0);
    EXPECT_EQ(calls, "colour 51 default text 51 1.00 ");
    tied.setValue(2, false);
    EXPECT_EQ(tied.changed, 1);
    EXPECT_EQ(tied.position, 150);

    // The thumb moved by the user: the text follows, changed once.
    calls.clear();
    slider.position = 300;
    tied.onScroll();
    EXPECT_EQ(calls, "colour 51 default text 51 3.00 update 51 ");
    EXPECT_EQ(tied.changed, 1);
    char text[8];
    EXPECT_EQ(tied.formatValue(sizeof text, text), 4);
    EXPECT_STREQ(text, "3.00");

    // Without an edit the label shows the value.
    hssdk::ValueSlider labelled;
    labelled.attach(&bar, nullptr, &label, "%g", 2.5, 1, 3);
    calls.clear();
    slider.position = 0;
    labelled.onScroll();
    EXPECT_EQ(calls, "text 52 1 ");
}
