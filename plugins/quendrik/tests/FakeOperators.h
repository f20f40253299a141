#pragma once
// Tone-mapping operators made to order for the dialog's tests: each is
// published in the host's naming service under the factory and operator
// names a real operator plug-in uses, with tables of plain functions over a
// FakeOperator description. The tone mappers they make stay inspectable
// after the dialog destroyed them. The fixture binds the SDK to the core
// (hscore and hsimageio beside the test), gives the tests a fresh user
// property store and withdraws every name it published.

#include "ProgramPlugIns.h"

#include "helioscribe/quendrik/TonemapOperators.h"
#include "helioscribe/system/Paths.h"
#include "hssdk/Tonemap.h"

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace quendrik_testing {

using namespace helioscribe::quendrik;

struct FakeParameter {
    int32_t type;
    const char* name;
    const char* range;
    double value;
};

struct FakeOperator {
    std::string className;
    std::string displayName;
    std::string group;
    std::vector<FakeParameter> parameters;
    bool publishObject = true;
    bool makesTonemap = true;
    int32_t prepareResult = 1;
    std::map<std::string, double> setByPrepare;  // values prepare writes
};

struct FakeTonemap {
    explicit FakeTonemap(const FakeOperator& spec) : spec(spec) {
        chain.resize(spec.parameters.size());
        for (size_t i = 0; i < chain.size(); ++i) {
            const FakeParameter& p = spec.parameters[i];
            std::memset(&chain[i], 0, sizeof chain[i]);
            chain[i] = hssdk::TonemapParameter{p.type, p.name, p.name, p.range, 0.0,
                                               i + 1 < chain.size() ? &chain[i + 1] : nullptr};
            writeValue(chain[i], p.value);
        }
        set = {chain.empty() ? nullptr : &chain[0], spec.group.c_str()};
    }
    hssdk::TonemapParameter* parameter(const std::string& name) {
        for (auto& p : chain)
            if (name == p.name) return &p;
        return nullptr;
    }

    const FakeOperator& spec;
    std::vector<hssdk::TonemapParameter> chain;
    hssdk::TonemapParameterSet set{};
    int prepareCalls = 0;
    std::vector<hssdk::TonemapParameter*> changed;
    bool destroyed = false;
};

inline std::vector<std::unique_ptr<FakeTonemap>> madeTonemaps;

// Buffer handles for prepare; the made-up operators never read them.
inline void* const image = reinterpret_cast<void*>(0x1A6E);
inline void* const preview = reinterpret_cast<void*>(0x9E7);

inline FakeOperator& specOf(hssdk::TonemapFactory* factory) { return *reinterpret_cast<FakeOperator*>(factory); }
inline FakeTonemap& fakeOf(hssdk::Tonemap* tonemap) { return *reinterpret_cast<FakeTonemap*>(tonemap); }

inline const hssdk::TonemapFactoryClass fakeFactoryClass = {
    [](hssdk::TonemapFactory* factory) -> hssdk::Tonemap* {
        if (!specOf(factory).makesTonemap) return nullptr;
        madeTonemaps.push_back(std::make_unique<FakeTonemap>(specOf(factory)));
        return reinterpret_cast<hssdk::Tonemap*>(madeTonemaps.back().get());
    },
    [](hssdk::TonemapFactory* factory) { return specOf(factory).displayName.c_str(); },
};

inline const hssdk::TonemapClass fakeTonemapClass = {
    [](hssdk::Tonemap* tonemap, void* const*, int64_t count) -> int32_t {
        FakeTonemap& fake = fakeOf(tonemap);
        ++fake.prepareCalls;
        if (!fake.spec.prepareResult || count != 2) return 0;
        for (const auto& [name, value] : fake.spec.setByPrepare) writeValue(*fake.parameter(name), value);
        return 1;
    },
    [](hssdk::Tonemap* tonemap) { fakeOf(tonemap).destroyed = true; },
    nullptr,
    [](hssdk::Tonemap* tonemap) { return &fakeOf(tonemap).set; },
    [](hssdk::Tonemap* tonemap, hssdk::TonemapParameter* parameter) { fakeOf(tonemap).changed.push_back(parameter); },
    nullptr,
};

// The dialog's controls as a record: slider positions by slider id (a
// slider keeps values of its range only, others put it at its minimum),
// box states by id, and every request to make the transfer curves again.
struct RecordingControls : ParameterControls {
    double setBindingValue(const ValueBinding& binding, double value) override {
        const double shown = value >= binding.minimum && value <= binding.maximum ? value : binding.minimum;
        sliders[binding.sliderId] = shown;
        return shown;
    }
    void setChecked(int64_t controlId, bool state) override { checked[controlId] = state; }
    void rebuildTransferCurves(int32_t transfer, double gamma) override { transfers.push_back({transfer, gamma}); }

    std::map<int64_t, double> sliders;
    std::map<int64_t, bool> checked;
    std::vector<std::pair<int32_t, double>> transfers;
};

class OperatorTest : public helioscribe::testing::ProgramPlugIns {
protected:
    void SetUp() override {
        ProgramPlugIns::SetUp();
        user = hssdk::Properties();
    }
    void TearDown() override {
        for (const std::string& name : published) hssdk::namingServices->remove(name.c_str());
        madeTonemaps.clear();
        ProgramPlugIns::TearDown();
    }

    // The three shipped operators from the plug-ins folder beside the test.
    void loadOperators() {
        const std::string folder = helioscribe::system::directory(helioscribe::system::moduleFileName());
        registry.loadPlugIns((folder + "/plug-ins/*.dll").c_str(), "1.0", nullptr, nullptr);
    }

    void publish(FakeOperator& spec) {
        const std::string factoryName = hssdk::tonemapFactoryKeyPrefix + spec.className;
        const std::string operatorName = hssdk::tonemapKeyPrefix + spec.className;
        hssdk::namingServices->add(factoryName.c_str(), const_cast<hssdk::TonemapFactoryClass*>(&fakeFactoryClass),
                                   spec.publishObject ? &spec : nullptr);
        hssdk::namingServices->add(operatorName.c_str(), const_cast<hssdk::TonemapClass*>(&fakeTonemapClass), nullptr);
        published.push_back(factoryName);
        published.push_back(operatorName);
    }

    static FakeTonemap& fakeOf(const TonemapOperator& op) { return quendrik_testing::fakeOf(op.tonemap); }

    hssdk::Properties user{nullptr};
    std::vector<std::string> published;
};

} // namespace quendrik_testing
