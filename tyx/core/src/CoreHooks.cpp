/*
 * Holds the process-wide hooks and factory makers in function-local statics, built on first use,
 * so static initialisers elsewhere can register early.
 */
#include "tyx/CoreHooks.h"

namespace tyx {

namespace {

std::vector<TyxFactoryMaker>& makers() {
    static std::vector<TyxFactoryMaker> list;
    return list;
}

} // namespace

CoreHooks& coreHooks() {
    static CoreHooks hooks;
    return hooks;
}

void addTyxFactoryMaker(TyxFactoryMaker maker) {
    if (maker)
        makers().push_back(maker);
}

const std::vector<TyxFactoryMaker>& tyxFactoryMakers() { return makers(); }

} // namespace tyx
