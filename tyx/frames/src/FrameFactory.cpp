// The shared steps of the frame-window factories.

#include "FrameFactory.h"

#include "tyx/MDIChild.h"
#include "tyx/MDIClient.h"
#include "tyx/Menu.h"

namespace tyx::detail {

namespace {

// A window made for the frame that the frame did not take: deleted, with the
// client when it is not already the window's child.
void discard(Window* window, Window* client) {
    if (client && client->GetParent() == window)
        client = nullptr;
    delete window;
    delete client;
}

} // namespace

FrameWindow* makeFrame(const FrameCreatorPair& pair, const char* title, Window* client, int flag, DWORD style,
                       DWORD exStyle, int x, int y, int cx, int cy) {
    Window* made = nullptr;
    try {
        made = pair.frameCreator->Create(title, client, flag, style, exStyle, x, y, cx, cy, nullptr, nullptr);
    } catch (...) {
        delete client;
        throw;
    }
    auto* frame = dynamic_cast<FrameWindow*>(made);
    if (!frame) {
        discard(made, client);
        return nullptr;
    }
    // Under an MDI client the frame is made as its MDI child.
    auto* mdiClient = dynamic_cast<MDIClient*>(pair.frameCreator->GetParent());
    try {
        if (mdiClient) {
            if (!mdiClient->AddChild(dynamic_cast<MDIChild*>(frame))) {
                discard(frame, client);
                return nullptr;
            }
        } else {
            frame->Create();
        }
    } catch (...) {
        discard(frame, client);
        throw;
    }
    return frame;
}

void setFrameMenu(FrameWindow& frame, unsigned number) {
    if (number == 0 || number > 0xFFFF)
        return;
    try {
        MenuDescr description(MAKEINTRESOURCEA(number), frame.GetModule());
        if (description.IsValid())
            frame.SetMenuDescr(description);
    } catch (const Menu::XMenu&) {
    }
}

void takeCreators(const FrameCreatorPair& pair) {
    delete pair.frameCreator;
    delete pair.clientCreator;
}

} // namespace tyx::detail
