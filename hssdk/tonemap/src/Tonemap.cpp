/*
 * Joins the C++ operator classes to the plain function tables a dialog calls through. The two
 * static registrations put the tables into the DLL's class map; publish finds them there by name
 * and adds them to the naming services together with the plug-in's factory, and withdraw removes
 * the same two names. An operator made by the factory is prepared with its sources, queues a stage
 * through process, has its regions mapped by processRegion, and ends in tonemapDestroy.
 */
#include "hssdk/Tonemap.h"

#include "hssdk/App.h"

#include <string>

namespace hssdk {

// The descriptor's label points into this object's own labelText, so a filled object must stay
// where it is: a copy's descriptor would still point at the first one's text. The name and range
// pointers are kept as given and must outlive the descriptor.
void OwnedTonemapParameter::set(const char* name, uint32_t labelId, const char* range, double value,
                                TonemapParameter* next) {
    try {
        labelText = App::loadString(labelId);
    } catch (...) {
        labelText.clear();
    }
    // Built after labelText has its final content, since assigning the string can move the buffer
    // that c_str() points to.
    descriptor = TonemapParameter{tonemapParameterDouble, name, labelText.c_str(), range, value, next};
}

bool Tonemap::addStage(ActionPipeline& pipeline, std::vector<ImageBuffer>& buffers, bool inPlace, void* context,
                       const char* stageName, RegionFunction function) {
    // An in-place run passes a single buffer, so the flag asks the runner for a scratch region as
    // the output.
    pipeline.processImages(buffers, function, context, stageName,
                           inPlace ? uint32_t(helioscribe::image::regionScratchOutput) : 0u, nullptr, nullptr,
                           nullptr, nullptr);
    return true;
}

bool Tonemap::process(ActionPipeline& pipeline, int32_t index, const ImageBuffer& source,
                      const ImageBuffer* destination, void* context, const char* stageName,
                      RegionFunction function) {
    std::vector<ImageBuffer> buffers{source};
    if (destination) buffers.push_back(*destination);
    return addStage(pipeline, buffers, destination == nullptr, context, stageName, function);
}

namespace {

std::string factoryKey(const char* className) { return std::string(tonemapFactoryKeyPrefix) + className; }
std::string operatorKey(const char* className) { return std::string(tonemapKeyPrefix) + className; }

Tonemap* factoryCreate(TonemapFactory* factory) {
    try {
        return factory->create();
    } catch (...) {
        return nullptr;
    }
}

const char* factoryGetName(TonemapFactory* factory) { return factory->getName(); }

int32_t tonemapPrepare(Tonemap* tonemap, void* const* buffers, int64_t count) {
    try {
        std::vector<ImageBuffer> sources;
        // A negative count becomes a huge size here, so reserve throws and the answer is 0; a
        // count of 0 calls prepare with an empty list.
        sources.reserve(size_t(count));
        for (int64_t i = 0; i < count; ++i) sources.emplace_back(buffers[i]);
        return tonemap->prepare(sources) ? 1 : 0;
    } catch (...) {
        return 0;
    }
}

void tonemapDestroy(Tonemap* tonemap) { delete tonemap; }

int32_t tonemapProcess(Tonemap* tonemap, void* pipeline, int32_t index, void* source, void* destination,
                       void* context, const char* stageName, RegionFunction function) {
    try {
        ActionPipeline pipelineClient(pipeline);
        ImageBuffer sourceClient(source);
        ImageBuffer destinationClient(destination);
        // The raw handle decides: a null destination reaches the operator as a null pointer, which
        // process takes as an in-place run.
        return tonemap->process(pipelineClient, index, sourceClient, destination ? &destinationClient : nullptr,
                                context, stageName, function)
                   ? 1
                   : 0;
    } catch (...) {
        return 0;
    }
}

TonemapParameterSet* tonemapGetParameters(Tonemap* tonemap) { return tonemap->getParameters(); }

void tonemapParameterChanged(Tonemap* tonemap, TonemapParameter* parameter) {
    try {
        tonemap->parameterChanged(parameter);
    } catch (...) {
    }
}

// An exception must not unwind into the worker that made the call; the answer is 0 whether or not
// the region threw.
int32_t tonemapProcessRegion(Tonemap* tonemap, RegionJob* job) {
    try {
        tonemap->processRegion(job);
    } catch (...) {
    }
    return 0;
}

// The tables are defined further down but hold only function addresses, so they are filled before
// any constructor runs and can be registered here.
ClassRegistration factoryClassRegistration("hssdk::TonemapFactory",
                                           const_cast<TonemapFactoryClass*>(&tonemapFactoryClass));
ClassRegistration operatorClassRegistration("hssdk::Tonemap", const_cast<TonemapClass*>(&tonemapClass));

} // namespace

const TonemapFactoryClass tonemapFactoryClass{factoryCreate, factoryGetName};
const TonemapClass tonemapClass{tonemapPrepare,        tonemapDestroy,          tonemapProcess,
                                tonemapGetParameters,  tonemapParameterChanged, tonemapProcessRegion};

// Without a class map or an entry in it the table is null, and the names are added all the same.
int32_t TonemapPlugIn::publish() {
    PlugInClassMap* map = getPlugInClassMap();
    void* factoryTable = map ? map->find("hssdk::TonemapFactory") : nullptr;
    void* operatorTable = map ? map->find("hssdk::Tonemap") : nullptr;
    TonemapFactory* factory = getFactory();
    const char* className = getClassName();
    namingServices->add(factoryKey(className).c_str(), factoryTable, factory);
    namingServices->add(operatorKey(className).c_str(), operatorTable, nullptr);
    return 1;
}

int32_t TonemapPlugIn::withdraw() {
    const char* className = getClassName();
    namingServices->remove(factoryKey(className).c_str());
    namingServices->remove(operatorKey(className).c_str());
    return 1;
}

} // namespace hssdk
