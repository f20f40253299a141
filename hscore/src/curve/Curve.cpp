/*
 * Keeps one table from type words to curve factories for as long as any CurveRegistryUser exists.
 * Each user acquires the table when constructed and releases it when destroyed: the first creates
 * it, the last deletes it, and getRegistry then gives null. The destructor removes no name, so an
 * entry lasts until unregisterFactory or the end of the table.
 */
#include "helioscribe/curve/Curve.h"

namespace helioscribe::curve {

namespace {

// Nifty counter: plain, as only library initialisation and unload (one
// thread) change them.
uint64_t registryUsers = 0;
CurveRegistry* registry = nullptr;

} // namespace

void Curve::save(const char*, const char*, const char*) const {}

void CurveFactory::acquireRegistry() {
    if (registryUsers++ == 0) registry = new CurveRegistry();
}

void CurveFactory::releaseRegistry() {
    if (registryUsers == 0 || --registryUsers > 0) return;
    delete registry;
    registry = nullptr;
}

CurveRegistry* CurveFactory::getRegistry() { return registry; }

bool CurveFactory::registerFactory(CurveRegistry* registry, const std::string& typeName, CurveFactory* factory) {
    // An existing entry is left alone: a second factory for the same name is ignored and the call
    // gives false.
    return registry->emplace(typeName, factory).second;
}

CurveFactory* CurveFactory::findFactory(const CurveRegistry* registry, const std::string& typeName) {
    auto found = registry->find(typeName);
    return found == registry->end() ? nullptr : found->second;
}

void CurveFactory::unregisterFactory(CurveRegistry* registry, const std::string& typeName) {
    registry->erase(typeName);
}

CurveRegistryUser::CurveRegistryUser() { CurveFactory::acquireRegistry(); }

CurveRegistryUser::CurveRegistryUser(const char* typeName, CurveFactory& factory) {
    CurveFactory::acquireRegistry();
    CurveFactory::registerFactory(CurveFactory::getRegistry(), typeName, &factory);
}

CurveRegistryUser::~CurveRegistryUser() { CurveFactory::releaseRegistry(); }

} // namespace helioscribe::curve
