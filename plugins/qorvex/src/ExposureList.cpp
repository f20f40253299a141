/*
 * Keeps the rows of the exposure grid and the entries behind them in step. A row's name cell
 * carries a pointer to its entry and each number cell a pointer to one float inside it, so an edit
 * in the grid goes straight into the entry. The references in entries_ keep those pointers valid,
 * which is why a row goes before its entry does. Cell texts are written and read with the locale's
 * decimal separator.
 */
#include "helioscribe/qorvexplugin/ExposureList.h"

#include "helioscribe/system/NumberEntry.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

namespace helioscribe::qorvexplugin {

namespace {

// The number mode of a column's cells: the time takes a fraction of
// seconds (1/250), the aperture and the bias a decimal number.
int32_t modeOf(int64_t column) {
    return column == TimeColumn ? hssdk::GridCell::fractionNumber : hssdk::GridCell::decimalNumber;
}

// Only for number cells: the name cell's user data points to the entry, not to a float, and a null
// pointer is not checked for.
float fieldOf(hssdk::GridCell& cell) { return *reinterpret_cast<const float*>(cell.getUserData()); }

} // namespace

std::string formatCellNumber(double value, int digits, char separator) {
    char buffer[400];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, digits);
    // The same digits without the exponent, which no cell reads.
    std::string text = helioscribe::system::withoutExponent(std::string(buffer, result.ptr));
    std::replace(text.begin(), text.end(), '.', separator);
    return text;
}

std::string timeCellText(double seconds, char separator) {
    // A '/' separator makes "1/2" one and two tenths.
    if (separator != '/' && seconds > 0 && seconds < 1 && 1 / seconds <= 1e9) {
        const double n = std::round(1 / seconds);
        if (static_cast<float>(1 / n) == static_cast<float>(seconds)) return "1/" + std::to_string(int64_t(n));
    }
    return formatCellNumber(seconds, 5, separator);
}

std::optional<float> readCellNumber(const char* text, int64_t column, char separator) {
    const std::optional<double> number = helioscribe::system::readOneNumber(
        text ? text : "", separator, helioscribe::system::kindOfEditMode(modeOf(column)));
    if (!number) return std::nullopt;
    return static_cast<float>(*number);
}

// Numbers are compared by the entry's value, not by the cell's text, which would put F-number 11
// before 8. A cell whose text cannot be read therefore sorts by its last good number.
int compareCells(hssdk::GridCell& a, hssdk::GridCell& b, int64_t column, void*) {
    if (column == NameColumn) return std::strcmp(a.getText(), b.getText());
    const float first = fieldOf(a);
    const float second = fieldOf(b);
    if (first < second) return -1;
    if (first > second) return 1;
    return 0;
}

// Reports the first problem found, and sets badImage only for BadExposure. The negated comparisons
// refuse NaN as well as zero and negative values.
SeriesProblem checkSeries(const std::vector<hssdk::SharedRef<ExposureEntry>>& images, int32_t curveMode,
                          const std::string& userCurve, size_t* badImage) {
    if (images.size() < 2) return TooFewImages;
    for (size_t i = 0; i < images.size(); ++i)
        if (!(images[i]->fNumber > 0) || !(images[i]->exposureTime > 0)) {
            if (badImage) *badImage = i;
            return BadExposure;
        }
    // The path becomes one line of the command file, which a line break inside it would split. The
    // unsigned type lets the bytes of UTF-8 letters, 0x80 and up, pass.
    if (curveMode == UserDefined)
        for (const unsigned char c : userCurve)
            if (c < 0x20 || c == 0x7F) return BadCurvePath;
    return SeriesOk;
}

