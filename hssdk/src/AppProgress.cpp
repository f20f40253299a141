/*
 * Gives plug-ins a progress object that lives in the host, reached through a bound function table
 * and one counted handle. Each client holds its own reference, taken when it is made and released
 * when it goes, so copies show and move the same progress.
 */
#include "hssdk/AppProgress.h"

#include "hssdk/Exceptions.h"

#include "CountedClient.h"

namespace hssdk {

const AppProgressServices* appProgressServices = nullptr;

namespace {

const AppProgressServices& table() { return requireService(appProgressServices, "hssdk::AppProgress"); }

} // namespace

AppProgress::AppProgress(bool cancelable) {
    const AppProgressServices& services = table();
    handle = services.addRef(services.create(cancelable ? 1 : 0));
}

AppProgress::AppProgress(void* existing) {
    if (existing) handle = table().addRef(existing);
}

// Both bases start afresh; what is taken over from other is its handle, with a reference added for
// this client.
AppProgress::AppProgress(const AppProgress& other) : Object(), Progress() {
    if (other.handle) handle = table().addRef(other.handle);
}

AppProgress& AppProgress::operator=(const AppProgress& other) {
    if (this == &other) return *this;
    assignCountedHandle(table(), handle, other.handle);
    return *this;
}

AppProgress::~AppProgress() {
    // Does not use table(), which may throw when unbound; a destructor must not let that out.
    if (handle && appProgressServices) appProgressServices->release(handle);
}

void AppProgress::begin() { table().begin(handle); }
void AppProgress::end() { table().end(handle); }
void AppProgress::cancel() { table().cancel(handle); }
void AppProgress::setText(const char* text) { table().setText(handle, text); }
const char* AppProgress::getText() { return table().getText(handle); }
float AppProgress::getProgress() { return table().getProgress(handle); }
// The fraction is passed on as given, with no range check on this side.
void AppProgress::setProgress(float fraction) { table().setProgress(handle, fraction); }
void AppProgress::addProgress(float fraction) { table().addProgress(handle, fraction); }
bool AppProgress::isCancelled() { return table().isCancelled(handle) != 0; }
bool AppProgress::isCancelable() { return table().isCancelable(handle) != 0; }

} // namespace hssdk
