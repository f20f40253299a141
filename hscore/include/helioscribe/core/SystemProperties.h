#pragma once
// The fill of the system properties: what the process knows about itself,
// its user and its machine, written once into the store that the core plug-
// in publishes as "hssdk::SystemProperties". The fill also sets process-wide
// state that child processes and the rest of the process see: the variables
// helio.sse.support, helio.sse2.support and helio.cpu.count, the run-time
// library's SSE2 switch and the run-time locale (the user's default).
//
// Threads: call on the thread that initialises the plug-ins, before other
// threads of the core exist; nothing here takes a lock.
//
// Message boxes go through helioscribe::system::showMessageBox.

#include "helioscribe/core/PropertyStore.h"

#include <cstdint>
#include <string>

namespace helioscribe::core {

// Environment values longer than this many bytes are cut.
constexpr size_t maxEnvironmentValueBytes = 2047;
// "cpu.count" never exceeds this.
constexpr int maxCpuCount = 16;

// Fills the empty store: environment copy, folders, user folders, Wine
// sign, processor features, locale, processor count, temporary folder and
// the plug-in interface version. processorCount 0 asks the system.
void initSystemProperties(PropertyStore& properties, uint32_t processorCount = 0);
// Derives "user.config.path" and "user.config" from "user.appdata" or
// "user.home"; run right after initSystemProperties.
void initUserConfigLocation(PropertyStore& properties);

// True when at least three signs of a Wine environment are present.
bool isRunningUnderWine();
// A modal warning box captioned "Helioscribe".
void showWarning(const char* text);
// The first maxBytes bytes of a UTF-8 text at most, cut before a character
// that would not fit whole.
std::string cutUtf8(const std::string& text, size_t maxBytes);

} // namespace helioscribe::core
