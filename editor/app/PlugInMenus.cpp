/*
 * Turns chains of plug-in commands into menu items and accelerators of the frame. The three Build
 * methods share one course: find the pop-up by position, remove its placeholder, look the category
 * up, hand the first command to the tool-button callback, then insert the chain through
 * InsertPlugInItems, which recurses into children and calls AddAccelerator for leaves. Each should
 * run once per menu bar, because a second run can take an inserted item for the placeholder and
 * delete it.
 */
#include "app/PlugInMenus.h"

#include "app/HelioscribeApp.h"
#include "app/ResourceIds.h"

#include "helioscribe/system/Utf.h"
#include "tyx/Window.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

namespace plugin = helioscribe::plugin;
namespace hs = helioscribe::system;

namespace {

// Menu bar positions of the three places.
constexpr int kFileMenu = 0;
constexpr int kImageMenu = 2;
constexpr int kFilterMenu = 3;
constexpr int kToneMappingItem = 2;

void* systemAllocate(size_t bytes) { return std::malloc(bytes); }
// AddAccelerator releases the block with std::free, so a replacement must return null or memory
// that std::free accepts.
AcceleratorAllocator allocateEntries = &systemAllocate;

bool isSeparator(char c) { return c == '\t' || c == ' ' || c == '+'; }

// The pop-up's placeholder (its item 0) removed, when it has one.
void removePlaceholder(HMENU popup) {
    if (GetMenuItemCount(popup) > 0) DeleteMenu(popup, 0, MF_BYPOSITION);
}

} // namespace

AcceleratorAllocator setAcceleratorAllocator(AcceleratorAllocator allocator) {
    AcceleratorAllocator previous = allocateEntries;
    allocateEntries = allocator ? allocator : &systemAllocate;
    return previous;
}

// The accelerator is reset first and may hold flags even when the result is false. Of several
// one-character tokens the last is the key; longer unknown ones are passed over. In "ctrl+t", CTRL
// sets FCONTROL and T becomes key 0x54.
bool parseShortcut(const char* text, ACCEL& accelerator) {
    accelerator = ACCEL{FVIRTKEY | FNOINVERT, 0, 0};
    bool keyFound = false;
    for (const char* p = text ? text : ""; *p;) {
        if (isSeparator(*p)) {
            ++p;
            continue;
        }
        std::string token;
        // The cast keeps toupper defined for bytes above 127; upper-case letters equal their
        // virtual-key codes, which FVIRTKEY calls for.
        for (; *p && !isSeparator(*p); ++p) token += char(std::toupper(static_cast<unsigned char>(*p)));
        if (token == "CTRL") {
            accelerator.fVirt |= FCONTROL;
        } else if (token == "SHIFT") {
            accelerator.fVirt |= FSHIFT;
        } else if (token == "ALT") {
            accelerator.fVirt |= FALT;
        } else if (token.size() == 1) {
            accelerator.key = static_cast<unsigned char>(token[0]);
            keyFound = true;
        }
    }
    return keyFound;
}

int toolButtonBitmap(HINSTANCE instance, const char* bitmapText) {
    if (!bitmapText) return 0;
    std::string text = bitmapText;
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return 0;
    text = text.substr(first, text.find_last_not_of(" \t") - first + 1);
    // In "#115;#116" the first part ends at 4 and start moves to 5; the second ends at 9, the
    // text's size, so start becomes 10 and the loop stops.
    for (size_t start = 0; start <= text.size();) {
        size_t end = text.find(';', start);
        if (end == std::string::npos) end = text.size();
        const std::string part = text.substr(start, end - start);
        start = end + 1;
        if (part.empty() || part[0] != '#') continue;
        const int id = std::atoi(part.c_str() + 1);
        // Resource ids are 16 bits wide; MAKEINTRESOURCEW would cut a larger number, which could
        // then name another bitmap.
        if (id <= 0 || id > 0xFFFF) continue;
        HBITMAP bitmap = static_cast<HBITMAP>(LoadImageW(instance, MAKEINTRESOURCEW(id), IMAGE_BITMAP, 0, 0,
                                                         LR_CREATEDIBSECTION));
        if (!bitmap) continue;
        BITMAP size{};
        GetObjectW(bitmap, sizeof size, &size);
        // Loaded only to be measured, so it is freed before the size test, whatever the outcome.
        DeleteObject(bitmap);
        if (size.bmWidth == 24 && size.bmHeight == 24) return id;
    }
    return 0;
}

PlugInMenus::PlugInMenus(tyx::Window& frame, const plugin::PlugInCommandTree& commands, ToolButtonSink toolButton)
    : frame_(frame), commands_(commands), toolButton_(std::move(toolButton)) {}

HMENU PlugInMenus::Bar() const { return GetMenu(frame_.tyx::Window::GetHandle()); }

