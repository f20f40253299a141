#pragma once
// What makes a plug-in a tone-mapping operator: the abstract operator,
// factory and plug-in classes, the two function tables through which the
// tone-mapping dialog drives an operator, and the parameter descriptors the
// dialog reads and writes in place.
//
// An operator plug-in publishes two names at its init:
//   "com::helioscribe::tonemap::factory::" + class name -> TonemapFactoryClass,
//       object = the plug-in's factory;
//   "com::helioscribe::tonemap::" + class name -> TonemapClass, no object.
// Both tables are also in the DLL's class map under "hssdk::TonemapFactory"
// and "hssdk::Tonemap".
//
// Threads: everything but processRegion runs on the caller's thread;
// processRegion runs on pipeline workers, concurrently for different
// regions, and only reads the operator's parameters and prepared data.

#include "hssdk/ActionQueue.h"
#include "hssdk/ImageBuffer.h"
#include "hssdk/PlugIn.h"

#include "helioscribe/image/RegionRunner.h"

#include <cstdint>
#include <string>
#include <vector>

namespace hssdk {

// The region records the SDK passes on by address, completed with the
// image operations' layouts.
struct RegionJob : helioscribe::image::RegionJob {};
struct RegionReduction : helioscribe::image::RegionReduction {};
using RegionReductionSummary = helioscribe::image::RegionReductionSummary;

inline constexpr const char* tonemapKeyPrefix = "com::helioscribe::tonemap::";
inline constexpr const char* tonemapFactoryKeyPrefix = "com::helioscribe::tonemap::factory::";

enum TonemapParameterType : int32_t {
    tonemapParameterInteger = 0,
    tonemapParameterDouble = 4,
};

// One parameter descriptor. A separately built dialog reads and writes it in
// place, so the field order and widths are fixed.
struct TonemapParameter {
    int32_t type;           // TonemapParameterType
    const char* name;       // key word, e.g. "contrast"
    const char* label;      // shown beside the control; owned by the operator
    const char* range;      // "min|max"
    double value;           // current value, the default until written
    TonemapParameter* next; // null after the last
};
static_assert(sizeof(TonemapParameter) == 48);

struct TonemapParameterSet {
    TonemapParameter* first;
    const char* group;  // settings group word: "tonemap." + group + "." + name
};

// A descriptor together with the label text it points into.
struct OwnedTonemapParameter {
    // Loads the label from this DLL's string table (empty when missing).
    void set(const char* name, uint32_t labelId, const char* range, double value, TonemapParameter* next);
    std::string labelText;
    TonemapParameter descriptor{};
};

class Tonemap {
public:
    virtual ~Tonemap() = default;
    // sources in the caller's order; later process calls name one by index.
    virtual bool prepare(const std::vector<ImageBuffer>& sources) = 0;
    // Adds one stage over [source, destination] to the pipeline; without a
    // destination the run is in place and slot 1 is the runner's scratch
    // region. The default ignores index and answers true.
    virtual bool process(ActionPipeline& pipeline, int32_t index, const ImageBuffer& source,
                         const ImageBuffer* destination, void* context, const char* stageName,
                         RegionFunction function);
    virtual TonemapParameterSet* getParameters() = 0;
    virtual void parameterChanged(TonemapParameter* parameter) {}
    // Maps region 0 of the job into region 1 (which may be the same pixels).
    virtual void processRegion(RegionJob* job) = 0;

protected:
    // process's default: one region stage over the source and destination.
    static bool addStage(ActionPipeline& pipeline, std::vector<ImageBuffer>& buffers, bool inPlace, void* context,
                         const char* stageName, RegionFunction function);
};

class TonemapFactory {
public:
    virtual ~TonemapFactory() = default;
    // A new operator on the heap; the caller frees it through TonemapClass.
    virtual Tonemap* create() = 0;
    virtual const char* getName() = 0;
};

class TonemapPlugIn : public ClassPlugIn {
public:
    int32_t init() override { return publish(); }
    int32_t exit() override { return withdraw(); }
    const char* kind() override { return "tonemap"; }
    virtual const char* getClassName() = 0;
    virtual TonemapFactory* getFactory() = 0;

    // Adds both names (an existing name stays as it is); true.
    int32_t publish();
    // Removes both names; true.
    int32_t withdraw();
};

// The tables, in slot order. Every entry takes the object first and lets no
// exception out.
struct TonemapFactoryClass {
    Tonemap* (*create)(TonemapFactory* factory);
    const char* (*getName)(TonemapFactory* factory);
};

struct TonemapClass {
    int32_t (*prepare)(Tonemap* tonemap, void* const* buffers, int64_t count);
    void (*destroy)(Tonemap* tonemap);
    int32_t (*process)(Tonemap* tonemap, void* pipeline, int32_t index, void* source, void* destination,
                       void* context, const char* stageName, RegionFunction function);
    TonemapParameterSet* (*getParameters)(Tonemap* tonemap);
    void (*parameterChanged)(Tonemap* tonemap, TonemapParameter* parameter);
    int32_t (*processRegion)(Tonemap* tonemap, RegionJob* job);
};

extern const TonemapFactoryClass tonemapFactoryClass;
extern const TonemapClass tonemapClass;

// Float samples of one row of a locked region.
inline float* regionRow(const helioscribe::image::LockedRegion* region, int32_t row) {
    const auto* d = region->descriptor;
    return reinterpret_cast<float*>(static_cast<char*>(region->data) +
                                    int64_t(row) * (int64_t(d->bytesPerPixel) * region->width + region->rowSkip));
}

} // namespace hssdk
