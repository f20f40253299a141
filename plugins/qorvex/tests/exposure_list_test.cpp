// The merge dialog's image list over a stand-in grid that keeps rows of
// cells, a selection and a "Remove" button: rows and their cells as added,
// a path listed once, removal of selected rows, sorting by a column, edited
// numbers written into the entries (a cell that is no number leaves its
// entry and is found for OK to refuse), and
// "Remove" following the selection.

#include "helioscribe/qorvexplugin/ExposureList.h"

#include "helioscribe/testing/ScopedLocale.h"
#include "hssdk/gui/WindowServices.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <limits>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

using namespace helioscribe::qorvexplugin;

namespace {

struct FakeCell {
    std::string text;
    int32_t mode = 0;
    int32_t readOnly = 0;
    uintptr_t userData = 0;
};

FakeCell* fake(void* handle) { return static_cast<FakeCell*>(handle); }

// The host: cells live as long as the test; rows hold them.
struct FakeGrid {
    std::deque<FakeCell> store;
    std::vector<std::vector<void*>> rows;
    std::set<int64_t> selected;
    bool removeEnabled = false;
} host;

hssdk::GridCellServices makeCells() {
    hssdk::GridCellServices table{};
    table.setText = [](void* cell, const char* text) { fake(cell)->text = text; };
    table.getText = [](void* cell) { return fake(cell)->text.c_str(); };
    table.setEditMode = [](void* cell, int32_t mode) { fake(cell)->mode = mode; };
    table.getEditMode = [](void* cell) { return fake(cell)->mode; };
    table.setUserData = [](void* cell, uintptr_t data) { fake(cell)->userData = data; };
    table.getUserData = [](void* cell) { return fake(cell)->userData; };
    table.setReadOnly = [](void* cell, int32_t flag) { fake(cell)->readOnly = flag; };
    table.addRef = [](void* cell) { return cell; };
    table.release = [](void*) {};
    return table;
}

hssdk::GridControlServices makeGrids() {
    hssdk::GridControlServices table{};
    table.createCell = [](void*) -> void* { return &host.store.emplace_back(); };
    table.getCell = [](void*, int64_t row, int64_t column) { return host.rows.at(size_t(row)).at(size_t(column)); };
    table.getRowCount = [](void*) { return int64_t(host.rows.size()); };
    table.insertRow = [](void*, int64_t position, void** cells, int64_t count) -> int32_t {
        host.rows.insert(host.rows.begin() + position, std::vector<void*>(cells, cells + count));
        return 1;
    };
    table.deleteRow = [](void*, int64_t row) -> int32_t {
        host.rows.erase(host.rows.begin() + row);
        std::set<int64_t> moved;
        for (int64_t s : host.selected)
            if (s != row) moved.insert(s > row ? s - 1 : s);
        host.selected = moved;
        return 1;
    };
    table.isRowSelected = [](void*, int64_t row) -> int32_t { return host.selected.count(row) ? 1 : 0; };
    table.getSelectedCount = [](void*) { return int32_t(host.selected.size()); };
    table.sortRows = [](void*, int64_t column, hssdk::GridCompareFunction compare, void* data) -> int32_t {
        std::stable_sort(host.rows.begin(), host.rows.end(), [&](const auto& a, const auto& b) {
            return compare(a[size_t(column)], b[size_t(column)], column, data) < 0;
        });
        return 1;
    };
    return table;
}

hssdk::WindowServices makeWindows() {
    hssdk::WindowServices table{};
    table.enable = [](void*) -> int32_t { return host.removeEnabled = true; };
    table.disable = [](void*) -> int32_t {
        host.removeEnabled = false;
        return 1;
    };
    table.isEnabled = [](void*) -> int32_t { return host.removeEnabled; };
    return table;
}

const hssdk::GridCellServices cellTable = makeCells();
const hssdk::GridControlServices gridTable = makeGrids();
const hssdk::WindowServices windowTable = makeWindows();

struct ExposureListTest : ::testing::Test {
    void SetUp() override {
        host = FakeGrid();
        hssdk::gridCellServices = &cellTable;
        hssdk::gridControlServices = &gridTable;
        hssdk::windowServices = &windowTable;
    }
    void TearDown() override {
        hssdk::gridCellServices = nullptr;
        hssdk::gridControlServices = nullptr;
        hssdk::windowServices = nullptr;
    }
    // The rows' cell texts, "|" between rows.
    static std::string table() {
        std::string text;
        for (const auto& row : host.rows) {
            if (!text.empty()) text += "|";
            for (size_t c = 0; c < row.size(); ++c) text += (c ? " " : "") + fake(row[c])->text;
        }
        return text;
    }
    static std::string names(const std::vector<hssdk::SharedRef<ExposureEntry>>& entries) {
        std::string text;
        for (const auto& entry : entries) text += entry->path + " ";
        return text;
    }
    hssdk::GridControl grid{reinterpret_cast<void*>(uintptr_t(3))};
    ExposureList list{grid};
};

} // namespace

