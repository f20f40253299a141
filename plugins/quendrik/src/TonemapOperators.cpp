/*
 * Builds one operator per published tone mapper class and keeps its parameter descriptors in step
 * with the dialog controls and the stored user properties. The constructor creates the operators,
 * then makeRows assigns control ids and bindings, which selectOperator, applySliderValue and
 * resetValues use to find the right setting. Current values live in the descriptors; a setting
 * holds only the stored and default values that resetValues can bring back. Gamma and rec709 exist
 * once per operator, in descriptors owned here, but all operators show them through the same two
 * controls.
 */
#include "helioscribe/quendrik/TonemapOperators.h"

#include "hssdk/NumberText.h"
#include "hssdk/ServiceBinding.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace helioscribe::quendrik {

namespace {

bool holdsDouble(int32_t type) { return type == 2 || type == 4; }
bool holdsInteger(int32_t type) { return type == 0 || type == 1 || type == 6; }

// Turns null into an empty string, since building a std::string from a null pointer is undefined.
std::string text(const char* value) { return value ? value : ""; }

// Group "g" and name "gamma" give "tonemap.g.gamma". Operators that report the same group share
// the keys of equally named parameters.
std::string settingKey(const std::string& group, const std::string& name) { return "tonemap." + group + "." + name; }

// The name pointer is kept, not copied, so it must outlive the descriptor; the callers pass
// literals. The type is set before writeValue, which picks the storage form from it.
std::unique_ptr<hssdk::TonemapParameter> ownDescriptor(int32_t type, const char* name, double value) {
    auto descriptor = std::make_unique<hssdk::TonemapParameter>();
    std::memset(descriptor.get(), 0, sizeof(hssdk::TonemapParameter));
    descriptor->type = type;
    descriptor->name = name;
    writeValue(*descriptor, value);
    return descriptor;
}

void destroyTonemap(const TonemapOperator& op) {
    if (op.tonemap) op.tonemapClass->destroy(op.tonemap);
}

// The operator of one class name, or false when its class is not published
// whole or makes no usable tone mapper.
bool makeOperator(const std::string& className, const hssdk::Properties& userProperties, TonemapOperator& op) {
    const std::string factoryName = hssdk::tonemapFactoryKeyPrefix + className;
    const auto* factoryClass = static_cast<const hssdk::TonemapFactoryClass*>(hssdk::lookupServices(factoryName.c_str()));
    const auto* tonemapClass =
        static_cast<const hssdk::TonemapClass*>(hssdk::lookupServices((hssdk::tonemapKeyPrefix + className).c_str()));
    auto* factory = static_cast<hssdk::TonemapFactory*>(hssdk::lookupServiceObject(factoryName.c_str()));
    // All three lookups must succeed before anything is created, so this exit has nothing to
    // release.
    if (!factoryClass || !tonemapClass || !factory) return false;

    op.displayName = text(factoryClass->getName(factory));
    op.tonemapClass = tonemapClass;
    op.tonemap = factoryClass->create(factory);
    if (!op.tonemap) return false;
    const hssdk::TonemapParameterSet* parameters = tonemapClass->getParameters(op.tonemap);
    if (!parameters) {
        destroyTonemap(op);
        return false;
    }
    // The strings and the vector can throw while they grow, and the tone mapper is held by a plain
    // pointer, so it is destroyed by hand before the exception goes on.
    try {
        op.group = text(parameters->group);
        // The descriptors in this list belong to the tone mapper, so these pointers are good only
        // until it is destroyed.
        for (hssdk::TonemapParameter* p = parameters->first; p; p = p->next)
            op.settings.push_back(TonemapSetting{p, 0, settingKey(op.group, text(p->name)), 0.0, 0.0, {}});

        // The descriptor starts at the default; a stored gamma goes only into the setting and
        // reaches the descriptor through resetValues(true). Being on the heap, the descriptor
        // keeps its address when the operator is moved into the vector.
        op.gammaDescriptor = ownDescriptor(4, "tonemap.gamma", defaultGamma);
        const std::string gammaKey = settingKey(op.group, "gamma");
        const double gamma = userProperties.contains(gammaKey.c_str()) ? userProperties.getDouble(gammaKey.c_str())
                                                                       : defaultGamma;
        op.settings.push_back(TonemapSetting{op.gammaDescriptor.get(), 1, gammaKey, gamma, defaultGamma, {}});

        op.rec709Descriptor = ownDescriptor(0, "tonemap.rec709", 0.0);
        const std::string rec709Key = settingKey(op.group, "rec709");
        const double rec709 =
            userProperties.contains(rec709Key.c_str()) ? double(userProperties.getInt(rec709Key.c_str())) : 0.0;
        op.settings.push_back(TonemapSetting{op.rec709Descriptor.get(), 1, rec709Key, rec709, 0.0, {}});
    } catch (...) {
        destroyTonemap(op);
        throw;
    }
    return true;
}

} // namespace

