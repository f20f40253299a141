#pragma once
// The numbered menu commands of the command plug-ins ("filter", "create",
// "tonemap"). build() turns every initialised command object's tree of
// PlugInMenuItem records into PlugInCommand nodes, each with a command id of
// its own, and keeps per id what running the command needs later.
//
// Ids come from one process-wide counter starting at 24600 that is never
// reset: a rebuilt tree numbers on from where the last build stopped.
//
// Ownership: the tree owns its nodes; the nodes point into menu records and
// objects of the plug-ins, so rebuild or destroy the tree before its registry
// unloads the DLLs. Built and used on the GUI thread only.

#include "helioscribe/plugin/Registry.h"
#include "hssdk/CommandClass.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>

namespace helioscribe::plugin {

struct PlugInCommand {
    int64_t id = -1;
    const hssdk::CommandClass* commandClass = nullptr;
    hssdk::PlugIn* object = nullptr;
    void* moduleHandle = nullptr;       // Registry::moduleHandle of the DLL
    hssdk::PlugInMenuItem* menuItem = nullptr; // the plug-in's record
    std::string name;                   // copy of the menu text
    std::string text;                   // copy of the status text
    PlugInCommand* next = nullptr;      // next node of the same chain
    PlugInCommand* moreChildren = nullptr; // from the record's dropDownItems
    PlugInCommand* children = nullptr;  // from the record's subItems
};

class PlugInCommandTree {
public:
    PlugInCommandTree() = default;
    PlugInCommandTree(const PlugInCommandTree&) = delete;
    PlugInCommandTree& operator=(const PlugInCommandTree&) = delete;

    // Replaces the whole tree with the commands of the registry's
    // initialised command objects, in the registry's order.
    void build(const Registry& registry);
    // The node with that id at any depth, or null.
    PlugInCommand* findCommand(int64_t id) const;
    // The first top-level node of the category, or null.
    PlugInCommand* findCategory(const char* category) const;

    // Numbers the object's top-level records and links them behind the
    // category's chain (first: its first node, or null).
    void addCommands(const char* category, PlugInCommand* first, const hssdk::CommandClass* table,
                     hssdk::PlugIn* object, void* moduleHandle);
    // Numbers one chain of child records; the first node made, or null.
    PlugInCommand* addChildren(hssdk::PlugInMenuItem* item, const hssdk::CommandClass* table,
                               hssdk::PlugIn* object, void* moduleHandle);

private:
    PlugInCommand* makeCommand(hssdk::PlugInMenuItem* item, const hssdk::CommandClass* table,
                               hssdk::PlugIn* object, void* moduleHandle);

    std::map<int64_t, std::shared_ptr<PlugInCommand>> commands_;
    std::map<std::string, PlugInCommand*> categories_;
};

} // namespace helioscribe::plugin
