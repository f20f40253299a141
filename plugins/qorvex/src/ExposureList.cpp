#include "helioscribe/qorvexplugin/ExposureList.h"

#include <charconv>
#include <cmath>
#include <cstring>

namespace helioscribe::qorvexplugin {

namespace {

// The editor's number mode for a plain decimal number.
constexpr int32_t decimalMode = 3;

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

float fieldOf(hssdk::GridCell& cell) { return *reinterpret_cast<const float*>(cell.getUserData()); }

} // namespace

std::string formatCellNumber(double value, int digits) {
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, digits);
    return std::string(buffer, result.ptr);
}

float readCellNumber(const char* text) {
    while (isBlank(*text)) ++text;
    const bool negative = *text == '-';
    if (*text == '+' || *text == '-') ++text;
    const char* end = text + std::strlen(text);
    double value = 0;
    const auto result = std::from_chars(text, end, value, std::chars_format::general);
    if (result.ec == std::errc::invalid_argument) return 0.0f;
    // Out of range: atof's HUGE_VAL or 0 with the sign.
    if (result.ec == std::errc::result_out_of_range) value = std::fabs(value) >= 1 ? HUGE_VAL : 0.0;
    return static_cast<float>(negative ? -value : value);
}

int compareCells(hssdk::GridCell& a, hssdk::GridCell& b, int64_t column, void*) {
    if (column == NameColumn) return std::strcmp(a.getText(), b.getText());
    const float first = fieldOf(a);
    const float second = fieldOf(b);
    if (first < second) return -1;
    if (first > second) return 1;
    return 0;
}

SeriesProblem checkSeries(const std::vector<hssdk::SharedRef<ExposureEntry>>& images, int32_t curveMode,
                          const std::string& userCurve) {
    if (images.size() < 2) return TooFewImages;
    for (const auto& image : images)
        if (!(image->fNumber > 0) || !(image->exposureTime > 0)) return BadExposure;
    if (curveMode == UserDefined)
        for (const unsigned char c : userCurve)
            if (c < 0x20 || c == 0x7F) return BadCurvePath;
    return SeriesOk;
}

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
    const struct {
        std::string text;
        float* field;
    } numbers[] = {{formatCellNumber(fNumber, 3), &entry->fNumber},
                   {formatCellNumber(exposureTime, 5), &entry->exposureTime},
                   {formatCellNumber(0.0, 3), &entry->bias}};
    for (int i = 0; i < 3; ++i) {
        hssdk::GridCell& cell = cells[size_t(i) + 1];
        cell.setText(numbers[i].text.c_str());
        cell.setTag(decimalMode);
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
    for (int64_t row = 0; row < count; ++row)
        if (grid_.isRowSelected(row)) rows.push_back(row - int64_t(rows.size()));
    for (const int64_t row : rows) {
        ExposureEntry* entry = entryOfRow(row);
        grid_.deleteRow(row);
        const auto found = entries_.find(entry);
        if (found == entries_.end()) continue;
        paths_.erase(entry->path);
        entries_.erase(found);
    }
}

void ExposureList::sortBy(int64_t column) { grid_.sortRows(column, nullptr, compareCells); }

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
    if (column == NameColumn) return;
    auto* field = reinterpret_cast<float*>(cell.getUserData());
    if (field) *field = readCellNumber(cell.getText());
}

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
