// The "FrameWindow" factory of the framework resource file: a frame window
// made by the caller's frame creator, its client from the record's first
// child (or the resource a "TReference" child names), then its icon and
// menu. Added to every "TYX" registry after the core's own factories.

#include "FrameFactory.h"
#include "tyx/CoreHooks.h"
#include "tyx/FrameCreator.h"
#include "tyx/FrameWindow.h"
#include "tyx/TyxResourceFactoryRegistry.h"
#include "tyx/WindowCreators.h"

#include <cstdlib>
#include <cstring>
#include <initializer_list>

namespace tyx {

namespace {

using namespace tyxrecord;

bool isOneOf(const char* name, std::initializer_list<const char*> names) {
    for (const char* candidate : names)
        if (std::strcmp(name, candidate) == 0) return true;
    return false;
}

class TyxFrameWindowRF : public ResourceFactory {
public:
    void* Create(const ResourceSource& source, ResourceTemplate* found, void* context) const override {
        auto* pair = static_cast<FrameCreatorPair*>(context);
        if (!pair || !pair->frameCreator) return nullptr;
        const auto* record = static_cast<const TyxResourceTemplate*>(found);
        Window* client = record->children.empty() ? nullptr : CreateClient(source, record->children.front(), *pair);
        FrameWindow* frame = detail::makeFrame(*pair, record->TextAt(kText), client, record->ValueAt(kFrameFlag),
                                               DWORD(record->ValueAt(kStyle)), DWORD(record->ValueAt(kExStyle)),
                                               record->ValueAt(kX), record->ValueAt(kY), record->ValueAt(kCx),
                                               record->ValueAt(kCy));
        if (!frame) return nullptr;
        SetIcon(frame, record->TextAt(kIcon));
        detail::setFrameMenu(*frame, unsigned(std::strtoul(record->TextAt(kMenuNumber), nullptr, 10)));
        HWND clientHandle = client ? client->Window::GetHandle() : nullptr;
        if (clientHandle && !IsWindowVisible(clientHandle)) client->Show(SW_SHOW);
        detail::takeCreators(*pair);
        return frame;
    }
    const char* GetTypeName() const override { return "FrameWindow"; }

private:
    // The first child describes the client: a "TReference" names another
    // resource (text 0) of a type (text 1), any other child is the client's
    // record. What the client's factory is handed depends on the factory
    // that builds the type: the window and dialog factories take a creator
    // (a copy of the pair's, so that the original stays with the caller
    // until the frame is made, or a new one for the frame's parent), any
    // other the parent window; the factories that make no window make no
    // client.
    static Window* CreateClient(const ResourceSource& source, TyxResourceTemplate* child,
                                const FrameCreatorPair& pair) {
        bool reference = std::strcmp(child->GetTypeName(), "TReference") == 0;
        const char* typeName = reference ? child->TextAt(kReferenceType) : child->GetTypeName();
        const ResourceFactory* factory = source.factories->FindFactory(source.container, typeName);
        const char* builder = factory ? factory->GetTypeName() : "";
        if (!factory || isOneOf(builder, {"String", "Bitmap", "FrameWindow"})) return nullptr;
        Window* parent = pair.frameCreator->GetParent();
        WindowCreator* creator = nullptr;
        if (isOneOf(builder, {"Dialog", "Window"}))
            creator = pair.clientCreator ? pair.clientCreator->Clone() : ClientCreator(builder, parent);
        void* clientContext = creator ? static_cast<void*>(creator) : static_cast<void*>(parent);
        void* made = nullptr;
        try {
            if (!reference)
                made = source.factories->Create(source, child, typeName, clientContext);
            else if (source.registry)
                made = source.registry->Create(typeName, child->TextAt(kReferenceName), clientContext);
        } catch (...) {
            delete creator;
            throw;
        }
        if (!made) delete creator;  // taken only with a window
        return static_cast<Window*>(made);
    }

    // A new creator of the frame's parent for the "Dialog" or "Window"
    // factory when the pair has none.
    static WindowCreator* ClientCreator(const char* builder, Window* parent) {
        if (std::strcmp(builder, "Dialog") == 0) return new DialogCreatorT<Dialog>(parent);
        return new WindowCreatorT<Window>(parent);
    }

    // A number names the icon by id, any other text by name; empty text
    // keeps the icon the frame has.
    static void SetIcon(FrameWindow* frame, const char* icon) {
        if (long number = std::strtol(icon, nullptr, 10))
            frame->SetIcon(MAKEINTRESOURCEW(number), frame->GetModule());
        else if (*icon)
            frame->SetIcon(utf8ToWide(icon).c_str(), frame->GetModule());
    }
};

ResourceFactory* makeFrameWindowFactory() { return new TyxFrameWindowRF; }

[[maybe_unused]] const bool installed = (addTyxFactoryMaker(&makeFrameWindowFactory), true);

} // namespace

} // namespace tyx
