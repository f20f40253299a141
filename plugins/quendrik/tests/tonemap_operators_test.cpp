// The tone-mapping dialog's operators and parameters without windows: the
// command's menu records, the ranges, the operator list and its rows, the
// preselection, selecting an operator, slider values, "Previous" and
// "Default", and what OK stores. The shipped operators are loaded from the
// plug-ins folder beside the test; the others are made to order.

#include "FakeOperators.h"

#include "helioscribe/quendrik/ToneMapMenu.h"
#include "hssdk/ImageBuffer.h"
#include "hssdk/ServiceNames.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

using namespace quendrik_testing;

namespace {

// Shared by several operators below, so that equal parameter names in different operators must
// still lead to separate rows.
const FakeParameter contrast{4, "contrast", "0.0|1.0", 0.5};

// The model appends a gamma and a Rec. 709 setting to each operator, so alpha's two parameters
// become four settings, numbered 0 to 3.
FakeOperator alpha{"hssdk::Alpha", "Alpha", "alpha",
                   {{4, "p0", "0.0|1.0", 0.5}, {4, "p1", "-2|2", 1.0}}};
FakeOperator beta{"hssdk::Beta", "Beta", "beta",
                  {contrast, {4, "b1", "0|10", 5}, {4, "b2", "0|10", 6}, {4, "b3", "0|10", 7}}};
FakeOperator gamma{"hssdk::Gamma", "Gamma", "gamma", {contrast, {4, "g1", "1|3", 2}}};
// An integer without a row, ranges that do not read, and one that does.
FakeOperator delta{"hssdk::Delta", "Delta", "delta",
                   {{0, "count", nullptr, 3}, {4, "bad", "x|1", 0.2}, {4, "half", "0.5", 0.3},
                    {4, "braced", "0|1}|", 0.4}, {4, "last", "0|1", 0.6}}};
// This and the next operator are published but fail to deliver a usable tone mapper, each at a
// different stage; the model has to leave both out.
FakeOperator noObject{"hssdk::NoObject", "No object", "none", {contrast}, false};
FakeOperator noTonemap{"hssdk::NoTonemap", "No tone mapper", "none", {contrast}, true, false};

TEST(RangeTest, RangesReadTheSameInEveryLocale) {
    const struct {
        const char* text;
        bool ok;
        double minimum, maximum;
    } cases[] = {
        {"0.0|1.0", true, 0.0, 1.0},
        {"-6.0|6.0", true, -6.0, 6.0},
        {" 2.5 | 7", true, 2.5, 7.0},
        {"1|2|3", true, 1.0, 2.0},
        {"0|1|", true, 0.0, 1.0},
        {"0|}1", true, 0.0, 1.0},   // a '}' after '|' is passed over
        {"}0|1", true, 0.0, 1.0},   // a '}' drops the empty piece it ends
        {"1,5|2", true, 1.0, 2.0},  // "%lf" stops at the comma
        {"0|1}", false, 0, 0},      // the second piece is dropped
        {"1.0", false, 0, 0},
        {"", false, 0, 0},
        {nullptr, false, 0, 0},
        {"|1", false, 0, 0},
        {"x|1", false, 0, 0},
        {"0|--1", false, 0, 0},
    };
    // German writes a decimal comma, so a number reader that follows the process locale would stop
    // at the point in " 2.5 | 7" and return 2.
    for (const char* locale : {"C", "German"}) {
        ASSERT_NE(std::setlocale(LC_ALL, locale), nullptr) << locale;
        // Copied into a string because a later setlocale call may overwrite the text that the
        // returned pointer refers to.
        const std::string before = std::setlocale(LC_ALL, nullptr);
        for (const auto& c : cases) {
            // -99 is no expected result, so the failing cases also show that parseRange sets both
            // outputs to 0 instead of leaving them untouched.
            double minimum = -99, maximum = -99;
            // A null char pointer must not be streamed into the failure message, so the null case
            // gets a printable name.
            const char* what = c.text ? c.text : "null";
            EXPECT_EQ(parseRange(c.text, minimum, maximum), c.ok) << what << " in " << locale;
            EXPECT_EQ(minimum, c.minimum) << what << " in " << locale;
            EXPECT_EQ(maximum, c.maximum) << what << " in " << locale;
        }
        EXPECT_EQ(std::setlocale(LC_ALL, nullptr), before) << "the process locale was switched";
    }
    // The locale belongs to the whole process and would otherwise stay German for the tests that
    // run after this one.
    std::setlocale(LC_ALL, "C");
    // A '|' ends a piece and keeps it, while a '}' ends a piece and discards it: "b" is lost, "c"
    // starts afresh. By the same rule "0|1}" is left with one number and is refused.
    EXPECT_EQ(splitRange("a|b}c|d"), (std::vector<std::string>{"a", "c", "d"}));
}

using MenuTest = OperatorTest;

TEST_F(MenuTest, DropDownItemsPointAtTheFinishedNames) {
    // Nothing is published yet, so this covers the menu without operators: the root entry is still
    // filled in, but has no drop-down list.
    ToneMapMenu none;
    none.build("Helioscribe Tone-Mapping...", "Dynamic compression of a HDR image");
    EXPECT_TRUE(none.classNames.empty());
    EXPECT_EQ(none.root.dropDownItems, nullptr);
    EXPECT_STREQ(none.root.shortcut, "ctrl+t");

    loadOperators();
    // The copy yields no object, so it has no display name to show. Its class name sorts between
    // two shipped ones, which makes the indices of classNames and displayNames differ from there
    // on.
    FakeOperator dummy = noObject;
    dummy.className = "hssdk::Dummy";
    publish(dummy);
    ToneMapMenu menu;
    menu.build("Helioscribe Tone-Mapping...", "Dynamic compression of a HDR image");
    EXPECT_EQ(menu.classNames,
              (std::vector<std::string>{"hssdk::Bilateral", "hssdk::Dummy", "hssdk::ExpTmo", "hssdk::Logmap"}));
    ASSERT_EQ(menu.displayNames, (std::vector<std::string>{"Bilateral", "Exposure", "Adaptive Logarithmic"}));

    const hssdk::PlugInMenuItem& root = *menu.getMenu();
    EXPECT_EQ(root.key, nullptr);
    EXPECT_EQ(root.commandId, -1);
    EXPECT_STREQ(root.menuText, "Helioscribe Tone-Mapping...");
    EXPECT_STREQ(root.statusText, "Dynamic compression of a HDR image");
    EXPECT_STREQ(root.bitmapIds, "#115;#116");
    EXPECT_EQ(root.subItems, nullptr);
    EXPECT_EQ(root.next, nullptr);
    // Maps each drop-down item to its class name. Index 1 is the dummy, which is listed among the
    // class names but gets no item.
    const size_t classOf[] = {0, 2, 3};
    const hssdk::PlugInMenuItem* item = root.dropDownItems;
    for (size_t k = 0; k < 3; ++k, item = item->next) {
        ASSERT_NE(item, nullptr) << k;
        // The very texts of the vectors as they stand, not earlier copies.
        EXPECT_EQ(item->menuText, menu.displayNames[k].c_str()) << k;
        // Addresses are compared here, not texts. Growing either vector after the items were
        // linked could move its strings and leave the items pointing at freed memory, so the links
        // have to be made last.
        EXPECT_EQ(item->key, menu.classNames[classOf[k]].c_str()) << k;
        EXPECT_EQ(item->commandId, -1);
        EXPECT_EQ(item->statusText, nullptr);
        EXPECT_EQ(item->bitmapIds, nullptr);
        EXPECT_EQ(item->dropDownItems, nullptr);
    }
    EXPECT_EQ(item, nullptr);

    // After the release the root must no longer point at the items, or a later walk through the
    // menu would follow stale pointers.
    menu.release();
    EXPECT_EQ(menu.root.dropDownItems, nullptr);
}

using ModelTest = OperatorTest;

TEST_F(ModelTest, OperatorsAndRowsAreNumberedAcrossOperators) {
    for (FakeOperator* spec : {&alpha, &beta, &gamma, &delta, &noObject, &noTonemap}) publish(*spec);
    // Only alpha has stored values, each different from its default, so a mix-up of stored and
    // default values shows; the other operators must fall back to their defaults.
    user.setDouble("tonemap.alpha.p0", 0.25);
    user.setDouble("tonemap.alpha.gamma", 1.8);
    user.setInt("tonemap.alpha.rec709", 1);
    {
        // The block ends the model's life before the last loop, which checks that its tone mappers
        // were destroyed with it. The operators keep the order of this list; the unpublished name
        // and the two unusable operators are dropped without leaving a gap.
        ParameterModel model({"hssdk::Alpha", "hssdk::NoObject", "hssdk::Beta", "hssdk::Unpublished", "hssdk::Gamma",
                              "hssdk::NoTonemap", "hssdk::Delta"},
                             user);
        ASSERT_EQ(model.operators.size(), 4u);
        const char* names[] = {"Alpha", "Beta", "Gamma", "Delta"};
        const char* groups[] = {"alpha", "beta", "gamma", "delta"};
        for (size_t i = 0; i < 4; ++i) {
            EXPECT_EQ(model.operators[i].displayName, names[i]);
            EXPECT_EQ(model.operators[i].group, groups[i]);
            EXPECT_EQ(model.operators[i].prepared, 0);
        }

        const TonemapOperator& a = model.operators[0];
        ASSERT_EQ(a.settings.size(), 4u);
        EXPECT_EQ(a.settings[0].propertyKey, "tonemap.alpha.p0");
        // own is 0 for a parameter that comes from the operator and 1 for the gamma and Rec. 709
        // settings that the dialog adds behind them.
        EXPECT_EQ(a.settings[0].own, 0);
        EXPECT_EQ(a.settings[2].propertyKey, "tonemap.alpha.gamma");
        EXPECT_EQ(a.settings[3].propertyKey, "tonemap.alpha.rec709");
        EXPECT_EQ(a.settings[2].own, 1);
        EXPECT_STREQ(a.settings[2].descriptor->name, "tonemap.gamma");
        // The descriptor still holds the default 2.2 although 1.8 is stored: building the model
        // only remembers the stored value and does not write it into the setting.
        EXPECT_EQ(readValue(*a.settings[2].descriptor), 2.2);
        EXPECT_EQ(a.settings[2].storedValue, 1.8);
        EXPECT_EQ(a.settings[3].storedValue, 1.0);
        EXPECT_EQ(a.settings[3].descriptor->type, 0);
        EXPECT_EQ(model.operators[1].settings[4].storedValue, 2.2);  // no stored gamma
        EXPECT_EQ(model.operators[1].settings[5].storedValue, 0.0);

        model.bindGamma();
        const std::vector<ParameterRow> rows = model.makeRows(user);
        struct Row {
            int64_t number;
            bool bound;
            double value;
        };
        // Numbers count settings, not rows. Alpha takes 0 to 3 including its two added settings,
        // so beta starts at 4 and gamma at 10. Delta starts at 14, but that is its integer
        // parameter without a row, so its first row is 15.
        const Row expected[] = {{0, true, 0.25}, {1, true, 1.0},                                       // alpha
                                {4, true, 0.5},  {5, true, 5},   {6, true, 6},   {7, true, 7},           // beta
                                {10, true, 0.5}, {11, true, 2},                                         // gamma
                                {15, false, 0},  {16, false, 0}, {17, false, 0}, {18, true, 0.6}};      // delta
        ASSERT_EQ(rows.size(), std::size(expected));
        for (size_t i = 0; i < rows.size(); ++i) {
            EXPECT_EQ(rows[i].number, expected[i].number) << i;
            // The control ids follow from the number, so setting 18 has slider 2018 and edit field
            // 3018. Numbering across operators keeps these ids unique while the rows of several
            // operators exist together.
            EXPECT_EQ(rows[i].sliderId, 2000 + expected[i].number) << i;
            EXPECT_EQ(rows[i].editId, 3000 + expected[i].number) << i;
            // The last id, 4000, is the same for each row, so it cannot be used to find a row's
            // setting.
            EXPECT_EQ(rows[i].setting->controls, (std::vector<int64_t>{rows[i].editId, rows[i].sliderId, 4000})) << i;
            EXPECT_EQ(rows[i].bound, expected[i].bound) << i;
            EXPECT_EQ(rows[i].value, expected[i].value) << i;
            // A row whose range does not read still exists with its ids, but has no binding. Code
            // that looks up a control must therefore expect null.
            EXPECT_EQ(model.findBinding(rows[i].sliderId) != nullptr, expected[i].bound) << i;
            EXPECT_EQ(model.findBinding(rows[i].editId) != nullptr, expected[i].bound) << i;
        }
        EXPECT_EQ(rows[0].setting->defaultValue, 0.5);
        EXPECT_EQ(rows[0].setting->storedValue, 0.25);
        const ValueBinding* p1 = model.findBinding(2001);
        ASSERT_NE(p1, nullptr);
        EXPECT_EQ(p1->minimum, -2.0);
        EXPECT_EQ(p1->maximum, 2.0);
        EXPECT_EQ(p1->tonemapOperator, &model.operators[0]);
        // The edit field 1002 and the slider 1001 lead to one binding. It names no operator
        // because the gamma controls are shared and act on the setting of the current operator.
        const ValueBinding* gammaRow = model.findBinding(1002);
        ASSERT_NE(gammaRow, nullptr);
        EXPECT_EQ(gammaRow->sliderId, 1001);
        EXPECT_EQ(gammaRow->tonemapOperator, nullptr);

        const TonemapOperator& d = model.operators[3];
        EXPECT_TRUE(d.settings[0].controls.empty()) << "an integer parameter gets no row";
        EXPECT_EQ(d.settings[5].controls, std::vector<int64_t>{1001});
        EXPECT_EQ(d.settings[6].controls, std::vector<int64_t>{1003});
        EXPECT_EQ(invalidParameterWarning("bad"), "warning initializing TMP plug-in : invalid parameter bad\n");
        // One tone mapper for each operator kept: making the rows has created no further ones.
        EXPECT_EQ(madeTonemaps.size(), 4u);
    }
    for (const auto& made : madeTonemaps) EXPECT_TRUE(made->destroyed) << made->spec.className;
}

TEST_F(ModelTest, PreselectionByItemThenLastUsedThenFirst) {
    // Same display name as gamma under another class name. The last used operator is stored by
    // display name, so the two cannot be told apart, and the later one, index 3, is chosen.
    FakeOperator twin = gamma;
    twin.className = "hssdk::Twin";
    for (FakeOperator* spec : {&alpha, &beta, &gamma, &twin}) publish(*spec);
    ParameterModel model({"hssdk::Alpha", "hssdk::Beta", "hssdk::Gamma", "hssdk::Twin"}, user);
    hssdk::PlugInMenuItem root{}, betaItem{}, unknownItem{};
    // The root entry has a text that matches an operator but a null key. It must not select Beta,
    // since the key decides and not the text.
    root.menuText = "Beta";
    betaItem.key = const_cast<char*>("hssdk::Beta");
    betaItem.menuText = "Beta";
    unknownItem.key = const_cast<char*>("hssdk::Gone");
    unknownItem.menuText = "Gone";
    const struct {
        const char* what;
        const hssdk::PlugInMenuItem* item;
        const char* last;  // "tonemap.last.tmo", null: absent
        int selection;
    } cases[] = {
        {"drop-down item over the last used", &betaItem, "Alpha", 1},
        {"drop-down item of no installed operator", &unknownItem, "Alpha", 0},
        {"root: the last used", &root, "Alpha", 0},
        {"root: the last of two equal names", &root, "Gamma", 3},
        {"root, no last used", &root, nullptr, 0},
        {"root, last used not installed", &root, "Gone", 0},
        {"no item", nullptr, "Beta", 1},
    };
    for (const auto& c : cases) {
        // Fresh properties for each case, so that a last used name cannot carry over into the
        // cases that expect none.
        hssdk::Properties properties;
        if (c.last) properties.setString("tonemap.last.tmo", c.last);
        EXPECT_EQ(model.preselect(c.item, properties), c.selection) << c.what;
    }
    ParameterModel empty({}, user);
    // Without operators there is no valid index, not even 0, and the result is -1 although an item
    // was given.
    EXPECT_EQ(empty.preselect(&betaItem, user), -1);
}

class SelectedModelTest : public OperatorTest {
protected:
    void SetUp() override {
        // The base sets up first, then the operators are published and the user's values stored.
        // The model comes last because its constructor looks up both.
        OperatorTest::SetUp();
        publish(a);
        publish(d);
        user.setDouble("tonemap.alpha.p0", 0.25);
        user.setDouble("tonemap.alpha.gamma", 1.8);
        user.setInt("tonemap.alpha.rec709", 1);
        model = std::make_unique<ParameterModel>(std::vector<std::string>{"hssdk::Alpha", "hssdk::Delta"}, user);
        model->bindGamma();
        model->makeRows(user);
    }
    void TearDown() override {
        // The model goes before the base is torn down. Left to the member's destructor, it would
        // be destroyed only after TearDown, when the surroundings of its tone mappers may be gone.
        model.reset();
        OperatorTest::TearDown();
    }
    // Reads the live value from the descriptor, which can differ from both the stored and the
    // default value.
    double valueOf(size_t op, size_t setting) { return readValue(*model->operators[op].settings[setting].descriptor); }

