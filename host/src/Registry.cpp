#include "helioscribe/plugin/Registry.h"

#include "helioscribe/plugin/HostNamingServices.h"
#include "helioscribe/system/NamingService.h"
#include "helioscribe/system/Paths.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <vector>

namespace helioscribe::plugin {
namespace {

using system::Module;

// Shared by every registry of the process; the first record is number 1.
int32_t loadSequence = 0;

// Referring to the host's naming table keeps its registering unit in every
// program that loads plug-ins.
[[maybe_unused]] const hssdk::NamingServices* const hostNamingTable = namingServicesTable();

std::string prefixed(const std::string& text) { return plugInErrorPrefix + text; }

// System texts end in a line end; inside a message it would break the
// one-line-per-DLL form of the collected error text.
std::string withoutLineEnd(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    return text;
}

bool isKind(const char* kind, const char* name) { return kind && std::strcmp(kind, name) == 0; }

std::string fileNameOf(const char* path) { return system::fileName(path); }

template <typename Function>
Function exported(const Module& module, const char* name) {
    return reinterpret_cast<Function>(module.symbol(name));
}

} // namespace

PlugInModule::~PlugInModule() {
    if (!initialised.empty()) {
        // An object that was initialised and never exited may have published
        // tables or started work that still points into the DLL: keep its
        // code and its wrapper for the rest of the process.
        HMODULE pinned = nullptr;
        GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_PIN | GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS,
                           reinterpret_cast<LPCWSTR>(module.handle()), &pinned);
        return;
    }
    if (wrapper && moduleHandle) wrapper->unwrap(moduleHandle);
}

const hssdk::PlugInClass* PlugInModule::plugInClass() const {
    return getPlugInClass ? static_cast<const hssdk::PlugInClass*>(getPlugInClass("plug-in")) : nullptr;
}

void PlugInModule::exitObjects() {
    const hssdk::PlugInClass* table = plugInClass();
    for (hssdk::PlugInHandle* node = handles; node && table; node = node->next) {
        if (node->object && initialised.erase(node->object) > 0) table->exit(node->object);
    }
}

Module loadPlugInModule(const char* path, const char* version) {
    if (!path || !version) throw PlugInException(prefixed("invalid arguments"));
    Module module(path);
    if (!module.isLoaded())
        throw PlugInException(prefixed(withoutLineEnd(module.errorText()) + " : " + path));
    auto getClass = exported<hssdk::GetPlugInClassFunction>(module, "getPlugInClass");
    auto getVersion = exported<hssdk::GetPlugInVersionFunction>(module, "getPlugInVersion");
    auto getHandles = exported<hssdk::GetPlugInHandlesFunction>(module, "getPlugInHandles");
    if (!getClass || !getVersion || !getHandles)
        throw PlugInException(prefixed(std::string("missing plugin export functions : ") + path));
    const char* actual = getVersion();
    if (!actual || std::strcmp(actual, version) != 0)
        throw PlugInException(prefixed(std::string("version mismatch : requested = ") + version +
                                       " : plug-in = " + (actual ? actual : "") + " : " + path));
    if (!getClass("plug-in"))
        throw PlugInException(prefixed(std::string("missing plug-in implementation : ") + path));
    return module;
}

