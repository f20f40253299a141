// The "FrameWindow" factory of Win32 resources: everything of a frame shares
// the frame's resource number. Its title is the string of that number, its
// icon, menu and accelerator table those of that number; the frame and its
// client come from the caller's creators. Added to every "WIN" registry.

#include "FrameFactory.h"
#include "tyx/CoreHooks.h"
#include "tyx/Module.h"
#include "tyx/String.h"
#include "tyx/WinResources.h"

#include <memory>

namespace tyx {

namespace {

class WinFrameWindowRF : public ResourceFactory {
public:
    void* Create(const ResourceSource& source, ResourceTemplate* found, void* context) const override {
        auto* pair = static_cast<FrameCreatorPair*>(context);
        if (!pair || !pair->frameCreator || !found->GetData()) return nullptr;
        unsigned id = static_cast<const WinResourceTemplate*>(found)->GetId();
        Window* client = nullptr;
        if (pair->clientCreator)
            client = pair->clientCreator->Create("", nullptr, 0, 0, 0, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                                                 CW_USEDEFAULT, nullptr, nullptr);
        // The string-table entry of the frame's number, from the same block.
        std::unique_ptr<String> title;
        try {
            title.reset(static_cast<String*>(source.factories->Create(source, found, "String", nullptr)));
        } catch (...) {
            delete client;
            throw;
        }
        FrameWindow* frame = detail::makeFrame(*pair, title ? title->CStr() : "", client, 0,
                                               WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN | WS_CLIPSIBLINGS, 0,
                                               CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT);
        if (!frame) return nullptr;
        // Icon and menu from the frame's own module, which need not be the
        // one whose resources named the frame; the accelerators through the
        // registry that found it.
        frame->SetIcon(MAKEINTRESOURCEW(id), frame->GetModule());
        Module* module = frame->GetModule();
        if (module && FindResourceW(module->GetInstance(), MAKEINTRESOURCEW(id), MAKEINTRESOURCEW(4)))
            detail::setFrameMenu(*frame, id);
        if (source.registry)
            if (auto accelerators = static_cast<HACCEL>(source.registry->Create("Accelerators", id, nullptr)))
                frame->SetAccelerators(accelerators);
        detail::takeCreators(*pair);
        return frame;
    }
    const char* GetTypeName() const override { return "FrameWindow"; }
};

ResourceFactory* makeWinFrameWindowFactory() { return new WinFrameWindowRF; }

[[maybe_unused]] const bool installed = (coreHooks().winFrameWindowFactory = &makeWinFrameWindowFactory, true);

} // namespace

} // namespace tyx
