#pragma once
// Shared by the host tests: copies of the test plug-in DLLs in temporary
// folders, and the "test::Log" table through which those DLLs report their
// init, exit and update calls.

#include "helioscribe/testing/TempFolder.h"

#include <string>
#include <vector>

namespace hosttest {

// The events reported since the last clear, in order ("good.class:init").
std::vector<std::string>& events();

// Registers "test::Log" in the host's naming service for its lifetime.
class EventLog {
public:
    EventLog();
    ~EventLog();
    EventLog(const EventLog&) = delete;
    EventLog& operator=(const EventLog&) = delete;
};

// Copies the built fixture "plugin_<name>.dll" into the folder (below the
// sub-folder when given, which is created) and returns the copy's path.
std::string install(const helioscribe::testing::TempFolder& folder, const std::string& name,
                    const std::string& subFolder = "");

// The path with every '\' turned into '/'.
std::string forwardSlashes(std::string path);

// Whether the process has the DLL at that path loaded.
bool isModuleLoaded(const std::string& path);

} // namespace hosttest
