// The CommandClass table of a command plug-in DLL. This unit is linked into
// a DLL only when it has a StandardPlugIn, so only command plug-ins register
// the table under the three kind names.
#include "hssdk/StandardPlugIn.h"

#include "hssdk/App.h"

#include <exception>
#include <string>

namespace hssdk {
namespace {

CommandClass commandClass = {};

ImageDoc* documentOf(void* handle) { return handle ? imageDocumentOf(handle) : nullptr; }

PlugInMenuItem* menuEntry(PlugIn* object) {
    try {
        return static_cast<StandardPlugIn*>(object)->getMenu();
    } catch (...) {
        return nullptr;
    }
}

// A command that failed says so in the editor's output.
void reportFailure(const char* what) {
    try {
        App::print(std::string("command error : ") + what + "\n");
    } catch (...) {
    }
}

void executeEntry(PlugIn* object, PlugInMenuItem* item, void* document) {
    try {
        static_cast<StandardPlugIn*>(object)->execute(item, documentOf(document));
    } catch (const std::exception& error) {
        reportFailure(error.what());
    } catch (...) {
        reportFailure("unknown exception");
    }
}

int32_t isEnabledEntry(PlugIn* object, PlugInMenuItem* item, void* document) {
    try {
        return static_cast<StandardPlugIn*>(object)->isEnabled(item, documentOf(document)) ? 1 : 0;
    } catch (...) {
        return 0;
    }
}

// Holds the class map from the DLL's static initialisation to its static
// destruction.
struct CommandUnit {
    CommandUnit() {
        acquirePlugInClassMap();
        registerCommandClass();
    }
    ~CommandUnit() { releasePlugInClassMap(); }
} commandUnit;

} // namespace

StandardPlugIn::StandardPlugIn() = default;
StandardPlugIn::~StandardPlugIn() = default;

PlugInMenuItem* StandardPlugIn::getMenu() { return nullptr; }

void StandardPlugIn::execute(PlugInMenuItem*, ImageDoc*) {}

bool StandardPlugIn::isEnabled(PlugInMenuItem*, ImageDoc*) { return false; }

void registerCommandClass() {
    commandClass.menu = menuEntry;
    commandClass.execute = executeEntry;
    commandClass.isEnabled = isEnabledEntry;
    for (const char* kind : {"tonemap", "filter", "create"}) getPlugInClassMap()->add(kind, &commandClass);
}

const CommandClass* getCommandClass() { return &commandClass; }

} // namespace hssdk
