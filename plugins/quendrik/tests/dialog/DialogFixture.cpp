// The tone-mapping dialog's test plug-in: quendrik's dialog and form over a
// stand-in document (400 x 300, three float channels) with four made-up
// operators published at init, in this order (their class names sort so):
//   Alpha  2 double parameters
//   Beta   4 double parameters; prepare sets b2 to 0.7
//   Gamma  2 double parameters
//   Delta  an integer parameter (no row) and a double whose range does not
//          read (a row without binding)
// Each operator's two own settings take a number too, so the rows are
// numbered 0-1, 4-7, 10-11 and 13. Alpha's a1 was stored as 0.6. The dialog's processing is a recorder:
// its calls make the log the exports hand out.
#include "helioscribe/quendrik/DocumentAccess.h"
#include "helioscribe/quendrik/TonemapDlg.h"

#include "hssdk/App.h"
#include "hssdk/ServiceBinding.h"
#include "hssdk/ServiceNames.h"
#include "hssdk/Tonemap.h"

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

using namespace helioscribe::quendrik;

namespace {

std::string eventLog;

void log(const std::string& entry) { eventLog += entry + " "; }

struct Parameter {
    int32_t type;
    const char* name;
    const char* range;
    double value;
};

struct Operator {
    const char* className;
    const char* displayName;
    const char* group;
    std::vector<Parameter> parameters;
    std::map<std::string, double> setByPrepare;
};

const std::vector<Operator> specs = {
    {"Tmo1Alpha", "Alpha", "alpha", {{4, "a1", "0|1", 0.25}, {4, "a2", "1|10", 2.0}}, {}},
    {"Tmo2Beta", "Beta", "beta", {{4, "b1", "0|1", 0.5}, {4, "b2", "0|1", 0.1}, {4, "b3", "0|5", 1.0}, {4, "b4", "-1|1", 0.0}},
     {{"b2", 0.7}}},
    {"Tmo3Gamma", "Gamma", "gamma", {{4, "g1", "0|2", 1.0}, {4, "g2", "0|2", 0.5}}, {}},
    {"Tmo4Delta", "Delta", "delta", {{0, "d1", "1|9", 3.0}, {4, "d2", "low|high", 0.5}}, {}},
};

struct Tonemapper {
    explicit Tonemapper(const Operator& spec) : spec(spec), chain(spec.parameters.size()) {
        for (size_t i = 0; i < chain.size(); ++i) {
            const Parameter& p = spec.parameters[i];
            chain[i] = hssdk::TonemapParameter{p.type, p.name, p.name, p.range, 0.0,
                                               i + 1 < chain.size() ? &chain[i + 1] : nullptr};
            writeValue(chain[i], p.value);
        }
        set = {chain.empty() ? nullptr : chain.data(), spec.group};
    }
    const Operator& spec;
    std::vector<hssdk::TonemapParameter> chain;
    hssdk::TonemapParameterSet set{};
};

const Operator& specOf(hssdk::TonemapFactory* factory) { return *reinterpret_cast<const Operator*>(factory); }
Tonemapper& tonemapperOf(hssdk::Tonemap* tonemap) { return *reinterpret_cast<Tonemapper*>(tonemap); }

const hssdk::TonemapFactoryClass factoryClass = {
    [](hssdk::TonemapFactory* factory) -> hssdk::Tonemap* {
        return reinterpret_cast<hssdk::Tonemap*>(new Tonemapper(specOf(factory)));
    },
    [](hssdk::TonemapFactory* factory) { return specOf(factory).displayName; },
};

const hssdk::TonemapClass operatorClass = {
    [](hssdk::Tonemap* tonemap, void* const*, int64_t count) -> int32_t {
        Tonemapper& t = tonemapperOf(tonemap);
        log(std::string("prepare ") + t.spec.displayName);
        for (auto& p : t.chain)
            if (auto found = t.spec.setByPrepare.find(p.name); found != t.spec.setByPrepare.end())
                writeValue(p, found->second);
        return count == 2;
    },
    [](hssdk::Tonemap* tonemap) { delete &tonemapperOf(tonemap); },
    nullptr,
    [](hssdk::Tonemap* tonemap) { return &tonemapperOf(tonemap).set; },
    [](hssdk::Tonemap*, hssdk::TonemapParameter* parameter) {
        char text[64];
        std::snprintf(text, sizeof text, "changed %s %.2f", parameter->name, parameter->value);
        log(text);
    },
    nullptr,
};

// What the dialog asks of its processing, in the log.
class RecordingProcessing : public TonemapProcessing {
public:
    void operatorSelected(TonemapDlg&, TonemapOperator& op) override { log("selected " + op.displayName); }
    void transferChanged(TonemapDlg&, int32_t transfer, double gamma) override {
        char text[48];
        std::snprintf(text, sizeof text, "transfer %d %.2f", transfer, gamma);
        log(text);
    }
    void onOk(TonemapDlg& dialog) override {
        log("ok");
        TonemapProcessing::onOk(dialog);
    }
};

class DialogFixture : public hssdk::ClassPlugIn {
public:
    int32_t init() override {
        for (const Operator& spec : specs) {
            const std::string factory = std::string(hssdk::tonemapFactoryKeyPrefix) + spec.className;
            const std::string tonemapper = std::string(hssdk::tonemapKeyPrefix) + spec.className;
            hssdk::namingServices->add(factory.c_str(), const_cast<hssdk::TonemapFactoryClass*>(&factoryClass),
                                       const_cast<Operator*>(&spec));
            hssdk::namingServices->add(tonemapper.c_str(), const_cast<hssdk::TonemapClass*>(&operatorClass), nullptr);
        }
        TonemapDlg::processingFactory = [](TonemapDlg&) -> std::unique_ptr<TonemapProcessing> {
            return std::make_unique<RecordingProcessing>();
        };
        return 1;
    }
    int32_t exit() override { return 1; }
    const char* description() override { return "quendrik dialog fixture"; }
} plugIn;

hssdk::ImageDoc document(reinterpret_cast<void*>(0x5E1));
std::vector<std::string> classNames;
std::vector<hssdk::PlugInMenuItem> items;
TonemapDlg* dialog = nullptr;

} // namespace

