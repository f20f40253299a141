// ToolBar: the button list kept in step with the control and its two image
// lists, the button images made from pictures, and idle-time enabling.

#include "tyx/ToolBar.h"

#include "tyx/Application.h"
#include "tyx/Dc.h"
#include "tyx/Dib.h"
#include "tyx/Links.h"
#include "tyx/UxTheme.h"

#include <algorithm>
#include <map>
#include <memory>

namespace tyx {

namespace {

// Dib's grey blend covers 8 bits per pixel and more; the 1- and 4-bit
// pictures of resources are greyed through their colour table, as an
// 8-bit picture holding that table would be.
void grayBlend(Dib& picture, COLORREF colour, float amount) {
    // Pictures without a colour table take this path at any depth, as they have no entries to
    // grey.
    if (picture.GetBitsPerPixel() >= 8 || !picture.GetColorTable()) {
        picture.GrayBlend(&colour, amount);
        return;
    }
    // The single pixel is of no interest, just the table: entries are copied in, greyed by
    // GrayBlend and copied back, so the picture's own pixel indices stay as they are.
    CountedRef<Dib> table = Dib::Create(1, 1, 8, true);
    // The smaller count bounds both copies: a 4-bit picture of 16 colours fills the first 16
    // entries and gets just those back.
    size_t count = size_t(std::min<uint64_t>(picture.GetColorCount(), table->GetColorCount()));
    std::copy_n(picture.GetColorTable(), count, table->GetColorTable());
    table->GrayBlend(&colour, amount);
    std::copy_n(table->GetColorTable(), count, picture.GetColorTable());
}

} // namespace

// One image list of the tool bar; every image has the list's size.
class ImageList {
public:
    ImageList() = default;
    ~ImageList() { Destroy(); }
    // Not copyable, because two objects holding one handle would both destroy it.
    ImageList(const ImageList&) = delete;
    ImageList& operator=(const ImageList&) = delete;

    bool Create(int cx, int cy, UINT flags) {
        // A list from an earlier call goes first, since overwriting list_ would lose its handle.
        Destroy();
        list_ = ImageList_Create(cx, cy, flags, 0, 0);
        return list_ != nullptr;
    }
    void Destroy() {
        if (list_)
            ImageList_Destroy(list_);
        // Cleared so that a second call, such as the destructor's after an explicit Destroy, finds
        // nothing to free.
        list_ = nullptr;
    }
    HIMAGELIST Handle() const { return list_; }
    int GetImageCount() const { return list_ ? ImageList_GetImageCount(list_) : 0; }

    // A null bitmap adds a blank image.
    bool Add(HBITMAP bitmap) {
        if (!list_)
            return false;
        // Holds just a bitmap made here; one passed in stays the caller's to delete. ImageList_Add
        // copies the pixels, so the blank can go on return.
        Blank blank(bitmap ? nullptr : MakeBlankBitmap());
        return ImageList_Add(list_, bitmap ? bitmap : blank.bitmap, nullptr) != -1;
    }
    // A blank image is appended, swapped down to the index and replaced.
    bool Insert(int index, HBITMAP bitmap) {
        int count = GetImageCount();
        if (!list_ || index < 0 || index > count)
            return false;
        if (index == count)
            return Add(bitmap);
        Blank blank(bitmap ? nullptr : MakeBlankBitmap());
        if (!Add(nullptr))
            return false;
        // count was taken before the blank went in, so it is the blank's index. With three images
        // and index 1, the blank starts at 3; swapping 3 with 2 and then 2 with 1 brings it to 1,
        // and the old images 1 and 2 end at 2 and 3.
        for (int i = count; i > index; --i)
            ImageList_Copy(list_, i, list_, i - 1, ILCF_SWAP);
        if (ImageList_Replace(list_, index, bitmap ? bitmap : blank.bitmap, nullptr))
            return true;
        // A failed replacement leaves the blank at the index; removing it brings back the former
        // count and order.
        Remove(index);
        return false;
    }
    // ImageList_Remove takes -1 to mean all images, so callers must pass a checked index, as
    // InsertButton and DeleteButton do.
    bool Remove(int index) { return list_ && ImageList_Remove(list_, index); }

