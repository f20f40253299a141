#pragma once
// The tone-mapping dialog's operators and their settings, apart from the
// windows that show them.
//
// ParameterModel is made from the tone-mapper class names the plug-in found
// under "com::helioscribe::tonemap::factory::": one TonemapOperator per
// class whose factory, table and factory object are published and whose
// factory makes a tone mapper, in the order of the names. Each operator has
// one setting per descriptor of its parameter chain, then the dialog's own
// gamma and Rec. 709 settings. The model numbers the parameter rows (edit
// 3000 + n, slider 2000 + n, label 4000, where n counts every setting of
// every operator), keeps the value bindings of the rows by control id, and
// carries out the value logic of the dialog's handlers: selecting an
// operator, a slider's new value, "Previous" and "Default", and what OK
// stores in the user properties.
//
// The windows stay with the dialog: it implements ParameterControls over
// its edits, sliders and check boxes, and the model drives them through it.
//
// Descriptor values: types 2 and 4 hold a double, types 0, 1 and 6 a 32-bit
// integer in the first four bytes of the value field; other types point to
// a text, which nothing here reads.
//
// Ownership: the model owns its tone mappers (destroyed through their
// tables) and the two own descriptors of each operator; the other
// descriptors belong to their tone mappers. The operator list is built once,
// so pointers to operators and settings stay valid for the model's life.
//
// Threads: the GUI thread. The dialog's pipeline stages read the
// descriptors, so the dialog stops its pipeline around every call that
// changes them.

#include "hssdk/CommandClass.h"
#include "hssdk/Properties.h"
#include "hssdk/Tonemap.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace helioscribe::quendrik {

// Control ids of form 103 and of the rows made at run time.
inline constexpr int64_t gammaSliderId = 1001;
inline constexpr int64_t gammaEditId = 1002;
inline constexpr int64_t rec709CheckId = 1003;
inline constexpr int64_t firstSliderId = 2000;
inline constexpr int64_t firstEditId = 3000;
inline constexpr int64_t parameterLabelId = 4000;

inline constexpr double defaultGamma = 2.2;

struct TonemapOperator;

struct TonemapSetting {
    hssdk::TonemapParameter* descriptor = nullptr;
    int32_t own = 0;               // 1 for the gamma and Rec. 709 settings
    std::string propertyKey;       // "tonemap." + group + "." + name
    double storedValue = 0.0;      // the value last stored (or loaded)
    double defaultValue = 0.0;     // the descriptor's value before the dialog changed it
    // Ids of the setting's controls: edit, slider and label of a row; the
    // gamma slider; the Rec. 709 box. Empty for a setting without controls.
    std::vector<int64_t> controls;
};

struct TonemapOperator {
    std::string displayName;
    std::string group;
    const hssdk::TonemapClass* tonemapClass = nullptr;
    hssdk::Tonemap* tonemap = nullptr;
    int32_t prepared = 0;
    std::vector<TonemapSetting> settings;
    // The dialog's own descriptors of this operator.
    std::unique_ptr<hssdk::TonemapParameter> gammaDescriptor;
    std::unique_ptr<hssdk::TonemapParameter> rec709Descriptor;
};

// The window-free half of a value slider: which edit and slider it couples,
// the slider's range, and the operator told of changes (null for gamma).
struct ValueBinding {
    int64_t editId = 0;
    int64_t sliderId = 0;
    double minimum = 0.0;
    double maximum = 0.0;
    TonemapOperator* tonemapOperator = nullptr;
};

// One parameter row to create: the setting, its number n and its controls.
// An unbound row (its range unreadable) has controls that do nothing.
struct ParameterRow {
    TonemapOperator* tonemapOperator = nullptr;
    TonemapSetting* setting = nullptr;
    int64_t number = 0;
    int64_t editId = 0;
    int64_t sliderId = 0;
    bool bound = false;
    double value = 0.0;  // the stored value the row starts with
};