    // Copies, so that a test can change what prepare does without affecting other tests that use
    // the shared operators.
    FakeOperator a = alpha;
    FakeOperator d = delta;
    std::unique_ptr<ParameterModel> model;
    RecordingControls controls;
};

TEST_F(SelectedModelTest, SelectionPreparesOnceAndShowsWhatPrepareSet) {
    a.setByPrepare = {{"p0", 0.75}};
    // Makes delta's prepare report failure; the second half of the test depends on it.
    d.prepareResult = 0;
    // Without both buffers the operator is not prepared (it would read them).
    model->selectOperator(0, image, nullptr, controls, user);
    EXPECT_EQ(fakeOf(model->operators[0]).prepareCalls, 0);
    model->selectOperator(0, image, preview, controls, user);
    const TonemapOperator& first = model->operators[0];
    EXPECT_EQ(model->currentOperator, &first);
    EXPECT_EQ(first.prepared, 1);
    EXPECT_EQ(fakeOf(first).prepareCalls, 1);
    // The sliders are filled from the descriptors after prepare has run, so a value that prepare
    // computes for the image wins over the user's stored one.
    EXPECT_EQ(controls.sliders[2000], 0.75) << "the prepared value, not the stored 0.25";
    EXPECT_EQ(controls.sliders[2001], 1.0);
    EXPECT_EQ(controls.sliders[1001], 2.2) << "the published gamma, not the stored 1.8";
    EXPECT_FALSE(controls.checked[1003]);
    EXPECT_EQ(model->transfer, 1);
    ASSERT_FALSE(controls.transfers.empty());
    EXPECT_EQ(controls.transfers.back(), (std::pair<int32_t, double>{1, 2.2}));
    EXPECT_STREQ(user.getString("tonemap.last.tmo"), "Alpha");

    model->selectOperator(0, image, preview, controls, user);
    // A prepared operator is not prepared again when it is reselected, so the count stays at 1.
    EXPECT_EQ(fakeOf(first).prepareCalls, 1);

    // A failed prepare leaves the rows and is tried at the next selection.
    controls.sliders.clear();
    model->selectOperator(1, image, preview, controls, user);
    model->selectOperator(1, image, preview, controls, user);
    EXPECT_EQ(model->operators[1].prepared, 0);
    EXPECT_EQ(fakeOf(model->operators[1]).prepareCalls, 2);
    // Delta's "last" is setting 8, after alpha's four and delta's first four. The sliders were
    // cleared before, so a missing entry shows that the failed selection set none.
    EXPECT_EQ(controls.sliders.count(2008), 0u);
    // The name is remembered even though prepare failed.
    EXPECT_STREQ(user.getString("tonemap.last.tmo"), "Delta");
}

TEST_F(SelectedModelTest, SliderValuesReachTheOperatorAndTheTransfer) {
    model->selectOperator(0, image, preview, controls, user);
    const TonemapOperator& first = model->operators[0];
    // The edit field's id serves as well as the slider's, since both belong to the same binding.
    // The value goes into the descriptor, and the operator is told which descriptor changed.
    model->applySliderValue(*model->findBinding(3001), -1.5, controls);
    EXPECT_EQ(valueOf(0, 1), -1.5);
    ASSERT_EQ(fakeOf(first).changed.size(), 1u);
    EXPECT_EQ(fakeOf(first).changed[0], first.settings[1].descriptor);

    model->applySliderValue(*model->findBinding(1001), 3.0, controls);
    EXPECT_EQ(valueOf(0, 2), 3.0);
    EXPECT_EQ(fakeOf(first).changed.size(), 1u) << "gamma is the dialog's own";
    // The new gamma is passed on together with the current transfer, 1, so the output curves can
    // follow without the operator being involved.
    EXPECT_EQ(controls.transfers.back(), (std::pair<int32_t, double>{1, 3.0}));
}

TEST_F(SelectedModelTest, PreviousAndDefault) {
    model->selectOperator(0, image, preview, controls, user);
    const TonemapOperator& first = model->operators[0];
    model->applySliderValue(*model->findBinding(2000), 0.9, controls);

    // True returns to the values stored when the model was built, not to those shown before the
    // slider moved. A setting with no stored value, such as p1, goes back to its default.
    model->resetValues(true, controls);
    EXPECT_EQ(controls.sliders[2000], 0.25);
    EXPECT_EQ(controls.sliders[2001], 1.0);
    EXPECT_EQ(controls.sliders[1001], 1.8);
    EXPECT_EQ(valueOf(0, 0), 0.25);
    EXPECT_EQ(valueOf(0, 2), 1.8);
    EXPECT_EQ(valueOf(0, 3), 1.0);
    // The box, the transfer and its curves follow the Rec. 709 setting.
    EXPECT_TRUE(controls.checked[1003]);
    EXPECT_EQ(model->transfer, 2);
    EXPECT_EQ(controls.transfers.back(), (std::pair<int32_t, double>{2, 1.8}));
    // One call from the slider and one for each of alpha's two parameters make 3. Gamma and Rec.
    // 709 were reset as well but are not reported to the operator.
    EXPECT_EQ(fakeOf(first).changed.size(), 3u);  // the slider, then both parameters

    model->resetValues(false, controls);
    EXPECT_EQ(controls.sliders[2000], 0.5);
    EXPECT_EQ(controls.sliders[1001], 2.2);
    EXPECT_EQ(valueOf(0, 0), 0.5);
    EXPECT_FALSE(controls.checked[1003]);
    EXPECT_EQ(model->transfer, 1);
    EXPECT_EQ(controls.transfers.back(), (std::pair<int32_t, double>{1, 2.2}));

    // Settings without controls or without a binding are passed over.
    model->selectOperator(1, image, preview, controls, user);
    // The three values written here differ from the defaults 3, 0.2 and 0.6. After the reset only
    // the last may have changed back, because the integer has no controls and "bad" has no
    // binding.
    writeValue(*model->operators[1].settings[0].descriptor, 9);
    writeValue(*model->operators[1].settings[1].descriptor, 0.7);
    writeValue(*model->operators[1].settings[4].descriptor, 0.1);
    model->resetValues(false, controls);
    EXPECT_EQ(valueOf(1, 0), 9.0);
    EXPECT_EQ(valueOf(1, 1), 0.7);
    EXPECT_EQ(valueOf(1, 4), 0.6);
    EXPECT_EQ(controls.sliders[2008], 0.6);

    ParameterModel none({}, user);
    // With no operator selected a reset must return without touching anything.
    none.resetValues(true, controls);
    EXPECT_EQ(none.currentOperator, nullptr);
}

TEST_F(ModelTest, OkStoresNumbersByTypeAndNeverReadsTexts) {
    // Types that hold a text point at memory that is none.
    FakeOperator mixed{"hssdk::Mixed", "Mixed", "mixed",
                       {{0, "t0", nullptr, -3}, {1, "t1", nullptr, 4}, {2, "t2", nullptr, 0.125},
                        {3, "t3", nullptr, 0}, {4, "t4", "0|1", 0.5}, {5, "t5", nullptr, 0},
                        {6, "t6", nullptr, 7}, {7, "t7", nullptr, 0}}};
    publish(mixed);
    ParameterModel model({"hssdk::Mixed"}, user);
    RecordingControls controls;
    // No operator is selected yet, so there is no group to store under and the call must write
    // nothing.
    model.storeSettings(user);
    EXPECT_FALSE(user.contains("tonemap.mixed.t0")) << "nothing without a current operator";
    // Plants the bad pointers after the model is built and before the selection, so that both
    // selecting and storing have to get past them.
    for (hssdk::TonemapParameter& p : fakeOf(model.operators[0]).chain) {
        if (p.type == 3 || p.type == 5 || p.type == 7) {
            const void* nowhere = reinterpret_cast<const void*>(uintptr_t(0x10));
            // Copies the raw bytes of the pointer into the value, whatever type the field is
            // declared with. Following that address as a text would be expected to crash the test.
            std::memcpy(&p.value, &nowhere, sizeof nowhere);
        }
    }
    model.selectOperator(0, image, preview, controls, user);
    model.storeSettings(user);
    // Types 0, 1 and 6 are stored as integers, 2 and 4 as doubles. Storing needs no rows or
    // bindings, which this test does not make.
    EXPECT_EQ(user.getInt("tonemap.mixed.t0"), -3);
    EXPECT_EQ(user.getInt("tonemap.mixed.t1"), 4);
    EXPECT_EQ(user.getDouble("tonemap.mixed.t2"), 0.125);
    EXPECT_EQ(user.getDouble("tonemap.mixed.t4"), 0.5);
    EXPECT_EQ(user.getInt("tonemap.mixed.t6"), 7);
    EXPECT_EQ(user.getDouble("tonemap.mixed.gamma"), 2.2);
    EXPECT_EQ(user.getInt("tonemap.mixed.rec709"), 0);
    for (const char* key : {"tonemap.mixed.t3", "tonemap.mixed.t5", "tonemap.mixed.t7"})
        EXPECT_FALSE(user.contains(key)) << key;
}

TEST_F(ModelTest, ShippedOperatorsPrepareOnAnImage) {
    loadOperators();
    std::vector<std::string> classNames;
    // The class names come from the registered services, so the operator indices below follow the
    // order of that listing.
    hssdk::listServiceSuffixes(hssdk::tonemapFactoryKeyPrefix, classNames);
    ParameterModel model(classNames, user);
    ASSERT_EQ(model.operators.size(), 3u);
    model.bindGamma();
    for (const ParameterRow& row : model.makeRows(user))
        EXPECT_TRUE(row.bound) << row.tonemapOperator->group << "." << row.setting->descriptor->name;
    EXPECT_EQ(model.operators[0].group, "bilateral");
    EXPECT_EQ(model.operators[1].group, "exposure");
    EXPECT_EQ(model.operators[2].group, "logmap");

    std::vector<float> samples(8 * 6 * 3);
    // The values run from 0.01 to 0.37 and start over, so no sample is zero. As 37 is not a
    // multiple of 3, the channels of a pixel row do not repeat in step.
    for (size_t i = 0; i < samples.size(); ++i) samples[i] = 0.01f * float(i % 37 + 1);
    hssdk::ImageBuffer image(8, 6, 3, 32, 3, 2, "", nullptr, 0), preview(4, 3, 3, 32, 3, 2, "", nullptr, 0);
    ASSERT_TRUE(hssdk::imageBufferServices->write(image.handle, 0, 0, 8, 6, samples.data(), 0));
    // The preview needs 4 * 3 * 3 = 36 samples and takes them from the start of the image's 144.
    ASSERT_TRUE(hssdk::imageBufferServices->write(preview.handle, 0, 0, 4, 3, samples.data(), 0));
    RecordingControls controls;
    for (size_t i = 0; i < 3; ++i) {
        model.selectOperator(i, image.handle, preview.handle, controls, user);
        EXPECT_EQ(model.operators[i].prepared, 1) << model.operators[i].displayName;
    }
    // The display name of the operator selected last is stored, not its group "logmap".
    EXPECT_STREQ(user.getString("tonemap.last.tmo"), "Adaptive Logarithmic");
}

} // namespace