double readValue(const hssdk::TonemapParameter& descriptor) {
    if (holdsDouble(descriptor.type)) return descriptor.value;
    if (holdsInteger(descriptor.type)) {
        // An integer sits in the first four bytes of the double field, so it is copied out
        // bytewise rather than read as a double.
        int32_t value;
        std::memcpy(&value, &descriptor.value, sizeof value);
        return double(value);
    }
    return 0.0;
}

void writeValue(hssdk::TonemapParameter& descriptor, double value) {
    if (holdsDouble(descriptor.type)) {
        descriptor.value = value;
    } else if (holdsInteger(descriptor.type)) {
        // Converting a double outside the int32_t range is undefined, so NaN becomes 0 and large
        // values are clamped first: 3e9 gives INT32_MAX. Values in range lose their fraction, so
        // 2.9 gives 2.
        const int32_t integer = std::isnan(value)         ? 0
                                : value >= 2147483647.0   ? INT32_MAX
                                : value <= -2147483648.0  ? INT32_MIN
                                                          : int32_t(value);
        // The integer fills only part of the field; clearing it first leaves no bytes of an older
        // value behind.
        std::memset(&descriptor.value, 0, sizeof descriptor.value);
        std::memcpy(&descriptor.value, &integer, sizeof integer);
    }
}

// Splits at '|' and drops whatever stands before a '}' in the same piece: "{x}0|10" gives "0" and
// "10". An empty piece between two bars is kept, while one at the end is not, so "0|10|" also
// gives two pieces.
std::vector<std::string> splitRange(const char* text) {
    std::vector<std::string> pieces;
    if (!text) return pieces;
    std::string piece;
    for (const char* p = text; *p;) {
        if (*p == '|') {
            pieces.push_back(piece);
            piece.clear();
            ++p;
            if (*p == '}') ++p;
        } else if (*p == '}') {
            piece.clear();
            ++p;
        } else {
            piece += *p++;
        }
    }
    if (!piece.empty()) pieces.push_back(piece);
    return pieces;
}

// Needs at least two readable pieces and ignores further ones. On failure both outputs are 0,
// never half of a range.
bool parseRange(const char* text, double& minimum, double& maximum) {
    minimum = maximum = 0.0;
    const std::vector<std::string> pieces = splitRange(text);
    if (pieces.size() < 2) return false;
    bool minimumRead = false, maximumRead = false;
    const double low = hssdk::parseDouble(pieces[0].c_str(), &minimumRead);
    const double high = hssdk::parseDouble(pieces[1].c_str(), &maximumRead);
    if (!minimumRead || !maximumRead) return false;
    minimum = low;
    maximum = high;
    return true;
}

std::string invalidParameterWarning(const char* name) {
    return "warning initializing TMP plug-in : invalid parameter " + text(name) + "\n";
}

ParameterModel::ParameterModel(const std::vector<std::string>& classNames, const hssdk::Properties& userProperties) {
    try {
        for (const std::string& className : classNames) {
            TonemapOperator op;
            if (!makeOperator(className, userProperties, op)) continue;
            try {
                operators.push_back(std::move(op));
            } catch (...) {
                // The operator did not get into the vector, so the outer handler would not reach
                // it.
                destroyTonemap(op);
                throw;
            }
        }
    } catch (...) {
        // The destructor does not run for an object whose constructor throws, so the operators
        // already stored are released here.
        for (const TonemapOperator& op : operators) destroyTonemap(op);
        throw;
    }
}