// A cell shows its number with the digits of "%.<n>g" but no exponent and
// the locale's separator, so that it reads back, and an exposure time that
// is a fraction of a second as that fraction; it reads one number, with the
// separator or '.' as the point, and a fraction of seconds in the time
// column. The run time's locale, German here, changes neither way but for
// its grouping of thousands with '.': the separator is given.
TEST(CellNumbers, WrittenAndReadAsOneNumberWithTheSeparator) {
    const helioscribe::testing::ScopedLocale german("German");
    ASSERT_TRUE(german);
    const struct {
        double value;
        int digits;
        char separator;
        const char* text;
    } written[] = {
        {double(1.0f / 60), 5, '.', "0.016667"}, {5.6f, 3, '.', "5.6"},        {5.6f, 3, ',', "5,6"},
        {30, 5, ',', "30"},                      {1.0 / 16000, 5, '.', "0.0000625"}, {0.00005f, 5, ',', "0,00005"},
        {1234.5, 3, '.', "1230"},                {2.5, 3, ',', "2,5"},
    };
    for (const auto& w : written) EXPECT_EQ(formatCellNumber(w.value, w.digits, w.separator), w.text) << w.text;
    // EXIF times: a fraction shows as one when the float it reads as is
    // the time's float.
    const struct {
        double seconds;
        const char* text;
    } times[] = {{1.0 / 256, "1/256"}, {10.0 / 2500, "1/250"}, {double(1.0f / 3), "1/3"}, {1.0 / 8000, "1/8000"},
                 {0.3, "0,3"},         {2, "2"},               {1.5, "1,5"},               {1, "1"},
                 {0.0039, "0,0039"}};
    for (const auto& t : times) {
        EXPECT_EQ(timeCellText(t.seconds, ','), t.text) << t.seconds;
        EXPECT_EQ(readCellNumber(timeCellText(t.seconds, ',').c_str(), TimeColumn, ','), float(t.seconds)) << t.text;
    }
    // Under a separator of '/', the fraction bar, times are written as
    // numbers, and read as the numbers written: "0/5" is half a second.
    for (const auto& t : times) {
        const std::string text = timeCellText(t.seconds, '/');
        const std::optional<float> read = readCellNumber(text.c_str(), TimeColumn, '/');
        ASSERT_TRUE(read) << text;
        EXPECT_NEAR(*read, float(t.seconds), float(t.seconds) * 1e-4f) << text;
    }
    EXPECT_EQ(timeCellText(0.5, '/'), "0/5");
    const std::optional<float> none;
    const struct {
        const char* text;
        int64_t column;
        char separator;
        std::optional<float> value;
    } cases[] = {
        {"0.5", TimeColumn, '.', 0.5f},       {"1/32", TimeColumn, '.', 0.03125f}, {"1/4000", TimeColumn, '.', 0.00025f},
        {"2", TimeColumn, '.', 2.0f},         {"-1.5", BiasColumn, '.', -1.5f},    {"+2", BiasColumn, '.', 2.0f},
        {".25", ApertureColumn, '.', 0.25f},  {"1/60", ApertureColumn, '.', none}, {"1/60", BiasColumn, '.', none},
        {"1.500-02", TimeColumn, '.', none},  {"0+-++", BiasColumn, '.', none},    {"abc", ApertureColumn, '.', none},
        {"", TimeColumn, '.', none},          {" 0.004", TimeColumn, '.', none},   {"3,5", BiasColumn, '.', none},
        {"1e999", TimeColumn, '.', none},     {"0x10", ApertureColumn, '.', none}, {"2e1", BiasColumn, '.', none},
        // Under a comma locale: the comma and the point alike, but a point
        // that reads two ways.
        {"5,6", ApertureColumn, ',', 5.6f},   {"0,5", BiasColumn, ',', 0.5f},      {"0,25", TimeColumn, ',', 0.25f},
        {"5.6", ApertureColumn, ',', 5.6f},   {"1,5/2", TimeColumn, ',', 0.75f},   {"1.000", BiasColumn, ',', none},
        {"3,5", BiasColumn, ',', 3.5f},       {"1,2,3", BiasColumn, ',', none},
        // Under a separator of '/': a point in the time column as in the
        // others, never a fraction bar.
        {"0/5", TimeColumn, '/', 0.5f},       {"1/250", TimeColumn, '/', 1.25f},   {"2/8", ApertureColumn, '/', 2.8f},
        {"0.5", TimeColumn, '/', 0.5f},       {"1/2/3", TimeColumn, '/', none},
    };
    for (const auto& c : cases) EXPECT_EQ(readCellNumber(c.text, c.column, c.separator), c.value) << c.text;
}