// Returns false for a path already listed or a row the grid refuses, and then leaves paths_ and
// entries_ as they were.
bool ExposureList::add(const std::string& path, const std::string& displayName, double fNumber,
                       double exposureTime) {
    if (contains(path)) return false;
    hssdk::SharedRef<ExposureEntry> entry(new ExposureEntry);
    entry->path = path;
    entry->fNumber = static_cast<float>(fNumber);
    entry->exposureTime = static_cast<float>(exposureTime);

    std::vector<hssdk::GridCell> cells{grid_.createCell(), grid_.createCell(), grid_.createCell(),
                                       grid_.createCell()};
    cells[NameColumn].setValue(1);
    cells[NameColumn].setText(displayName.c_str());
    cells[NameColumn].setUserData(reinterpret_cast<uintptr_t>(entry.get()));
    const char separator = helioscribe::system::localeDecimalSeparator();
    const struct {
        std::string text;
        float* field;
    } numbers[] = {{formatCellNumber(fNumber, 3, separator), &entry->fNumber},
                   {timeCellText(exposureTime, separator), &entry->exposureTime},
                   {formatCellNumber(0.0, 3, separator), &entry->bias}};
    // Item i goes into column i + 1, so the array above must list the fields in the order of the
    // grid's columns.
    for (int i = 0; i < 3; ++i) {
        hssdk::GridCell& cell = cells[size_t(i) + 1];
        cell.setText(numbers[i].text.c_str());
        cell.setTag(modeOf(i + 1));
        cell.setUserData(reinterpret_cast<uintptr_t>(numbers[i].field));
    }
    if (!grid_.insertRow(grid_.getRowCount(), cells)) return false;
    paths_.insert(path);
    entries_.emplace(entry.get(), entry);
    return true;
}

ExposureEntry* ExposureList::entryOfRow(int64_t row) {
    return reinterpret_cast<ExposureEntry*>(grid_.getCell(row, NameColumn).getUserData());
}

void ExposureList::removeSelected() {
    // Each index as it will be once the selected rows before it are gone.
    std::vector<int64_t> rows;
    const int64_t count = grid_.getRowCount();
    // With rows 1, 3 and 4 selected this collects 1, 2 and 2, the indexes to delete at in that
    // order. Collecting first means that no deletion can disturb the selection being read.
    for (int64_t row = 0; row < count; ++row)
        if (grid_.isRowSelected(row)) rows.push_back(row - int64_t(rows.size()));
    for (const int64_t row : rows) {
        ExposureEntry* entry = entryOfRow(row);
        grid_.deleteRow(row);
        const auto found = entries_.find(entry);
        if (found == entries_.end()) continue;
        // The path is read from the entry, so it must be erased before the reference that may be
        // the last one to hold that entry.
        paths_.erase(entry->path);
        entries_.erase(found);
    }
}

void ExposureList::sortBy(int64_t column) { grid_.sortRows(column, nullptr, compareCells); }

// Goes by the texts, because an entry keeps its last good number and would not show that its cell
// cannot be read. Searches row by row and returns the row and column, or nothing when all the
// number cells can be read.
std::optional<std::pair<int64_t, int64_t>> ExposureList::firstUnreadCell() {
    const int64_t count = grid_.getRowCount();
    for (int64_t row = 0; row < count; ++row)
        for (const int64_t column : {ApertureColumn, TimeColumn, BiasColumn})
            if (!readCellNumber(grid_.getCell(row, column).getText(), column,
                                helioscribe::system::localeDecimalSeparator()))
                return std::pair{row, column};
    return std::nullopt;
}

// Follows the rows as they stand now, so sorting the grid changes the order of the result. The
// references are shared with the list: a later edit in the grid shows in them too.
std::vector<hssdk::SharedRef<ExposureEntry>> ExposureList::entriesInOrder() {
    std::vector<hssdk::SharedRef<ExposureEntry>> ordered;
    const int64_t count = grid_.getRowCount();
    ordered.reserve(size_t(count));
    for (int64_t row = 0; row < count; ++row) {
        const auto found = entries_.find(entryOfRow(row));
        if (found != entries_.end()) ordered.push_back(found->second);
    }
    return ordered;
}

void QorvexGridControlListener::onCellChanged(hssdk::GridControl*, hssdk::GridCell& cell, int64_t, int64_t column) {
    // The name cell points to the whole entry, so the float cast below must not see it.
    if (column == NameColumn) return;
    auto* field = reinterpret_cast<float*>(cell.getUserData());
    // A text that is no number is marked in the grid and keeps OK from
    // merging: the entry keeps its last number meanwhile.
    const std::optional<float> number =
        readCellNumber(cell.getText(), column, helioscribe::system::localeDecimalSeparator());
    if (field && number) *field = *number;
}

// Lets the remove button follow the selection, and touches it only when its state has to change.
void QorvexGridControlListener::onRowSelected(hssdk::GridControl* grid, int64_t, bool) {
    if (!removeButton) return;
    const bool any = grid->getSelectedCount() > 0;
    if (any && !removeButton->isEnabled()) removeButton->enable();
    if (!any && removeButton->isEnabled()) removeButton->disable();
}

void QorvexGridControlListener::onColumnClick(hssdk::GridControl* grid, int64_t column) {
    grid->sortRows(column, nullptr, compareCells);
}

} // namespace helioscribe::qorvexplugin