// The stand-in document.
namespace helioscribe::quendrik::documents {
bool isFloatImage(hssdk::ImageDoc* d) { return d != nullptr; }
bool isPreviewActive(hssdk::ImageDoc*) { return false; }
bool isBusy(hssdk::ImageDoc*) { return false; }
hssdk::Size imageSize(hssdk::ImageDoc* d) { return d ? hssdk::Size{400, 300} : hssdk::Size{0, 0}; }
uint64_t channelCount(hssdk::ImageDoc* d) { return d ? 3 : 0; }
bool startBackup(hssdk::ImageDoc*) { return true; }
// Handles the made-up operators never read.
void* imageBuffer(hssdk::ImageDoc*) { return reinterpret_cast<void*>(0x1A6E); }
void* previewBuffer(hssdk::ImageDoc*, int64_t) { return reinterpret_cast<void*>(0x9E7); }
hssdk::Window* imageView(hssdk::ImageDoc*) { return nullptr; }
} // namespace helioscribe::quendrik::documents

// Opens the dialog in a window of its own, for the menu entry (operator -1)
// or the drop-down item of the operator with that index; its window, or
// null when the dialog did not complete its creation.
extern "C" __declspec(dllexport) HWND dialogFixtureOpen(int operatorIndex, const char* lastUsed) {
    eventLog.clear();
    hssdk::Properties user = hssdk::App::getUserProperties();
    user.setString("tonemap.last.tmo", lastUsed ? lastUsed : "");
    user.setDouble("tonemap.alpha.a1", 0.6);  // stored at an earlier OK
    classNames.clear();
    hssdk::listServiceSuffixes(hssdk::tonemapFactoryKeyPrefix, classNames);
    items.assign(specs.size() + 1, hssdk::PlugInMenuItem{});
    hssdk::PlugInMenuItem* item = &items[0];
    if (operatorIndex >= 0) {
        item = &items[size_t(operatorIndex) + 1];
        item->key = const_cast<char*>(specs[size_t(operatorIndex)].className);
        item->menuText = specs[size_t(operatorIndex)].displayName;
    }
    auto* frame = new hssdk::Window(nullptr, 0, "Tone-mapping test frame", 20, 20, 900, 560,
                                    WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN);
    dialog = new TonemapDlg(item, &document, classNames, frame);
    frame->createWindow();
    dialog->createWindow();
    if (!dialog->initialized) return nullptr;
    dialog->move(0, 0, 880, 520);
    frame->show();
    dialog->show();
    return static_cast<HWND>(dialog->getHwnd());
}

extern "C" __declspec(dllexport) const char* dialogFixtureLog() { return eventLog.c_str(); }

// The edit's colours as the plug-in's control reads them.
extern "C" __declspec(dllexport) void dialogFixtureColours(int id, uint32_t* text, uint32_t* background) {
    hssdk::WindowFactoryT<hssdk::Control> factory;
    auto* control = dynamic_cast<hssdk::Control*>(dialog->getControl(id, &factory));
    *text = control ? control->getColor("text") : 0;
    *background = control ? control->getColor("background") : 0;
}

// The current operator's descriptor value of the setting with that name
// ("gamma" and "rec709" for the own ones), or -1.
extern "C" __declspec(dllexport) double dialogFixtureValue(const char* name) {
    const TonemapOperator* op = dialog ? dialog->model.currentOperator : nullptr;
    if (!op) return -1;
    for (const TonemapSetting& setting : op->settings) {
        const std::string key = setting.propertyKey.substr(setting.propertyKey.rfind('.') + 1);
        if (key == name) return readValue(*setting.descriptor);
    }
    return -1;
}
