/*
 * Turns the menu records of initialised command plug-ins into numbered nodes that can be found by
 * id or by category. build() picks the objects, addCommands() appends each object's top-level
 * records to its category's chain, and addChildren() recurses into the nested ones. Both get their
 * nodes from makeCommand(), which stores them in commands_, the sole owner; the links between
 * nodes and the entries of categories_ are plain pointers into it.
 */
#include "helioscribe/plugin/PlugInCommandTree.h"

#include <cstring>

namespace helioscribe::plugin {
namespace {

// If the first build makes three nodes, they take ids 24600 to 24602 and the next build starts at
// 24603, so an id kept from before a rebuild finds nothing instead of another command.
int64_t nextCommandId = 24600;

bool isCommandKind(const char* kind) {
    return kind && (std::strcmp(kind, "filter") == 0 || std::strcmp(kind, "create") == 0 ||
                    std::strcmp(kind, "tonemap") == 0);
}

} // namespace

void PlugInCommandTree::build(const Registry& registry) {
    // Every node pointer handed out earlier dangles once these two maps are cleared.
    categories_.clear();
    commands_.clear();
    for (const auto& [identity, record] : registry.records()) {
        const hssdk::PlugInClass* plugInClass = record->plugInClass();
        if (!plugInClass) continue;
        void* moduleHandle = registry.moduleHandle(plugInClass);
        for (hssdk::PlugInHandle* node = record->handles; node; node = node->next) {
            // Only initialised objects have menus: a cleared object failed its
            // init, and one never bound (its DLL's "class" object failed)
            // must not be called at all.
            if (!node->object || record->initialised.count(node->object) == 0) continue;
            const char* kind = plugInClass->kind(node->object);
            if (!isCommandKind(kind)) continue;
            PlugInCommand* first = findCategory(kind);
            auto* table = static_cast<const hssdk::CommandClass*>(record->getPlugInClass(kind));
            if (!table) continue;
            addCommands(kind, first, table, node->object, moduleHandle);
        }
    }
}

// commands_ holds the nodes of every depth, so no walk through the links is needed.
PlugInCommand* PlugInCommandTree::findCommand(int64_t id) const {
    auto it = commands_.find(id);
    return it == commands_.end() ? nullptr : it->second.get();
}

PlugInCommand* PlugInCommandTree::findCategory(const char* category) const {
    if (!category) return nullptr;
    auto it = categories_.find(category);
    return it == categories_.end() ? nullptr : it->second;
}

PlugInCommand* PlugInCommandTree::makeCommand(hssdk::PlugInMenuItem* item,
                                              const hssdk::CommandClass* table,
                                              hssdk::PlugIn* object, void* moduleHandle) {
    auto command = std::make_shared<PlugInCommand>();
    command->id = nextCommandId++;
    command->commandClass = table;
    command->object = object;
    command->moduleHandle = moduleHandle;
    command->menuItem = item;
    if (item->menuText) command->name = item->menuText;
    if (item->statusText) command->text = item->statusText;
    commands_[command->id] = command;
    return command.get();
}

void PlugInCommandTree::addCommands(const char* category, PlugInCommand* first,
                                    const hssdk::CommandClass* table, hssdk::PlugIn* object,
                                    void* moduleHandle) {
    // Finding the end of the chain lets a second object's records C and D follow A and B, while
    // the category still starts at A.
    PlugInCommand* last = first;
    while (last && last->next) last = last->next;
    for (hssdk::PlugInMenuItem* item = table->menu(object); item; item = item->next) {
        PlugInCommand* command = makeCommand(item, table, object, moduleHandle);
        if (last) {
            last->next = command;
        } else {
            // A null first makes this node the category's head, replacing an existing one, so
            // build() passes what findCategory() returned.
            categories_[category] = command;
        }
        last = command;
        // A node is numbered before its children, and they before its next sibling: a record 24600
        // with one sub-item 24601 is followed by 24602.
        if (item->dropDownItems)
            command->moreChildren = addChildren(item->dropDownItems, table, object, moduleHandle);
        if (item->subItems)
            command->children = addChildren(item->subItems, table, object, moduleHandle);
    }
}

PlugInCommand* PlugInCommandTree::addChildren(hssdk::PlugInMenuItem* item,
                                              const hssdk::CommandClass* table,
                                              hssdk::PlugIn* object, void* moduleHandle) {
    PlugInCommand* first = nullptr;
    PlugInCommand* last = nullptr;
    for (; item; item = item->next) {
        PlugInCommand* command = makeCommand(item, table, object, moduleHandle);
        if (last) {
            last->next = command;
        } else {
            first = command;
        }
        last = command;
        if (item->dropDownItems)
            command->moreChildren = addChildren(item->dropDownItems, table, object, moduleHandle);
        if (item->subItems)
            command->children = addChildren(item->subItems, table, object, moduleHandle);
    }
    return first;
}

} // namespace helioscribe::plugin