void PlugInMenus::AddAccelerator(const plugin::PlugInCommand& command) {
    ACCEL entry{};
    const char* shortcut = command.menuItem ? command.menuItem->shortcut : nullptr;
    if (!parseShortcut(shortcut, entry)) return;
    HACCEL current = frame_.GetAccelerators();
    // With a null buffer the call only counts the entries. A table of 3 needs room for 4, and the
    // new entry goes to index 3.
    const int count = current ? CopyAcceleratorTableW(current, nullptr, 0) : 0;
    auto* entries = static_cast<ACCEL*>(allocateEntries(sizeof(ACCEL) * size_t(count + 1)));
    if (!entries) {
        frame_.MessageBox("mem error accel", "", MB_OK);
        return;
    }
    std::memset(entries, 0, sizeof(ACCEL) * size_t(count + 1));
    if (count > 0) CopyAcceleratorTableW(current, entries, count);
    entry.cmd = WORD(command.id);
    entries[count] = entry;
    // An accelerator table cannot grow in place, so a new one takes over; if it cannot be created,
    // the frame keeps the old one.
    if (HACCEL table = CreateAcceleratorTableW(entries, count + 1)) frame_.SetAccelerators(table);
    std::free(entries);
}

void PlugInMenus::InsertPlugInItems(HMENU menu, plugin::PlugInCommand* first, int position) {
    for (plugin::PlugInCommand* node = first; node; node = node->next, ++position) {
        const std::wstring text = hs::utf8ToWide(node->name);
        MENUITEMINFOW item{};
        item.cbSize = sizeof item;
        item.fMask = MIIM_STATE | MIIM_ID | MIIM_TYPE | MIIM_DATA;
        item.fType = MFT_STRING;
        item.wID = UINT(node->id);
        item.dwTypeData = const_cast<wchar_t*>(text.c_str());
        HMENU popup = nullptr;
        // A node with children gets no accelerator, even if it has a shortcut; its children fill
        // the new pop-up from position 0.
        if (node->children) {
            popup = CreateMenu();
            item.fMask |= MIIM_SUBMENU;
            item.hSubMenu = popup;
        }
        InsertMenuItemW(menu, UINT(position), TRUE, &item);
        if (popup)
            InsertPlugInItems(popup, node->children, 0);
        else
            AddAccelerator(*node);
    }
}

void PlugInMenus::BuildCreateMenu() {
    HMENU file = GetSubMenu(Bar(), kFileMenu);
    HMENU popup = file ? GetSubMenu(file, 0) : nullptr;
    if (!popup) return;
    removePlaceholder(popup);
    plugin::PlugInCommand* first = commands_.findCategory("create");
    if (!first) {
        EnableMenuItem(file, 0, MF_BYPOSITION | MF_GRAYED);
        return;
    }
    if (toolButton_) toolButton_("create", first);
    if (!first->next) {
        // DeleteMenu destroys the emptied pop-up along with its item; the lone command then takes
        // position 0 and the separator position 1, ahead of the remaining File items.
        DeleteMenu(file, 0, MF_BYPOSITION);
        InsertPlugInItems(file, first, 0);
        InsertMenuW(file, 1, MF_BYPOSITION | MF_SEPARATOR, 0, nullptr);
    } else {
        InsertPlugInItems(popup, first, 0);
    }
}

void PlugInMenus::BuildToneMapMenu() {
    HMENU image = GetSubMenu(Bar(), kImageMenu);
    HMENU popup = image ? GetSubMenu(image, kToneMappingItem) : nullptr;
    if (!popup) return;
    removePlaceholder(popup);
    plugin::PlugInCommand* first = commands_.findCategory("tonemap");
    if (!first) {
        EnableMenuItem(image, kToneMappingItem, MF_BYPOSITION | MF_GRAYED);
        return;
    }
    if (toolButton_) toolButton_("tonemap", first);
    if (!first->next) {
        // The one tone mapper is the Image menu's item itself.
        tyx::Module* module = currentModule();
        first->name = module ? module->LoadString(IDS_TONE_MAPPING_ITEM).CStr() : first->name;
        // Deleting first frees the position, so the command lands where the pop-up stood and the
        // items after it keep their places.
        DeleteMenu(image, kToneMappingItem, MF_BYPOSITION);
        InsertPlugInItems(image, first, kToneMappingItem);
    } else {
        InsertPlugInItems(popup, first, 0);
    }
}

void PlugInMenus::BuildFilterMenu() {
    HMENU bar = Bar();
    HMENU filter = GetSubMenu(bar, kFilterMenu);
    if (!filter) return;
    removePlaceholder(filter);
    plugin::PlugInCommand* first = commands_.findCategory("filter");
    if (!first) {
        // RemoveMenu only detaches the pop-up, so it has to be destroyed separately; DrawMenuBar
        // then makes the changed bar show.
        RemoveMenu(bar, kFilterMenu, MF_BYPOSITION);
        DestroyMenu(filter);
        DrawMenuBar(frame_.tyx::Window::GetHandle());
        return;
    }
    if (toolButton_) toolButton_("filter", first);
    InsertPlugInItems(filter, first, 0);
}