TEST_F(ExposureListTest, RowsCarryTheirEntryAndAPathIsListedOnce) {
    EXPECT_TRUE(list.add("C:\\s\\b.jpg", "b.jpg", 8.0, 1.0 / 60));
    EXPECT_TRUE(list.add("C:\\s\\a.jpg", "a.jpg", 1.0, 1.0));
    EXPECT_FALSE(list.add("C:\\s\\b.jpg", "b.jpg", 4.0, 2.0));
    EXPECT_EQ(table(), "b.jpg 8 1/60 0|a.jpg 1 1 0");
    EXPECT_EQ(list.size(), 2u);

    const std::vector<void*>& row = host.rows[0];
    EXPECT_EQ(fake(row[0])->readOnly, 1);
    auto* entry = reinterpret_cast<ExposureEntry*>(fake(row[0])->userData);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->path, "C:\\s\\b.jpg");
    EXPECT_EQ(entry->fNumber, 8.0f);
    EXPECT_EQ(entry->exposureTime, float(1.0 / 60));
    const float* fields[] = {&entry->fNumber, &entry->exposureTime, &entry->bias};
    // The editor's modes: a decimal aperture and bias, a time as a fraction.
    const int32_t modes[] = {hssdk::GridCell::decimalNumber, hssdk::GridCell::fractionNumber,
                             hssdk::GridCell::decimalNumber};
    for (int c = 1; c <= 3; ++c) {
        EXPECT_EQ(fake(row[size_t(c)])->mode, modes[c - 1]);
        EXPECT_EQ(fake(row[size_t(c)])->readOnly, 0);
        EXPECT_EQ(reinterpret_cast<const float*>(fake(row[size_t(c)])->userData), fields[c - 1]);
    }
}

