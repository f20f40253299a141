// The control factories of the framework resource file: "Static", "Edit"
// and "BitmapControl" records become new controls of the parent window
// given as the lookup's context, created with it. Their window id is the
// whole record name read as a decimal number (a dialog template keeps
// only 16 bits of it). Added to every "TYX" registry after the core's own
// factories.

#include "tyx/CoreHooks.h"
#include "tyx/Dib.h"
#include "tyx/Edit.h"
#include "tyx/Static.h"
#include "tyx/TyxResourceFactoryRegistry.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace tyx {

namespace {

using namespace tyxrecord;

enum BitmapControlPosition : int { kBitmapName = 9, kSizeToBitmap = 10 };

const TyxResourceTemplate* recordOf(ResourceTemplate* found) { return static_cast<const TyxResourceTemplate*>(found); }

int idOf(const TyxResourceTemplate* record) { return int(std::strtol(record->GetName(), nullptr, 10)); }

// A control of class C over the record's text, styles, place and size.
template <typename C>
C* makeControl(const TyxResourceTemplate* record, void* parent, DWORD extraStyle, int cx, int cy) {
    return new C(static_cast<Window*>(parent), record->TextAt(kText), DWORD(record->ValueAt(kStyle)) | extraStyle,
                 DWORD(record->ValueAt(kExStyle)), record->ValueAt(kX), record->ValueAt(kY), cx, cy, idOf(record));
}

template <typename C>
class TyxWindowRFT : public ResourceFactory {
public:
    explicit TyxWindowRFT(const char* typeName) : typeName_(typeName) {}
    void* Create(const ResourceSource&, ResourceTemplate* found, void* context) const override {
        const TyxResourceTemplate* record = recordOf(found);
        return makeControl<C>(record, context, 0, record->ValueAt(kCx), record->ValueAt(kCy));
    }
    const char* GetTypeName() const override { return typeName_; }

private:
    const char* typeName_;
};

// A Static with SS_BITMAP showing the "Bitmap" resource the record names,
// sized to the picture when the record asks for it and the picture loaded.
class TyxDIBitmapControlRF : public ResourceFactory {
public:
    void* Create(const ResourceSource&, ResourceTemplate* found, void* context) const override {
        const TyxResourceTemplate* record = recordOf(found);
        std::wstring name = utf8ToWide(record->TextAt(kBitmapName));
        CountedRef<Dib> picture(new Dib(name.c_str()));
        int cx = record->ValueAt(kCx);
        int cy = record->ValueAt(kCy);
        if (record->ValueAt(kSizeToBitmap) != 0 && !picture->IsEmpty()) {
            cx = picture->GetWidth();
            cy = picture->GetHeight();
        }
        Static* control = makeControl<Static>(record, context, SS_BITMAP, cx, cy);
        control->SetDib(picture);
        return control;
    }
    const char* GetTypeName() const override { return "BitmapControl"; }
};

ResourceFactory* makeBitmapControlFactory() { return new TyxDIBitmapControlRF; }
ResourceFactory* makeStaticFactory() { return new TyxWindowRFT<Static>("Static"); }
ResourceFactory* makeEditFactory() { return new TyxWindowRFT<Edit>("Edit"); }

[[maybe_unused]] const bool installed = (addTyxFactoryMaker(&makeBitmapControlFactory),
                                         addTyxFactoryMaker(&makeStaticFactory), addTyxFactoryMaker(&makeEditFactory),
                                         true);

} // namespace

} // namespace tyx