ParameterModel::~ParameterModel() {
    for (const TonemapOperator& op : operators) destroyTonemap(op);
}

void ParameterModel::bindGamma() { bindValueSlider(gammaEditId, gammaSliderId, 1.0, 6.0, nullptr); }

// The rows point into the operators and their settings, so neither vector may change size while
// rows are in use.
std::vector<ParameterRow> ParameterModel::makeRows(const hssdk::Properties& userProperties) {
    std::vector<ParameterRow> rows;
    int64_t number = 0;
    for (TonemapOperator& op : operators) {
        for (TonemapSetting& setting : op.settings) {
            // Every setting takes a number, even one without a row. If the first operator has a
            // double and an integer parameter, they get 0 and 1, gamma 2 and rec709 3, so the next
            // operator starts at 4 and its first edit id is firstEditId + 4.
            const int64_t n = number++;
            if (setting.own) {
                setting.controls = {setting.descriptor == op.gammaDescriptor.get() ? gammaSliderId : rec709CheckId};
                continue;
            }
            if (setting.descriptor->type != hssdk::tonemapParameterDouble) continue;
            ParameterRow row{&op, &setting, n, firstEditId + n, firstSliderId + n, false, 0.0};
            setting.controls = {row.editId, row.sliderId, parameterLabelId};
            // Whatever the descriptor holds now becomes the default, so this must run before a
            // slider or prepare changes it.
            setting.defaultValue = readValue(*setting.descriptor);
            double minimum, maximum;
            // Without a readable range the row is still listed, but stays unbound and shows 0.
            if (parseRange(setting.descriptor->range, minimum, maximum)) {
                const char* key = setting.propertyKey.c_str();
                setting.storedValue = userProperties.contains(key) ? userProperties.getDouble(key) : setting.defaultValue;
                bindValueSlider(row.editId, row.sliderId, minimum, maximum, &op);
                row.bound = true;
                row.value = setting.storedValue;
            }
            rows.push_back(row);
        }
    }
    return rows;
}

void ParameterModel::bindValueSlider(int64_t editId, int64_t sliderId, double minimum, double maximum,
                                     TonemapOperator* tonemapOperator) {
    const ValueBinding binding{editId, sliderId, minimum, maximum, tonemapOperator};
    // Both ids lead to the same binding. An id that is already present keeps its first binding, as
    // emplace does not overwrite.
    bindings.emplace(editId, binding);
    bindings.emplace(sliderId, binding);
}

const ValueBinding* ParameterModel::findBinding(int64_t controlId) const {
    auto found = bindings.find(controlId);
    return found == bindings.end() ? nullptr : &found->second;
}

// A menu item with a key wins over the operator remembered from last time. An unknown name falls
// back to index 0, equal names select the last one, and -1 means there are no operators.
int ParameterModel::preselect(const hssdk::PlugInMenuItem* item, const hssdk::Properties& userProperties) const {
    if (operators.empty()) return -1;
    const std::string wanted =
        item && item->key ? text(item->menuText) : text(userProperties.getString("tonemap.last.tmo"));
    int selection = 0;
    for (size_t i = 0; i < operators.size(); ++i)
        if (operators[i].displayName == wanted) selection = int(i);
    return selection;
}

void ParameterModel::selectOperator(size_t index, void* imageBuffer, void* previewBuffer,
                                    ParameterControls& controls, hssdk::Properties& userProperties) {
    if (index >= operators.size()) return;
    TonemapOperator& op = operators[index];
    currentOperator = &op;
    // An operator reads both buffers in prepare: never hand it a missing one.
    if (!op.prepared && imageBuffer && previewBuffer) {
        void* const buffers[] = {imageBuffer, previewBuffer};
        // A failed prepare leaves the flag unset, so the next selection tries again; after a
        // success it is not repeated.
        if (op.tonemapClass->prepare(op.tonemap, buffers, 2)) {
            op.prepared = 1;
            // What prepare measured or kept shows in the rows.
            for (const TonemapSetting& setting : op.settings) {
                if (setting.own) continue;
                for (int64_t id : setting.controls) {
                    if (const ValueBinding* binding = findBinding(id)) {
                        controls.setBindingValue(*binding, readValue(*setting.descriptor));
                        // The edit field and slider share one binding, so the first hit updates
                        // the pair.
                        break;
                    }
                }
            }
        }
    }
    // The check box and gamma slider still show the previous operator's values, so they are
    // reloaded on each selection.
    const bool rec709 = readValue(*op.rec709Descriptor) != 0.0;
    const double gamma = readValue(*op.gammaDescriptor);
    controls.setChecked(rec709CheckId, rec709);
    if (const ValueBinding* binding = findBinding(gammaSliderId)) controls.setBindingValue(*binding, gamma);
    transfer = rec709 ? 2 : 1;
    controls.rebuildTransferCurves(transfer, gamma);
    userProperties.setString("tonemap.last.tmo", op.displayName.c_str());
}

