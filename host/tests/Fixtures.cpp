/*
 * Copies test plug-in DLLs into temporary folders and collects the events they report in one
 * process-wide list. Constructing an EventLog empties that list and publishes a table whose append
 * function adds to it; destroying the EventLog withdraws the table but leaves the events readable.
 */
#include "Fixtures.h"

#include "helioscribe/system/NamingService.h"
#include "helioscribe/system/Utf.h"

#include <windows.h>

#include <stdexcept>

namespace hosttest {
namespace {

struct FixtureLog {
    void (*append)(const char* event);
};

FixtureLog logTable = {[](const char* event) { events().emplace_back(event); }};

} // namespace

std::vector<std::string>& events() {
    static std::vector<std::string> list;
    return list;
}

EventLog::EventLog() {
    events().clear();
    helioscribe::system::NamingService::instance()->add("test::Log", &logTable);
}

EventLog::~EventLog() { helioscribe::system::NamingService::instance()->remove("test::Log"); }

std::string install(const helioscribe::testing::TempFolder& folder, const std::string& name,
                    const std::string& subFolder) {
    using helioscribe::system::utf8ToWide;
    const std::string file = "plugin_" + name + ".dll";
    std::string target = folder.path();
    if (!subFolder.empty()) {
        // CreateDirectoryW creates only the last folder of a path, so parents come first: for
        // "sub\deeper" the first pass stops at index 3 and creates "sub", the second finds no
        // further separator and creates the whole path.
        for (size_t at = 0; at != std::string::npos;) {
            at = subFolder.find('\\', at + 1);
            CreateDirectoryW(utf8ToWide(folder.file(subFolder.substr(0, at))).c_str(), nullptr);
        }
        target = folder.file(subFolder);
    }
    target += "\\" + file;
    const std::string source = helioscribe::testing::executableDirectory() + "\\host-fixtures\\" + file;
    if (!CopyFileW(utf8ToWide(source).c_str(), utf8ToWide(target).c_str(), FALSE))
        throw std::runtime_error("cannot copy " + source);
    return target;
}

std::string forwardSlashes(std::string path) {
    for (char& c : path)
        if (c == '\\') c = '/';
    return path;
}

bool isModuleLoaded(const std::string& path) {
    // GetModuleHandleW adds no reference, so asking does not keep the DLL loaded.
    return GetModuleHandleW(helioscribe::system::utf8ToWide(path).c_str()) != nullptr;
}

} // namespace hosttest
