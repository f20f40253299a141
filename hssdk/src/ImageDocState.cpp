/*
 * Manages a counted reference to a document state held behind a service table. Constructors add a
 * reference, assignment swaps one handle for another through assignCountedHandle, and the
 * destructor releases it, so copies share one state.
 */
#include "hssdk/ImageDocState.h"

#include "hssdk/Exceptions.h"

#include <new>

#include "CountedClient.h"

namespace hssdk {

const ImageDocStateServices* imageDocStateServices = nullptr;

namespace {

const ImageDocStateServices& states() { return requireService(imageDocStateServices, "hssdk::ImageDocState"); }

} // namespace

ImageDocState::ImageDocState() {
    void* created = states().create();
    // Tested before addRef, so a failed create is reported as bad_alloc.
    if (!created) throw std::bad_alloc();
    handle = states().addRef(created);
}

ImageDocState::ImageDocState(void* stateHandle) {
    if (stateHandle) handle = states().addRef(stateHandle);
}

ImageDocState::ImageDocState(const ImageDocState& other) : ImageDocState(other.handle) {}

ImageDocState& ImageDocState::operator=(const ImageDocState& other) {
    if (this == &other) return *this;
    assignCountedHandle(states(), handle, other.handle);
    return *this;
}

ImageDocState::~ImageDocState() {
    if (imageDocStateServices) imageDocStateServices->release(handle);
}

} // namespace hssdk
