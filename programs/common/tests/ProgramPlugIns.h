#pragma once
// The start of a console program, for tests that are themselves the program
// of a folder holding hsimageio.dll and hscore.dll: the two plug-ins are
// loaded from the folder and the SDK bound to their tables; the tear-down
// unloads them and unbinds the SDK.

#include "helioscribe/plugin/ProgramBootstrap.h"
#include "hssdk/ServiceBinding.h"

#include <gtest/gtest.h>

namespace helioscribe::testing {

class ProgramPlugIns : public ::testing::Test {
protected:
    void SetUp() override {
        plugin::loadProgramPlugIns("hsimageio*", "1.0", registry, nullptr, nullptr);
        plugin::loadProgramPlugIns("hscore*", "1.0", registry, nullptr, nullptr);
    }
    void TearDown() override {
        registry.unloadAll();
        hssdk::bindServices();
        hssdk::namingServices = nullptr;
    }

    plugin::Registry registry;
};

} // namespace helioscribe::testing
