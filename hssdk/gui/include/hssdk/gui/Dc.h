#pragma once
// A device context of the editor as the SDK sees it: one counted reference
// to the host's device-context object (hssdk::GdiObject). The device
// context of an erase-background event is lent for that event only: a
// reference kept beyond it stays valid, but its drawing handle is null.

#include "hssdk/GdiObject.h"

namespace hssdk {

class Dc : public GdiObject {
public:
    Dc() = default;
    // Takes one reference to the host object (null stays null).
    explicit Dc(void* object) : GdiObject(object) {}
    // The HDC, borrowed; null once the host has taken it back.
    void* getHdc() const { return handle ? getHandle() : nullptr; }
};

} // namespace hssdk
