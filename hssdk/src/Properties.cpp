/*
 * Forwards the calls of Properties and App to two service tables of function pointers, which the
 * binding functions fill in. A Properties holds a counted handle to a store: the constructors add
 * a reference, assignment exchanges it and the destructor releases it. App keeps no state here and
 * passes its calls on, turning returned store handles into Properties clients and a returned text
 * block into a std::string.
 */
#include "hssdk/App.h"
#include "hssdk/Allocator.h"
#include "hssdk/Exceptions.h"
#include "hssdk/Properties.h"

#include "CountedClient.h"

namespace hssdk {

// Both stay null until bindWindowServices looks up the first and bindImageServices the second.
const PropertiesServices* propertiesServices = nullptr;
const AppServices* appServices = nullptr;

namespace {

const PropertiesServices& table() { return requireService(propertiesServices, "hssdk::Properties"); }
const AppServices& app() { return requireService(appServices, "hssdk::App"); }

} // namespace

// Works before binding too: with no table there is simply no store, and requireService is not
// reached.
Properties::Properties() {
    if (propertiesServices) handle = propertiesServices->addRef(propertiesServices->create());
}

Properties::Properties(void* existing) {
    if (existing) handle = table().addRef(existing);
}

Properties::Properties(const Properties& other) : Object() {
    if (other.handle) handle = table().addRef(other.handle);
}

Properties& Properties::operator=(const Properties& other) {
    // Self-assignment leaves before the table is asked for, so the reference count is not touched.
    if (this == &other) return *this;
    assignCountedHandle(table(), handle, other.handle);
    return *this;
}

Properties::~Properties() {
    // A client that holds a store was made through a bound table.
    if (handle && propertiesServices) propertiesServices->release(handle);
}

// The table answers yes or no as an integer, and here anything but 0 counts as true.
bool Properties::contains(const char* key) const { return table().contains(handle, key) != 0; }
const char* Properties::getString(const char* key) const { return table().getString(handle, key); }
int64_t Properties::getLength(const char* key) const { return table().getLength(handle, key); }
int32_t Properties::getInt(const char* key) const { return table().getInt(handle, key); }
double Properties::getDouble(const char* key) const { return table().getDouble(handle, key); }
float Properties::getFloat(const char* key) const { return table().getFloat(handle, key); }
bool Properties::setString(const char* key, const char* value) { return table().setString(handle, key, value) != 0; }
void Properties::setInt(const char* key, int32_t value) { table().setInt(handle, key, value); }
void Properties::setDouble(const char* key, double value) { table().setDouble(handle, key, value); }
void Properties::setFloat(const char* key, float value) { table().setFloat(handle, key, value); }
bool Properties::load(const char* path) { return table().load(handle, path) != 0; }
bool Properties::save(const char* path) { return table().save(handle, path) != 0; }

void App::print(const char* text) { app().print(text); }
void App::clearOutput() { app().clearOutput(); }
// The client built here adds its own reference to the returned handle, so a non-null handle needs
// the Properties table bound as well.
Properties App::getSystemProperties() { return Properties(app().getSystemProperties()); }
Properties App::getUserProperties() { return Properties(app().getUserProperties()); }

bool App::loadUserProperties(Properties& properties) {
    // Only 1 is success: a result of 2 would be true from Properties::load but false here.
    return app().loadUserProperties(properties.handle) == 1;
}

std::string App::loadString(uint32_t id, const void* module) {
    // A null module stands for this module's own identity.
    const char* block = app().loadString(module ? module : moduleIdentity, id);
    if (!block) return std::string();
    const AllocatorServices& allocator = requireService(allocatorServices, "hssdk::Allocator");
    // The block goes back also when the copy runs out of memory.
    struct BlockOwner {
        const AllocatorServices& allocator;
        const char* block;
        ~BlockOwner() { allocator.free(const_cast<char*>(block)); }
    } owner{allocator, block};
    // The returned string is built before owner is destroyed, so the text is copied before its
    // block is freed.
    return std::string(block);
}

const char* App::lastErrorText() { return app().lastErrorText(); }
void App::beginWaitCursor() { app().beginWaitCursor(); }
int32_t App::endWaitCursor() { return app().endWaitCursor(); }
int32_t App::messageBox(const char* text, const char* caption, uint32_t flags) {
    return app().messageBox(text, caption, flags);
}
void App::shellExecute(const char* operation, const char* file, const char* parameters, const char* folder) {
    app().shellExecute(operation, file, parameters, folder);
}

} // namespace hssdk
