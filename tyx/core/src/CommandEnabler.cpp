// Command-state requests: the base only marks the request handled.

#include "tyx/CommandEnabler.h"

namespace tyx {

CommandEnabler::~CommandEnabler() = default;

void CommandEnabler::Enable(bool) { handled = 1; }

void CommandEnabler::SetText(const char*) { handled = 1; }

void CommandEnabler::SetCheck(int) { handled = 1; }

} // namespace tyx
