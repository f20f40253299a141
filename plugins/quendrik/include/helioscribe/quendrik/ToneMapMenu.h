#pragma once
// The tone-mapping command's menu records: the root entry ("ctrl+t", tool-bar
// bitmaps "#115;#116") and one drop-down item per tone-mapping operator whose
// factory object is published, keyed by its class name and showing the
// factory's display name. The plug-in object holds one ToneMapMenu, builds it
// in its init and releases it in its exit.
//
// The records point into classNames, displayNames and the two texts; those
// are complete before the first record is filled and never change
// afterwards, so the pointers stay valid until release or destruction.
//
// Threads: the GUI thread; hssdk::namingServices must be set.

#include "hssdk/CommandClass.h"

#include <string>
#include <vector>

namespace helioscribe::quendrik {

class ToneMapMenu {
public:
    ToneMapMenu() = default;
    ToneMapMenu(const ToneMapMenu&) = delete;
    ToneMapMenu& operator=(const ToneMapMenu&) = delete;

    // Fills the root with the two texts, finds the operators and links
    // their drop-down items in the naming service's order. Call once.
    void build(const std::string& menuText, const std::string& statusText);
    // Frees the drop-down items; the root no longer points to them.
    void release();

    hssdk::PlugInMenuItem* getMenu() { return &root; }

    // Class names found under the factory prefix, with or without object.
    std::vector<std::string> classNames;
    // Display names of the factories that have an object, in the same order.
    std::vector<std::string> displayNames;
    hssdk::PlugInMenuItem root{};
    std::vector<hssdk::PlugInMenuItem> dropDownItems;

private:
    std::string menuText_;
    std::string statusText_;
};

} // namespace helioscribe::quendrik
