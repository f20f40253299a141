// The command-state window of the bar tests.

#include "BarsFixture.h"

#include "tyx/Links.h"

namespace tyx::testing {

TYX_DISPATCH_TOKEN(CommandStates)

void CommandStates::RegisterEvents() {
    static LinkCommandEnable<CommandStates> decide(&CommandStates::Decide);
    AddLink(0x7FFF, &decide);
    Window::RegisterEvents();
}

void* CommandStates::CastTo(tyx::ClassToken token) { return token == ClassToken() ? this : Window::CastTo(token); }

CommandStates::CommandStates(Window* parent) : Window(parent, "commands", WS_CHILD, 0, 0, 0, 10, 10) {
    EXPECT_TRUE(Create());
}

void CommandStates::Decide(CommandEnabler* enabler) {
    // Counted before the lookup, so requests for ids without an entry show up in asked too.
    ++asked[enabler->id];
    auto found = enabled.find(enabler->id);
    // Without an entry Enable is not called, so a ToolBarEnabler's handled is not set here and its
    // button is not touched.
    if (found != enabled.end())
        enabler->Enable(found->second);
}

} // namespace tyx::testing