TEST_F(ExposureListTest, EditsSortingAndRemovalFollowTheRows) {
    for (const char* name : {"a", "b", "c", "d"}) list.add(name, name, 8.0, 1.0);
    hssdk::GridControlListener* listener = new QorvexGridControlListener(&grid);
    // Times edited by hand, one of them a fraction of seconds.
    const char* times[] = {"0.5", "2", "0.004", "1/8"};
    for (int r = 0; r < 4; ++r) {
        hssdk::GridCell cell(host.rows[size_t(r)][TimeColumn]);
        cell.setText(times[r]);
        listener->onCellChanged(&grid, cell, r, TimeColumn);
    }
    EXPECT_EQ(list.firstUnreadCell(), std::nullopt);
    // A text that is no number leaves the entry as it was, and is the cell
    // OK refuses at; the first one row by row.
    for (const auto& [row, column, text] :
         {std::tuple{2, BiasColumn, "0+-++"}, std::tuple{1, TimeColumn, "1.500-02"}}) {
        hssdk::GridCell cell(host.rows[size_t(row)][size_t(column)]);
        cell.setText(text);
        listener->onCellChanged(&grid, cell, row, column);
    }
    EXPECT_EQ(list.firstUnreadCell(), (std::pair<int64_t, int64_t>{1, TimeColumn}));
    EXPECT_EQ(list.entriesInOrder()[1]->exposureTime, 2.0f);
    EXPECT_EQ(list.entriesInOrder()[2]->bias, 0.0f);
    for (const auto& [row, column, text] : {std::tuple{2, BiasColumn, "-1"}, std::tuple{1, TimeColumn, "2"}}) {
        hssdk::GridCell cell(host.rows[size_t(row)][size_t(column)]);
        cell.setText(text);
        listener->onCellChanged(&grid, cell, row, column);
    }
    EXPECT_EQ(list.firstUnreadCell(), std::nullopt);
    EXPECT_EQ(list.entriesInOrder()[2]->bias, -1.0f);
    // A change reported for the name column touches nothing.
    hssdk::GridCell name(host.rows[0][NameColumn]);
    name.setText("9");
    listener->onCellChanged(&grid, name, 0, NameColumn);
    EXPECT_EQ(list.entriesInOrder()[0]->path, "a");

    listener->onColumnClick(&grid, TimeColumn);
    EXPECT_EQ(names(list.entriesInOrder()), "c d a b ");
    EXPECT_EQ(list.entriesInOrder()[0]->exposureTime, 0.004f);
    EXPECT_EQ(list.entriesInOrder()[1]->exposureTime, 0.125f);

    // "Remove" follows the selection.
    host.selected = {0, 2};
    listener->onRowSelected(&grid, 2, true);
    EXPECT_TRUE(host.removeEnabled);
    // Rows 0 and 2 of four: the second goes after the first has moved it.
    list.removeSelected();
    EXPECT_EQ(names(list.entriesInOrder()), "d b ");
    listener->onRowSelected(&grid, 0, false);
    EXPECT_FALSE(host.removeEnabled);
    // A removed path may be added again.
    EXPECT_TRUE(list.add("c", "c", 8.0, 0.004));
    list.sortBy(NameColumn);
    EXPECT_EQ(names(list.entriesInOrder()), "b c d ");
    delete listener;
}

TEST(SeriesCheck, OkRefusesWhatTheProgramCannotTake) {
    auto image = [](float fNumber, float time) {
        return hssdk::SharedRef<ExposureEntry>(new ExposureEntry{"a.jpg", fNumber, time, 0.0f, 0.0f});
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct {
        std::vector<hssdk::SharedRef<ExposureEntry>> images;
        int32_t mode;
        const char* curve;
        SeriesProblem problem;
        size_t badImage;  // the first image without an aperture and a time above 0
    } cases[] = {
        {{image(8, 0.5f)}, Compute, "", TooFewImages, 0},
        {{image(8, 0.5f), image(8, 1)}, Compute, "", SeriesOk, 0},
        {{image(8, 0.5f), image(0, 1)}, Compute, "", BadExposure, 1},
        {{image(8, 0.5f), image(8, -1), image(0, 1)}, Compute, "", BadExposure, 1},
        {{image(nan, 0.5f), image(8, 1)}, Compute, "", BadExposure, 0},
        {{image(8, 0.5f), image(8, 1), image(8, 2), image(8, 0)}, Compute, "", BadExposure, 3},
        {{image(8, 0.5f), image(8, 1)}, UserDefined, "C:\\c.crv\n-out:C:\\x.tif", BadCurvePath, 0},
        {{image(8, 0.5f), image(8, 1)}, UserDefined, "C:\\my curves\\c.crv", SeriesOk, 0},
        // The field's text is written only for a user-defined curve.
        {{image(8, 0.5f), image(8, 1)}, Compute, "\t", SeriesOk, 0},
    };
    for (const auto& c : cases) {
        size_t badImage = 0;
        EXPECT_EQ(checkSeries(c.images, c.mode, c.curve, &badImage), c.problem) << c.curve;
        EXPECT_EQ(badImage, c.badImage) << c.curve;
    }
}