bool isValidPlugIn(const char* path, const char* version) {
    try {
        loadPlugInModule(path, version);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

Registry::~Registry() { unloadAll(); }

void Registry::loadPlugIns(const char* pattern, const char* version, ModuleWrapper* wrapper,
                           const char* kind) {
    if (!pattern || !version) throw PlugInException(prefixed("invalid arguments"));

    std::string searched = pattern;
    const std::string extension = system::extension(searched.c_str());
    if (extension.empty()) searched += std::string("/*") + Module::extension();

    std::vector<std::string> files;
    const std::string folder = system::directory(searched.c_str());
    if (system::baseName(folder.c_str()) == "**") {
        const std::string parent = system::directory(folder.c_str());
        std::vector<std::string> folders{parent};
        // Entries whose names begin with '.' ("." and ".." among them) have
        // an empty base name and are left out.
        for (const std::string& entry : system::listFiles((parent + "/*").c_str())) {
            if (system::fileType(entry.c_str()) == 2 && !system::baseName(entry.c_str()).empty())
                folders.push_back(entry);
        }
        const std::string filePattern =
            "/*" + (extension.empty() ? std::string(Module::extension()) : "." + extension);
        for (const std::string& each : folders) {
            for (std::string& file : system::listFiles((each + filePattern).c_str()))
                files.push_back(std::move(file));
        }
    } else {
        files = system::listFiles(searched.c_str());
    }
    if (files.empty())
        throw PlugInException(prefixed("no plug-in with name '" + searched + "' found"));

    std::string errors;
    std::vector<std::shared_ptr<PlugInModule>> loaded;
    for (const std::string& file : files) {
        try {
            Module module = loadPlugInModule(file.c_str(), version);
            auto getClass = exported<hssdk::GetPlugInClassFunction>(module, "getPlugInClass");
            auto getHandles = exported<hssdk::GetPlugInHandlesFunction>(module, "getPlugInHandles");
            auto update = exported<hssdk::UpdateServicesFunction>(module, "updateServices");
            hssdk::PlugInHandle* handles = getHandles();
            if (!handles || !handles->object) continue;

            // The same DLL reached again (twice in the listing, or held from
            // an earlier call) keeps its one record: a second one would wrap
            // and bind its objects twice.
            const void* identity = getClass("plug-in");
            if (records_.count(identity) > 0) continue;
            if (std::any_of(loaded.begin(), loaded.end(),
                            [&](const auto& r) { return r->plugInClass() == identity; }))
                continue;

            std::shared_ptr<PlugInModule> record;
            try {
                record = std::make_shared<PlugInModule>();
            } catch (const std::bad_alloc&) {
                continue;
            }
            record->sequence = ++loadSequence;
            record->module = module;
            record->getPlugInClass = getClass;
            record->updateServices = update;
            record->handles = handles;
            record->moduleHandle = module.handle();
            if (wrapper) {
                if (void* wrapped = wrapper->wrap(module.handle())) {
                    record->moduleHandle = wrapped;
                    record->wrapper = wrapper;
                }
            }
            loaded.push_back(std::move(record));
        } catch (const PlugInException& e) {
            if (!errors.empty()) errors += "\n";
            errors += e.what();
        }
    }

    std::erase_if(loaded, [&](const auto& record) { return !bindHandles(record, "class"); });
    std::erase_if(loaded, [&](const auto& record) { return !bindHandles(record, kind); });

    // A DLL with a failed object leaves the registry, unless another of its
    // objects is initialised: freeing it then would pull the code from under
    // that object, which is exited only by unload or unloadAll.
    for (const auto& record : loaded) {
        if (!record->initialised.empty()) continue;
        for (hssdk::PlugInHandle* node = record->handles; node; node = node->next) {
            if (!node->object) {
                records_.erase(record->plugInClass());
                break;
            }
        }
    }

    if (!errors.empty()) throw PlugInException(errors);
}

bool Registry::bindHandles(const std::shared_ptr<PlugInModule>& record, const char* kind) {
    const hssdk::PlugInClass* table = record->plugInClass();
    if (!table) return false;
    auto entered = records_.try_emplace(table, record).first;
    // Another record holds this DLL; its objects are bound through that one.
    if (entered->second != record) return false;

    bool result = !kind || isKind(kind, "class");
    for (hssdk::PlugInHandle* node = record->handles; node; node = node->next) {
        hssdk::PlugIn* object = node->object;
        if (!object || record->initialised.count(object) > 0) continue;
        const char* objectKind = table->kind(object);
        const bool wanted = kind ? isKind(objectKind, kind) : !isKind(objectKind, "class");
        if (!wanted) continue;

        auto* naming = static_cast<const hssdk::NamingServices*>(
            system::NamingService::instance()->lookup("hssdk::NamingService"));
        // Recorded before init: an insertion failing after a successful init
        // would leave an object that nothing ever exits.
        record->initialised.insert(object);
        record->bound = 1;
        if (naming && table->init(object, naming) != 0) {
            result = true;
        } else {
            record->initialised.erase(object);
            node->object = nullptr;
            result = false;
        }
    }
    return result;
}

void Registry::updateServices() {
    for (const auto& [table, record] : records_) {
        if (record->updateServices) record->updateServices();
    }
}

bool Registry::isLoaded(const char* path) const {
    if (!path) return false;
    const std::string name = fileNameOf(path);
    return std::any_of(records_.begin(), records_.end(), [&](const auto& entry) {
        return fileNameOf(entry.second->module.path()) == name;
    });
}

void* Registry::moduleHandle(const void* plugInClass) const {
    auto it = records_.find(plugInClass);
    return it == records_.end() ? nullptr : it->second->moduleHandle;
}

bool Registry::unload(const char* path) {
    if (!path) return false;
    const std::string name = fileNameOf(path);
    for (auto it = records_.begin(); it != records_.end(); ++it) {
        if (fileNameOf(it->second->module.path()) == name) {
            it->second->exitObjects();
            records_.erase(it);
            return true;
        }
    }
    return false;
}

void Registry::unloadAll() {
    std::vector<std::shared_ptr<PlugInModule>> byLoad;
    for (const auto& [table, record] : records_) byLoad.push_back(record);
    std::sort(byLoad.begin(), byLoad.end(),
              [](const auto& a, const auto& b) { return a->sequence > b->sequence; });
    for (const auto& record : byLoad) {
        if (record->bound) record->exitObjects();
    }
    records_.clear();
    // The last references go here, the DLL loaded last freed first.
    for (auto& record : byLoad) record.reset();
}

} // namespace helioscribe::plugin
