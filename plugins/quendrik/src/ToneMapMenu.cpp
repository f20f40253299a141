/*
 * Builds the tone-mapping menu entry and a drop-down item for each factory whose class and object
 * can both be looked up. The items hold bare pointers into the strings and vectors of this object,
 * so those must stay unchanged while the menu is in use.
 */
#include "helioscribe/quendrik/ToneMapMenu.h"

#include "hssdk/ServiceBinding.h"
#include "hssdk/ServiceNames.h"
#include "hssdk/Tonemap.h"

#include <new>

namespace helioscribe::quendrik {

void ToneMapMenu::build(const std::string& menuText, const std::string& statusText) {
    menuText_ = menuText;
    statusText_ = statusText;
    root = hssdk::PlugInMenuItem{};
    root.commandId = -1;
    root.menuText = menuText_.c_str();
    root.statusText = statusText_.c_str();
    root.bitmapIds = "#115;#116";
    root.shortcut = "ctrl+t";

    hssdk::listServiceSuffixes(hssdk::tonemapFactoryKeyPrefix, classNames);
    std::vector<size_t> offered;  // indices into classNames, one per display name
    for (size_t i = 0; i < classNames.size(); ++i) {
        const std::string name = hssdk::tonemapFactoryKeyPrefix + classNames[i];
        const auto* factoryClass = static_cast<const hssdk::TonemapFactoryClass*>(hssdk::lookupServices(name.c_str()));
        auto* factory = static_cast<hssdk::TonemapFactory*>(hssdk::lookupServiceObject(name.c_str()));
        // A skipped factory leaves a gap, which is why offered maps an item back to its class
        // name.
        if (!factoryClass || !factory) continue;
        const char* displayName = factoryClass->getName(factory);
        displayNames.push_back(displayName ? displayName : "");
        offered.push_back(i);
    }
    // With nothing to offer, the entry stays without a drop-down list.
    if (offered.empty()) return;

    // Filled only now: appending to the name vectors may move their texts.
    try {
        dropDownItems.assign(offered.size(), hssdk::PlugInMenuItem{});
    } catch (const std::bad_alloc&) {
        dropDownItems.clear();
        return;
    }
    for (size_t k = 0; k < offered.size(); ++k) {
        hssdk::PlugInMenuItem& item = dropDownItems[k];
        item.key = const_cast<char*>(classNames[offered[k]].c_str());
        item.commandId = -1;
        item.menuText = displayNames[k].c_str();
        // The items form a linked list inside the vector, so it must not be resized afterwards.
        item.next = k + 1 < offered.size() ? &dropDownItems[k + 1] : nullptr;
    }
    root.dropDownItems = dropDownItems.data();
}

void ToneMapMenu::release() {
    // The pointer is cleared before the items it refers to are freed.
    root.dropDownItems = nullptr;
    dropDownItems.clear();
    dropDownItems.shrink_to_fit();
}

} // namespace helioscribe::quendrik