// The dialog's controls as the model drives them.
class ParameterControls {
public:
    virtual ~ParameterControls() = default;
    // Moves the binding's slider to the value and rewrites its edit's text;
    // answers the slider's value afterwards.
    virtual double setBindingValue(const ValueBinding& binding, double value) = 0;
    virtual void setChecked(int64_t controlId, bool checked) = 0;
    // The transfer (1 gamma, 2 Rec. 709) or its gamma changed: the transfer
    // curves are to be made again.
    virtual void rebuildTransferCurves(int32_t transfer, double gamma) = 0;
};

// Reads a descriptor's value by its type (0 for a type holding a text).
double readValue(const hssdk::TonemapParameter& descriptor);
// Writes a numeric type's value (integers truncated); others unchanged.
void writeValue(hssdk::TonemapParameter& descriptor, double value);

// Splits a range text at '|': the characters up to the next '|' or the end
// form a piece; a '}' drops the piece it ends (and is passed over, as is a
// '}' right after a '|'); an empty piece at the end is not appended.
std::vector<std::string> splitRange(const char* text);
// The first two pieces as numbers, read as "%lf" reads them in the C locale
// whatever the process locale is. False, leaving both 0, with fewer than two
// pieces or a piece that does not begin with a number.
bool parseRange(const char* text, double& minimum, double& maximum);

// The line printed for a parameter whose range cannot be read.
std::string invalidParameterWarning(const char* name);

class ParameterModel {
public:
    // Builds the operators (see the top of the file); the stored gamma and
    // Rec. 709 values come from the user properties.
    ParameterModel(const std::vector<std::string>& classNames, const hssdk::Properties& userProperties);
    // Destroys the tone mappers.
    ~ParameterModel();
    ParameterModel(const ParameterModel&) = delete;
    ParameterModel& operator=(const ParameterModel&) = delete;

    // The gamma row of the "Gamma" page: edit 1002 and slider 1001, range 1
    // to 6, no operator.
    void bindGamma();
    // The parameter rows of every operator, numbering every setting. Own
    // settings get the gamma slider or the Rec. 709 box as controls; a
    // type-4 operator parameter gets a row with its default value and, when
    // its range reads, a binding and the stored value of its key (else its
    // default); other types get nothing.
    std::vector<ParameterRow> makeRows(const hssdk::Properties& userProperties);
    // Enters a binding under both ids; an id already bound keeps its first
    // binding.
    void bindValueSlider(int64_t editId, int64_t sliderId, double minimum, double maximum,
                         TonemapOperator* tonemapOperator);
    // The binding of an edit or slider id, or null.
    const ValueBinding* findBinding(int64_t controlId) const;

    // The method list's initial selection: the operator named by a
    // drop-down item (its key set), else by "tonemap.last.tmo"; the last
    // operator of that exact display name, else 0; -1 without operators.
    int preselect(const hssdk::PlugInMenuItem* item, const hssdk::Properties& userProperties) const;

    // The value side of selecting operator index: it becomes current, is
    // prepared with the two buffers (when both are given) unless it was (on success its bound
    // rows show the descriptors' values), the Rec. 709 box, the gamma row
    // and the transfer follow its own settings, and its display name is
    // stored as "tonemap.last.tmo". An index out of range does nothing.
    void selectOperator(size_t index, void* imageBuffer, void* previewBuffer, ParameterControls& controls,
                        hssdk::Properties& userProperties);
    // A bound slider moved to the value: the current operator's setting that
    // owns the slider takes it and its operator is told; the gamma slider
    // also makes the transfer curves again.
    void applySliderValue(const ValueBinding& binding, double value, ParameterControls& controls);
    // "Previous" (stored values) or "Default" (default values) for the
    // current operator's settings that have controls.
    void resetValues(bool previous, ParameterControls& controls);
    // OK: every setting of the current operator under its key, doubles for
    // types 2 and 4, integers for 0, 1 and 6; other types are not stored.
    void storeSettings(hssdk::Properties& userProperties) const;

    std::vector<TonemapOperator> operators;
    TonemapOperator* currentOperator = nullptr;
    std::map<int64_t, ValueBinding> bindings;
    int32_t transfer = 1;

private:
    TonemapSetting* owningSetting(int64_t sliderId) const;
    void followRec709(ParameterControls& controls);
};

} // namespace helioscribe::quendrik
