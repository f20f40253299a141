#pragma once
// The base of every command plug-in object (kinds "filter", "create" and
// "tonemap"). Linking a StandardPlugIn into a DLL registers the SDK's one
// CommandClass table under the three kind names; every entry of the table
// takes the object as its first argument and calls that object's virtual
// operation, so one table serves every command object of the DLL.
//
// The table's execute and isEnabled turn the host's document handle into the
// plug-in's hssdk::ImageDoc client (the same client for the same handle;
// null for a null handle) before they call the object. No exception leaves
// an entry.
//
// Objects are static objects of their DLL. All calls come from the host's
// GUI thread, one at a time.

#include "hssdk/CommandClass.h"
#include "hssdk/ImageDoc.h"
#include "hssdk/PlugIn.h"

namespace hssdk {

class StandardPlugIn : public PlugIn {
public:
    // Defined beside the command table, so a DLL with a StandardPlugIn
    // links the unit that registers it.
    StandardPlugIn();
    ~StandardPlugIn() override;

    // The root record of the object's menu tree; null (here): no command.
    // The records stay valid and unchanged until exit.
    virtual PlugInMenuItem* getMenu();
    // Runs the entry of the record the host numbered (the root, a sub-item
    // or a drop-down item); document is null when none is active. Does
    // nothing here.
    virtual void execute(PlugInMenuItem* item, ImageDoc* document);
    // Whether the entry can run on the document now; false here.
    virtual bool isEnabled(PlugInMenuItem* item, ImageDoc* document);
};

// Fills the DLL's CommandClass table and adds it to the class map under
// "tonemap", "filter" and "create" (a name already taken keeps its table);
// the SDK's own static initialiser in every DLL that links a StandardPlugIn
// calls it.
void registerCommandClass();

// The table registered by registerCommandClass.
const CommandClass* getCommandClass();

} // namespace hssdk