    // The list's image size in the button face (opaque), 24 bits on screens
    // of fewer than 16 bits and 32 otherwise.
    HBITMAP MakeBlankBitmap() const {
        int cx = 0, cy = 0;
        if (!list_ || !ImageList_GetIconSize(list_, &cx, &cy) || cx <= 0 || cy <= 0)
            return nullptr;
        DesktopDc desktop;
        CountedRef<Dib> blank = Dib::Create(cx, cy, desktop.GetDeviceCaps(BITSPIXEL) < 16 ? 24 : 32, true);
        if (!blank)
            return nullptr;
        blank->Fill(GetSysColor(COLOR_BTNFACE) | 0xFF000000);
        return blank->CreateBitmap(false, nullptr);
    }

private:
    struct Blank {
        explicit Blank(HBITMAP bitmap) : bitmap(bitmap) {}
        ~Blank() {
            if (bitmap)
                DeleteObject(bitmap);
        }
        HBITMAP bitmap;
    };

    HIMAGELIST list_ = nullptr;
};

namespace {

// Deletes the bitmaps it holds.
struct HeldBitmaps {
    HBITMAP normal = nullptr;
    HBITMAP disabled = nullptr;
    ~HeldBitmaps() {
        if (normal)
            DeleteObject(normal);
        if (disabled)
            DeleteObject(disabled);
    }
};

// A COLORREF as a colour-table value (0x00RRGGBB).
uint32_t tableValue(COLORREF colour) {
    // A COLORREF has red in its low byte: RGB(0x12, 0x34, 0x56) is 0x00563412 and comes out as
    // 0x00123456.
    return (uint32_t(GetRValue(colour)) << 16) | (uint32_t(GetGValue(colour)) << 8) | GetBValue(colour);
}

int screenBits() {
    DesktopDc desktop;
    return desktop.GetDeviceCaps(BITSPIXEL);
}

} // namespace

// --- ToolBarButton ---------------------------------------------------------------------

ToolBarButton::ToolBarButton(int id, int state, int style, const wchar_t* resourceId, Application* application)
    : id(id), state(state), style(style), picture(new Dib(resourceId, application)) {}

ToolBarButton::ToolBarButton(int id, int state, int style, const Dib* picture)
    : id(id), state(state), style(style), picture(picture ? new Dib(*picture) : nullptr) {}

ToolBarButton::~ToolBarButton() = default;

// --- ToolBar ------------------------------------------------------------------------------

TYX_DISPATCH_TOKEN(ToolBar)

void* ToolBar::CastTo(tyx::ClassToken token) {
    return token == ClassToken() ? static_cast<ToolBar*>(this) : Control::CastTo(token);
}

void ToolBar::RegisterEvents() {
    // Static because AddLink is given its address, which must stay valid after this call.
    static LinkVoid<ToolBar> sysColorChange(&ToolBar::OnSysColorChange);
    AddLink(WM_SYSCOLORCHANGE, &sysColorChange);
    Control::RegisterEvents();
}

ToolBar::ToolBar(Window* parent, int id, DWORD style, Application* application)
    : Control(parent, "", style | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, 0, 0, 0, 0, 0, id, application) {
    // The class is the common controls': registered before anything could
    // take its name for a framework class.
    INITCOMMONCONTROLSEX classes{sizeof classes, ICC_BAR_CLASSES};
    InitCommonControlsEx(&classes);
    if (style & TBSTYLE_FLAT)
        SetBackgroundColor(GetSysColor(COLOR_BTNFACE));
}

ToolBar::~ToolBar() {
    // The control does not destroy image lists handed to it by message, so they are freed here.
    delete images_;
    delete disabledImages_;
}

void ToolBar::SetupWindow() {
    Window::SetupWindow();
    // The control has to know the size of TBBUTTON before the first button arrives.
    Send(TB_BUTTONSTRUCTSIZE, sizeof(TBBUTTON), 0);
    // Kept for MakeButtonBitmap, which decides by it whether alpha has to be flattened.
    comCtlVersion_ = UxTheme::Instance().GetComCtlMajorVersion();
}

LRESULT ToolBar::Send(UINT message, WPARAM wParam, LPARAM lParam) const {
    return SendMessageW(GetHandle(), message, wParam, lParam);
}

// --- Buttons -----------------------------------------------------------------------------

bool ToolBar::AddButton(const ToolBarButton& button) { return InsertButton(int(buttons_.size()), button); }

// Brings a button into the image lists, the control and buttons_, which must agree: image i
// belongs to button i, with a blank image for a separator. A step that fails takes back the
// earlier ones before false is returned.
bool ToolBar::InsertButton(int index, const ToolBarButton& button) {
    if (index < 0 || size_t(index) > buttons_.size())
        return false;
    bool madeNormal = false;
    bool madeDisabled = false;
    if (!images_) {
        // The button that finds no list fixes the image size and depth by its picture. Without a
        // picture, or with an empty one, it is refused, so a separator without a picture cannot
        // come first.
        images_ = CreateImageList(button);
        if (!images_)
            return false;
        madeNormal = true;
        SetImageList(images_->Handle());
    }
    if (!disabledImages_) {
        disabledImages_ = CreateImageList(button);
        // Failing to make the disabled list does not stop the button; the steps below test for the
        // list instead.
        if (disabledImages_) {
            madeDisabled = true;
            SetDisabledImageList(disabledImages_->Handle());
        }
    }
    // Lists made for a button that did not go in go again.
    auto undoLists = [&] {
        // The control lets go of a list before it is destroyed, so that it never draws from a dead
        // handle. Lists from earlier calls stay, as their flags are false.
        if (madeNormal) {
            SetImageList(nullptr);
            delete images_;
            images_ = nullptr;
        }
        if (madeDisabled) {
            SetDisabledImageList(nullptr);
            delete disabledImages_;
            disabledImages_ = nullptr;
        }
    };

    // Frees both bitmaps on each way out, success included, because the image lists keep their own
    // copies.
    HeldBitmaps bitmaps;
    bitmaps.normal = MakeButtonImage(button, 0);
    if (disabledImages_)
        bitmaps.disabled = MakeButtonImage(button, 1);
    if (!images_->Insert(index, bitmaps.normal)) {
        undoLists();
        return false;
    }
    if (disabledImages_ && !disabledImages_->Insert(index, bitmaps.disabled)) {
        images_->Remove(index);
        undoLists();
        return false;
    }

    TBBUTTON record{};
    // For a separator the control reads iBitmap as a width, not an image number; 0 leaves the
    // width to the control.
    record.iBitmap = button.IsSeparator() ? 0 : index;
    record.idCommand = button.id;
    record.fsState = BYTE(button.state);
    record.fsStyle = BYTE(button.style);
    bool last = size_t(index) == buttons_.size();
    LRESULT accepted = last ? Send(TB_ADDBUTTONSW, 1, reinterpret_cast<LPARAM>(&record))
                            : Send(TB_INSERTBUTTONW, WPARAM(index), reinterpret_cast<LPARAM>(&record));
    if (!accepted) {
        images_->Remove(index);
        if (disabledImages_)
            disabledImages_->Remove(index);
        undoLists();
        return false;
    }
    // Entered after the control has accepted the button, so a refusal leaves buttons_ as it was.
    buttons_.insert(buttons_.begin() + index, button);
    // The later buttons and their images moved up by one, but the control still holds the old
    // image numbers. Inserting at 1 among three buttons sends numbers 2 and 3 to those that had 1
    // and 2.
    if (!last)
        RenumberImages(size_t(index) + 1);
    return true;
}

bool ToolBar::InsertButtonBefore(int id, const ToolBarButton& button) {
    // The first button with the id decides the place. Separators are passed over even when their
    // id matches, and without a match nothing is inserted.
    for (size_t i = 0; i < buttons_.size(); ++i) {
        ToolBarButton* listed = GetButton(int(i));
        if (listed && !listed->IsSeparator() && listed->id == id)
            return InsertButton(int(i), button);
    }
    return false;
}

bool ToolBar::DeleteButton(int index) {
    // The control is asked first: if it refuses, buttons_ and the image lists are still untouched.
    if (index < 0 || size_t(index) >= buttons_.size() || !Send(TB_DELETEBUTTON, WPARAM(index), 0))
        return false;
    buttons_.erase(buttons_.begin() + index);
    for (ImageList* list : {images_, disabledImages_})
        if (list && index < list->GetImageCount())
            list->Remove(index);
    // The buttons behind the gap moved down by one: deleting button 0 of three gives the remaining
    // two images 0 and 1.
    RenumberImages(size_t(index));
    return true;
}

// TB_CHANGEBITMAP finds its button by command id, not by position. Separators are left out because
// their iBitmap is no image number.
void ToolBar::RenumberImages(size_t from) {
    for (size_t i = from; i < buttons_.size(); ++i)
        if (!buttons_[i].IsSeparator())
            Send(TB_CHANGEBITMAP, WPARAM(buttons_[i].id), LPARAM(i));
}

// The states are read back first: the idle passes change them in the
// control only.
void ToolBar::Rebuild() {
    // Set before the images are remade, since they are blended against this colour.
    SetBackgroundColor(GetSysColor(COLOR_BTNFACE));
    if (buttons_.empty())
        return;
    // Called for its side effect: GetButton writes the control's state into buttons_, which is
    // copied next.
    for (size_t i = 0; i < buttons_.size(); ++i)
        GetButton(int(i));
    // A copy is needed because each DeleteButton erases from buttons_. Deleting at 0 throughout
    // works as the rest move down.
    std::vector<ToolBarButton> copies = buttons_;
    for (size_t i = 0; i < copies.size(); ++i)
        DeleteButton(0);
    SetImageList(nullptr);
    SetDisabledImageList(nullptr);
    delete images_;
    images_ = nullptr;
    delete disabledImages_;
    disabledImages_ = nullptr;
    // With both list pointers null, the first AddButton makes new lists from its own picture, and
    // the images are made again with the current system colours.
    for (const ToolBarButton& button : copies)
        AddButton(button);
}

// The pointer leads into buttons_, so it must not be kept across an insertion or deletion. Just
// the state is refreshed from the control; the other fields stay as they were added.
ToolBarButton* ToolBar::GetButton(int index) {
    if (index < 0 || size_t(index) >= buttons_.size())
        return nullptr;
    TBBUTTON record{};
    if (!Send(TB_GETBUTTON, WPARAM(index), reinterpret_cast<LPARAM>(&record)))
        return nullptr;
    buttons_[size_t(index)].state = record.fsState;
    return &buttons_[size_t(index)];
}

int ToolBar::GetButtonCount() const { return int(Send(TB_BUTTONCOUNT, 0, 0)); }

int ToolBar::GetButtonId(int index) const {
    TBBUTTON record{};
    // 0 stands for a failed request as well as for a button whose id is 0; EnableButtons skips
    // both.
    return Send(TB_GETBUTTON, WPARAM(index), reinterpret_cast<LPARAM>(&record)) ? record.idCommand : 0;
}

RECT ToolBar::GetItemRect(int index) const {
    RECT rect{};
    if (!Send(TB_GETITEMRECT, WPARAM(index), reinterpret_cast<LPARAM>(&rect)))
        rect = RECT{};
    return rect;
}

bool ToolBar::IsButtonEnabled(int id) const { return Send(TB_ISBUTTONENABLED, WPARAM(id), 0) != 0; }

void ToolBar::EnableButton(int id) { Send(TB_ENABLEBUTTON, WPARAM(id), MAKELONG(TRUE, 0)); }

void ToolBar::DisableButton(int id) { Send(TB_ENABLEBUTTON, WPARAM(id), MAKELONG(FALSE, 0)); }

void ToolBar::SetImageList(HIMAGELIST images) { Send(TB_SETIMAGELIST, 0, reinterpret_cast<LPARAM>(images)); }

void ToolBar::SetDisabledImageList(HIMAGELIST images) {
    Send(TB_SETDISABLEDIMAGELIST, 0, reinterpret_cast<LPARAM>(images));
}

HIMAGELIST ToolBar::GetImageList() const { return images_ ? images_->Handle() : nullptr; }

HIMAGELIST ToolBar::GetDisabledImageList() const { return disabledImages_ ? disabledImages_->Handle() : nullptr; }

// --- Idle enabling ------------------------------------------------------------------------

bool ToolBar::OnIdle(long count) {
    Application* application = GetApplication();
    Window* main = application ? application->GetMainWindow() : nullptr;
    if (count == 0 && main)
        EnableButtons(main);
    return false;
}

void ToolBar::EnableButtons(Window* target) {
    int count = GetButtonCount();
    if (!GetHandle() || !target)
        return;
    for (int i = 0; i < count; ++i) {
        int id = GetButtonId(i);
        if (id == 0)
            continue;
        // The target's handler answers by calling Enable on this object, which then acts on the
        // bar's button with the same id.
        ToolBarEnabler enabler(UINT(id), target->Window::GetHandle(), this);
        target->EnableCommand(&enabler);
    }
}

void ToolBarEnabler::Enable(bool enable) {
    // Set before the null test, so the request is marked as answered even without a tool bar.
    handled = 1;
    if (!toolBar)
        return;
    // The present state is asked for first, so that repeated idle passes send TB_ENABLEBUTTON just
    // when something changes.
    bool enabled = toolBar->IsButtonEnabled(int(id));
    if (enable && !enabled)
        toolBar->EnableButton(int(id));
    else if (!enable && enabled)
        toolBar->DisableButton(int(id));
}

void ToolBarEnabler::SetText(const char*) {}

void ToolBarEnabler::SetCheck(int) {}

void ToolBar::OnSysColorChange() { Rebuild(); }

// --- Images -------------------------------------------------------------------------------

ImageList* ToolBar::CreateImageList(const ToolBarButton& button) const {
    if (!button.picture || button.picture->IsEmpty())
        return nullptr;
    const Dib& picture = *button.picture;
    auto list = std::make_unique<ImageList>();
    UINT flags = picture.GetBitsPerPixel() < 16 ? ILC_COLOR24 : ILC_COLOR32;
    if (!list->Create(picture.GetWidth(), picture.GetHeight(), flags))
        return nullptr;
    // Ownership passes to the caller; InsertButton keeps the list in images_ or disabledImages_.
    return list.release();
}

HBITMAP ToolBar::MakeButtonImage(const ToolBarButton& button, int kind) const {
    // Null makes ImageList::Insert put a blank image in, which keeps image and button numbers
    // equal.
    if (button.IsSeparator() || !button.picture || button.picture->IsEmpty())
        return nullptr;
    if (kind != 1)
        return MakeButtonBitmap(*button.picture);
    // Greyed in a copy, so the button's own picture keeps its colours for the next Rebuild.
    Dib grey(*button.picture);
    grayBlend(grey, GetBackgroundColor() & 0xFFFFFF, kDisabledBlend);
    return MakeButtonBitmap(grey);
}

// The colours are mapped in a copy: the button's picture keeps black, the
// greys and white, so that the next colour change finds them again.
HBITMAP ToolBar::MakeButtonBitmap(const Dib& picture) const {
    if (picture.IsEmpty())
        return nullptr;
    COLORREF background = GetBackgroundColor() & 0xFFFFFF;
    Dib copy(picture);
    if (picture.GetBitsPerPixel() <= 24) {
        MapButtonColors(copy);
        return copy.CreateBitmap(true, &background);
    }
    // Common controls before version 6 do not draw the alpha of image list pictures, so the
    // picture is blended onto a solid background first. From 6 on the copy keeps its alpha.
    if (comCtlVersion_ <= 5) {
        copy.Fill(background);
        copy.Blend(picture);
    }
    MapButtonColors(copy);
    return copy.CreateBitmap(screenBits() < 16, &background);
}

bool ToolBar::MapButtonColors(Dib& picture) {
    // A picture with a colour count of 0 is left unchanged.
    if (!picture.GetColorCount())
        return false;
    return picture.MapColors({{0x000000, tableValue(GetSysColor(COLOR_BTNTEXT))},
                              {0x808080, tableValue(GetSysColor(COLOR_BTNSHADOW))},
                              {0xC0C0C0, tableValue(GetSysColor(COLOR_BTNFACE))},
                              {0xFFFFFF, tableValue(GetSysColor(COLOR_BTNHIGHLIGHT))}});
}

} // namespace tyx
