#pragma once
// The merge dialog's list of images over its grid: one row per
// ExposureEntry, four cells (the display name, read-only, carrying the
// entry; the F-number, the time and the bias, each carrying its float
// field), the paths listed once, removal of the selected rows, sorting by a
// column, and the grid listener that writes edited numbers into the
// entries and keeps "Remove" in step with the selection.
//
// Numbers are written with the user's locale's decimal separator
// (helioscribe::system::localeDecimalSeparator), the grid's, and read with
// it or '.', as every number box of the editor; an exposure time that is a
// fraction of a second shows as that fraction ("1/256"). GUI thread only.

#include "helioscribe/qorvexplugin/MergeJob.h"
#include "hssdk/gui/Controls.h"

#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace helioscribe::qorvexplugin {

// The grid's columns.
enum ExposureColumn : int64_t {
    NameColumn = 0,
    ApertureColumn = 1,
    TimeColumn = 2,
    BiasColumn = 3,
};

// The digits of printf's "%.<digits>g" with the separator as the point,
// written without an exponent ("0.00005" for 5e-05), so that the cell reads
// as its number.
std::string formatCellNumber(double value, int digits, char separator);

// The text of a time cell: the fraction 1/n of a second that the time is
// (as a float, which the cell's field holds: "1/256", "1/3"), else its
// number as formatCellNumber writes it with 5 digits. Where the separator
// is '/', which no cell reads as a fraction bar, always the number ("0/5"
// for half a second).
std::string timeCellText(double seconds, char separator);

// The number a cell of the column reads as: one decimal number with the
// separator or '.' as the point (as every number box reads it), in the
// time column a fraction of seconds too ("1/250") unless the separator is
// '/'; nothing for any other text, which the grid shows marked.
std::optional<float> readCellNumber(const char* text, int64_t column, char separator);

// Ascending: column 0 by the texts' bytes, the others by the floats the
// cells point to (0 when either is not a number).
int compareCells(hssdk::GridCell& a, hssdk::GridCell& b, int64_t column, void* data);

// What OK refuses, as string numbers of the plug-in's table.
enum SeriesProblem : uint32_t {
    SeriesOk = 0,
    TooFewImages = 32913,   // "At least two image files must be indicated."
    BadExposure = 32939,    // an F-number or time of 0 or less (or no number); names the image
    BadCurvePath = 32940,   // a control character in the curve path
};

// Whether the images (in the list's order) and the curve field may go to
// the program: at least two images, every F-number and time above 0, and,
// for a user-defined curve, a path without control characters (each line of
// the command file is one argument). For BadExposure, *badImage (when given)
// is the index of the first image without an F-number and a time above 0.
SeriesProblem checkSeries(const std::vector<hssdk::SharedRef<ExposureEntry>>& images, int32_t curveMode,
                          const std::string& userCurve, size_t* badImage = nullptr);

class ExposureList {
public:
    explicit ExposureList(hssdk::GridControl& grid) : grid_(grid) {}

    bool contains(const std::string& path) const { return paths_.count(path) != 0; }
    size_t size() const { return entries_.size(); }

    // Appends the row of a new entry (bias 0) unless the path is listed;
    // false then. The numbers are shown from the given doubles.
    bool add(const std::string& path, const std::string& displayName, double fNumber, double exposureTime);
    // Deletes the selected rows and forgets their entries.
    void removeSelected();
    // Ascending by the column.
    void sortBy(int64_t column);
    // The first cell (row by row) whose text is no number of its column:
    // OK refuses to merge while there is one.
    std::optional<std::pair<int64_t, int64_t>> firstUnreadCell();
    // The entries in the grid's order.
    std::vector<hssdk::SharedRef<ExposureEntry>> entriesInOrder();

private:
    ExposureEntry* entryOfRow(int64_t row);

    hssdk::GridControl& grid_;
    std::set<std::string> paths_;
    std::map<ExposureEntry*, hssdk::SharedRef<ExposureEntry>> entries_;
};

// Writes an edited number into the field its cell points to (the name
// column is left alone); enables "Remove" while a row is selected; sorts by
// a clicked header.
class QorvexGridControlListener : public hssdk::DefaultGridControlListener {
public:
    explicit QorvexGridControlListener(hssdk::Window* removeButton) : removeButton(removeButton) {}
    void onCellChanged(hssdk::GridControl* grid, hssdk::GridCell& cell, int64_t row, int64_t column) override;
    void onRowSelected(hssdk::GridControl* grid, int64_t row, bool selected) override;
    void onColumnClick(hssdk::GridControl* grid, int64_t column) override;

    hssdk::Window* removeButton;
};

} // namespace helioscribe::qorvexplugin