// Searches the current operator only, because the gamma slider id appears in the settings of every
// operator.
TonemapSetting* ParameterModel::owningSetting(int64_t sliderId) const {
    if (!currentOperator) return nullptr;
    for (TonemapSetting& setting : currentOperator->settings)
        if (std::find(setting.controls.begin(), setting.controls.end(), sliderId) != setting.controls.end())
            return &setting;
    return nullptr;
}

void ParameterModel::applySliderValue(const ValueBinding& binding, double value, ParameterControls& controls) {
    if (TonemapSetting* setting = owningSetting(binding.sliderId)) {
        // The descriptor is written before the operator is notified, so it finds the new value
        // there. Gamma's binding has no operator; its change rebuilds the curves instead.
        writeValue(*setting->descriptor, value);
        if (const TonemapOperator* op = binding.tonemapOperator)
            op->tonemapClass->parameterChanged(op->tonemap, setting->descriptor);
    }
    if (binding.sliderId == gammaSliderId) controls.rebuildTransferCurves(transfer, value);
}

// Needs a current operator; resetValues checks for one before calling.
void ParameterModel::followRec709(ParameterControls& controls) {
    transfer = readValue(*currentOperator->rec709Descriptor) != 0.0 ? 2 : 1;
    controls.rebuildTransferCurves(transfer, readValue(*currentOperator->gammaDescriptor));
}

void ParameterModel::resetValues(bool previous, ParameterControls& controls) {
    if (!currentOperator) return;
    for (TonemapSetting& setting : currentOperator->settings) {
        // A parameter without a row (an integer of the operator) has nothing
        // to show the value in.
        if (setting.controls.empty()) continue;
        const double value = previous ? setting.storedValue : setting.defaultValue;
        switch (setting.descriptor->type) {
        case hssdk::tonemapParameterDouble:
            for (int64_t id : setting.controls) {
                if (const ValueBinding* binding = findBinding(id)) {
                    const double shown = controls.setBindingValue(*binding, value);
                    writeValue(*setting.descriptor, value);
                    // Going through applySliderValue notifies the operator, or rebuilds the curves
                    // for gamma, with the value the control reports.
                    applySliderValue(*binding, shown, controls);
                    break;
                }
            }
            break;
        case hssdk::tonemapParameterInteger:
            // Among integer settings only rec709 is given a control by makeRows, so the first id
            // is its check box.
            controls.setChecked(setting.controls.front(), value != 0.0);
            writeValue(*setting.descriptor, value);
            // The box, the transfer and its curves agree again.
            if (setting.descriptor == currentOperator->rec709Descriptor.get()) followRec709(controls);
            break;
        default:
            break;
        }
    }
}

// Saves the current operator only, including parameters that have no row. The type decides between
// setDouble and setInt, matching how the values are read back; other types are skipped.
void ParameterModel::storeSettings(hssdk::Properties& userProperties) const {
    if (!currentOperator) return;
    for (const TonemapSetting& setting : currentOperator->settings) {
        const int32_t type = setting.descriptor->type;
        const char* key = setting.propertyKey.c_str();
        if (holdsDouble(type))
            userProperties.setDouble(key, readValue(*setting.descriptor));
        else if (holdsInteger(type))
            userProperties.setInt(key, int32_t(readValue(*setting.descriptor)));
    }
}

} // namespace helioscribe::quendrik
