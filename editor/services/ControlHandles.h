#pragma once
// Plug-in control handles on the host side: a handle is the address of the
// framework window part of the control's object. The tables' entries turn
// it back into the window, or into the framework class an entry needs
// (found by the class token, so a handle of another kind is refused with
// an exception, which the entry's guard turns into its failure answer).

#include "tyx/Window.h"

#include <stdexcept>
#include <string>

namespace helioscribe::services {

inline tyx::Window& windowOf(void* handle) {
    if (!handle) throw std::invalid_argument("control services: null window");
    return *static_cast<tyx::Window*>(handle);
}

template <typename T>
T& controlOf(void* handle, const char* kind) {
    T* control = tyx::DispatchCast::To<T>(&windowOf(handle));
    if (!control) throw std::invalid_argument(std::string("control services: not a ") + kind);
    return *control;
}

// Copies the text as strncpy does: at most size bytes, the rest of the
// buffer zero-filled, no terminator when the text fills the buffer.
void copyText(const char* text, char* buffer, int size);

} // namespace helioscribe::services
