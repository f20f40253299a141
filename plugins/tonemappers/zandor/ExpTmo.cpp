// zandor: the exposure operator, out = 2^exposure x (in + offset) on the
// colour channels. Unlike the other operators its factory is made at init,
// with its name from the string table, and deleted at exit.

#include "hssdk/App.h"
#include "hssdk/ImageUtil.h"
#include "hssdk/Tonemap.h"

#include <memory>
#include <string>

namespace {

// Scales and shifts the samples of each region a job hands over, reading both parameters from
// their descriptors at that moment, so prepare() has nothing to compute. The plug-in object makes
// one factory, publishes it and hands it out; the factory creates the operators. The ids select
// texts: two are passed on as parameter labels, the third is loaded as the factory's name.
enum StringId : uint32_t {
    labelExposure = 32902,
    labelOffset = 32903,
    nameExposure = 32904,
};

class ExpTmo : public hssdk::Tonemap {
public:
    // Exposure heads the list and links to offset. The links point into this object, so it must
    // stay at its address while the list is in use.
    ExpTmo() {
        offset_.set("offset", labelOffset, "-1.0|1.0", 0.0, nullptr);
        exposure_.set("exposure", labelExposure, "-16.0|16.0", -2.64, &offset_.descriptor);
        parameters_ = {&exposure_.descriptor, "exposure"};
    }

    bool prepare(const std::vector<hssdk::ImageBuffer>&) override { return true; }
    hssdk::TonemapParameterSet* getParameters() override { return &parameters_; }

    void processRegion(hssdk::RegionJob* job) override {
        // Region 0 is read and region 1 written, each with its own row skip.
        const helioscribe::image::LockedRegion* source = job->regions[0];
        const helioscribe::image::LockedRegion* destination = job->regions[1];
        hssdk::ImageUtil::applyExposure(static_cast<const float*>(source->data), source->rowSkip,
                                        static_cast<float*>(destination->data), destination->rowSkip,
                                        source->width, source->height, source->descriptor->channels,
                                        float(exposure_.descriptor.value), float(offset_.descriptor.value));
    }

private:
    hssdk::TonemapParameterSet parameters_{};
    hssdk::OwnedTonemapParameter exposure_;
    hssdk::OwnedTonemapParameter offset_;
};

class ExpTmoFactory : public hssdk::TonemapFactory {
public:
    ExpTmoFactory() {
        try {
            name_ = hssdk::App::loadString(nameExposure);
        } catch (...) {
            // A name that cannot be loaded becomes empty, and init() still goes on to publish the
            // operator.
            name_.clear();
        }
    }
    hssdk::Tonemap* create() override { return new ExpTmo; }
    const char* getName() override { return name_.c_str(); }

private:
    std::string name_;
};

// Null before init() and after exit(), and getFactory() then returns null.
std::unique_ptr<ExpTmoFactory> factory;

class ExpTmoPlugIn : public hssdk::TonemapPlugIn {
public:
    int32_t init() override {
        // Made before publish(), so that getFactory() has an object to give.
        factory = std::make_unique<ExpTmoFactory>();
        return publish();
    }
    // The names go before the factory they point at.
    int32_t exit() override {
        withdraw();
        factory.reset();
        return 1;
    }
    const char* description() override { return "Exposure Tone Mapper"; }
    const char* getClassName() override { return "hssdk::ExpTmo"; }
    hssdk::TonemapFactory* getFactory() override { return factory.get(); }
};

ExpTmoPlugIn plugIn;

} // namespace
