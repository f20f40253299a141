/*
 * Keeps one open image as member values and moves them between the state objects of loads and
 * actions and the views. A load comes in through AcceptLoadResult and RestoreState, which replace
 * the members; undo and redo come in through HistoryApply and ApplyState, which merge into them;
 * GetState gathers the members into a new state and asks a view for the displayed buffer, which
 * the document does not hold. Changes reach the views as hints through Tell, after the members
 * they concern are stored. Whether the document counts as modified after undo or redo depends on
 * comparing version_ with savedVersion_, so code that changes the picture must also take a new
 * version.
 */
#include "document/ImageDoc.h"

#include "app/FormatText.h"
#include "app/HelioscribeApp.h"
#include "app/PathNames.h"
#include "app/ResourceIds.h"

#include "hssdk/App.h"
#include "hssdk/ImageActions.h"
#include "hssdk/ImageFormatRegistry.h"

#include "tyx/String.h"
#include "tyx/View.h"

#include <algorithm>
#include <atomic>

TYX_DISPATCH_TOKEN(ImageDoc)

void* ImageDoc::CastTo(tyx::ClassToken token) { return token == ClassToken() ? this : Document::CastTo(token); }
void ImageDoc::RegisterEvents() { Document::RegisterEvents(); }

namespace {

// The system properties hold every environment variable; the value of this
// one is not read.
bool noDisplayUpdate() {
    // Without the service table the variable counts as not set, and so does a failing query below;
    // the constructor therefore does not fail over it.
    if (!hssdk::appServices || !hssdk::appServices->getSystemProperties) return false;
    try {
        const hssdk::Properties properties = hssdk::App::getSystemProperties();
        return properties.handle && properties.contains("helio.no.display.update");
    } catch (...) {
        return false;
    }
}

// GetState, RestoreState and ApplyState dereference the result unchecked, so the table has to be
// in place before a state is used.
const hssdk::ImageDocStateServices* states() { return hssdk::imageDocStateServices; }

} // namespace

// The curves start with null handles, so HasCurves is false until a restored state brings some.
ImageDoc::ImageDoc(intptr_t resourceId, tyx::Document* parent)
    : Document(resourceId, parent), curves_{hssdk::Curve(nullptr), hssdk::Curve(nullptr), hssdk::Curve(nullptr)} {
    SetName("");
    if (noDisplayUpdate()) displayUpdate_ = 0;
}

ImageDoc::~ImageDoc() {
    // The backup thread asks the document for its state: it ends first.
    EndBackups();
}

// --- The framework's document operations ----------------------------------------------

bool ImageDoc::OnNewDocument() {
    if (!Document::OnNewDocument()) return false;
    const int number = NextUntitledNumber();
    const tyx::String format = tyx::String::Load(IDS_UNNAMED, static_cast<const tyx::Module*>(nullptr));
    // The built-in format stands in when the string resource is missing; number 3 then gives
    // "Unnamed-3".
    title_ = UntitledTitle(number, format.IsEmpty() ? UntitledFormat : format.CStr());
    path_.clear();
    formatName_.clear();
    SetName(title_.c_str());
    open_ = 1;
    // AcceptLoadResult looks at this kind: a load imported into an untitled document leaves its
    // title and path alone.
    kind_ = Untitled;
    modified_ = 1;
    // NewVersion starts at 1, so 0 matches no version and every state that undo or redo brings
    // back counts as modified.
    savedVersion_ = 0;
    if (!GetParentDocument()) Tell(ImageDocHint::ImageOpened);
    return true;
}

bool ImageDoc::OnOpenDocument(const char* path) {
    if (!Document::OnOpenDocument(path)) return false;
    if (hssdk::ImageLoadAction* load = AcceptLoadResult(path)) {
        open_ = 1;
        kind_ = WithFile;
        if (!GetParentDocument()) {
            const hssdk::ImageDocState loaded = load->getDocState();
            // A local wrapper: the views get its address and can use that pointer only until Tell
            // returns.
            hssdk::ImageBuffer display(loaded.handle ? states()->getDisplayBuffer(loaded.handle) : nullptr);
            if (Tell(ImageDocHint::ImageOpened, &display)) return true;
        }
    }
    Tell(ImageDocHint::DocumentClosed);
    return false;
}

bool ImageDoc::OnCloseDocument() {
    if (!open_) return true;
    // Cleared before the base class runs, so a close that arrives again meanwhile returns at once.
    open_ = 0;
    if (!Document::OnCloseDocument()) return false;
    if (!GetParentDocument()) Tell(ImageDocHint::DocumentClosed);
    return true;
}

bool ImageDoc::CanClose() { return !(modified_ && open_); }

// --- Loading and saving -----------------------------------------------------------------

hssdk::ImageLoadAction* ImageDoc::AcceptLoadResult(const char* path) {
    hssdk::ImageLoadAction* load = HelioscribeApp::TakePendingLoad(path ? path : "");
    if (!load) return nullptr;
    const std::string extension = pathnames::lowerAscii(pathnames::extension(path ? path : ""));
    if (kind_ != Untitled) {
        const char* fileName = hssdk::imageLoadActionServices
                                   ? hssdk::imageLoadActionServices->getFileName(load->handle)
                                   : nullptr;
        // The name reported by the load goes before the requested path, which serves only as the
        // fallback.
        path_ = fileName ? fileName : (path ? path : "");
        title_ = pathnames::fileName(path_);
        SetName(path_.c_str());
        fileStamp_ = load->getFileStamp();
    }
    RestoreState(load->getDocState());
    if (kind_ != Untitled) formatName_ = extension;
    hssdk::ImageFormatRegistry registry;
    registry.scan();
    // Needs the directory just restored, because the writable formats are listed for it. With
    // none, the document is marked as not saveable.
    if (registry.listWritableFormats(directory_).empty()) saveable_ = 0;
    return load;
}

bool ImageDoc::ImportLoadedImage(const char* path) {
    hssdk::ImageLoadAction* load = AcceptLoadResult(path);
    if (!load) return false;
    // Curves that came with the load have no side file for this untitled document yet; the flag
    // stays until ClearCurveFlag.
    if (HasCurves() && kind_ == Untitled) curvesToSave_ = 1;
    const hssdk::ImageDocState loaded = load->getDocState();
    hssdk::ImageBuffer display(loaded.handle ? states()->getDisplayBuffer(loaded.handle) : nullptr);
    ImageChangedRecord record{&display, 0};
    NotifyImageChanged(&record);
    return true;
}

void ImageDoc::SetSavedPath(const char* path) {
    path_ = path ? path : "";
    title_ = pathnames::fileName(path_);
    formatName_ = pathnames::extension(path_);
    SetName(path_.c_str());
    modified_ = 0;
    // The current version becomes the file's, so undoing later edits back to it shows the document
    // as unmodified again.
    savedVersion_ = version_;
    kind_ = WithFile;
    Tell(ImageDocHint::Saved);
}

void ImageDoc::LoseSavedState() {
    // 0 equals no version handed out, so HistoryApply finds no state that matches the file until
    // SetSavedPath or SetModified(false) records one.
    savedVersion_ = 0;
    modified_ = 1;
    Tell(ImageDocHint::Saved);
}

// --- State --------------------------------------------------------------------------------

hssdk::ImageDocState ImageDoc::GetState() {
    hssdk::ImageDocState state;
    const hssdk::ImageDocStateServices& table = *states();
    table.setImage(state.handle, image_.handle);
    // The displayed buffer comes from whichever view answers; without one the state gets null.
    hssdk::ImageBuffer* display = GetDisplayBuffer();
    table.setDisplayBuffer(state.handle, display ? display->handle : nullptr);
    // Slots 1 to 4 hold stateValue1_, exposure, gamma and offset. RestoreState and ApplyState read
    // the same numbering, so all three must change together.
    table.setParam1(state.handle, stateValue1_);
    table.setParam2(state.handle, exposure_);
    table.setParam3(state.handle, gamma_);
    table.setParam4(state.handle, offset_);
    table.setDirectory(state.handle, directory_.handle);
    table.setExif(state.handle, exif_.handle);
    table.setGps(state.handle, gps_.handle);
    for (int i = 0; i < 3; ++i) table.setCurve(state.handle, i, curves_[i].handle);
    return state;
}

void ImageDoc::RestoreState(const hssdk::ImageDocState& state) {
    if (!state.handle) return;
    const hssdk::ImageDocStateServices& table = *states();
    image_ = hssdk::Image(table.getImage(state.handle));
    directory_ = hssdk::ImageDirectory(table.getDirectory(state.handle));
    exif_ = hssdk::ImageDirectory(table.getExif(state.handle));
    gps_ = hssdk::ImageDirectory(table.getGps(state.handle));
    gamma_ = table.getParam3(state.handle);
    stateValue1_ = table.getParam1(state.handle);
    exposure_ = table.getParam2(state.handle);
    offset_ = table.getParam4(state.handle);
    for (int i = 0; i < 3; ++i) curves_[i] = hssdk::Curve(table.getCurve(state.handle, i));
    // The cached size follows tags 256 and 257 and has to be read after directory_ is replaced; a
    // missing tag gives 1, not 0.
    width_ = getDirectoryTagValue(directory_, 256);
    height_ = getDirectoryTagValue(directory_, 257);
}

// Unlike RestoreState, this keeps the document's own image and directory objects and changes their
// contents; EXIF, GPS and curves stay as they are. With a null state only the modified flag and
// the hint remain.
void ImageDoc::ApplyState(const hssdk::ImageDocState& state, bool modified) {
    if (state.handle) {
        const hssdk::ImageDocStateServices& table = *states();
        const hssdk::Image stateImage(table.getImage(state.handle));
        // Both images need a layer, since only buffer 0 of layer 0 is exchanged; further layers
        // stay.
        if (stateImage.handle && image_.handle && stateImage.getLayerCount() > 0 && image_.getLayerCount() > 0) {
            const hssdk::ImageBuffer buffer = stateImage.getLayer(0).getBuffer(0);
            image_.getLayer(0).setBuffer(0, buffer);
        }
        gamma_ = table.getParam3(state.handle);
        exposure_ = table.getParam2(state.handle);
        offset_ = table.getParam4(state.handle);
        stateValue1_ = table.getParam1(state.handle);
        const hssdk::ImageDirectory stateDirectory(table.getDirectory(state.handle));
        width_ = getDirectoryTagValue(stateDirectory, 256);
        height_ = getDirectoryTagValue(stateDirectory, 257);
        if (stateDirectory.handle && directory_.handle) {
            const uint64_t count = stateDirectory.getCount();
            for (uint64_t i = 0; i < count; ++i) {
                const hssdk::ImageDirectoryEntry entry = stateDirectory.getEntryAt(i);
                if (!entry.handle) continue;
                // Removing the tag first keeps an entry from appearing twice. If the document has
                // 256 = 400 and 270, and the state has 256 = 200, the result is 256 = 200 with 270
                // kept.
                directory_.remove(entry.getTag());
                directory_.add(entry);
            }
        }
    }
    modified_ = modified ? 1 : 0;
    Tell(ImageDocHint::StateApplied);
}

// The flag passed in is ignored, because a save may have happened since it was recorded. Example:
// saved at version 5, edited to version 8; undo brings back 5 and the document is unmodified, redo
// brings back 8 and it is modified.
void ImageDoc::HistoryApply(const hssdk::ImageDocState& state, bool, uint64_t version) {
    version_ = version;
    ApplyState(state, version != savedVersion_);
}

void ImageDoc::SetModified(bool modified) {
    modified_ = modified ? 1 : 0;
    if (modified) version_ = NewVersion();
    else savedVersion_ = version_;
}

uint64_t ImageDoc::NewVersion() {
    // One counter for all documents; it is atomic, so two callers at once still get different
    // numbers.
    static std::atomic<uint64_t> last{0};
    return ++last;
}

void ImageDoc::NotifyImageChanged(ImageChangedRecord* record) {
    // Flag and version change before the hint, so a view that queries the document while handling
    // it sees the new values.
    modified_ = 1;
    version_ = NewVersion();
    Tell(ImageDocHint::ImageChanged, record);
}

// --- Image --------------------------------------------------------------------------------

hssdk::ImageBuffer ImageDoc::GetImageBuffer() const {
    if (!image_.handle || image_.getLayerCount() == 0) return hssdk::ImageBuffer(nullptr);
    const hssdk::ImageLayer layer = image_.getLayer(0);
    if (!layer.handle || layer.getBufferCount() == 0) return hssdk::ImageBuffer(nullptr);
    return layer.getBuffer(0);
}

// The fallback 1 is also the TIFF default for BitsPerSample (258) and SampleFormat (339). Only the
// first value is read, so callers that need every channel must walk the entry.
int32_t ImageDoc::getDirectoryTagValue(const hssdk::ImageDirectory& directory, uint32_t tag) {
    if (!directory.handle) return 1;
    const hssdk::ImageDirectoryEntry entry = directory.find(tag);
    if (!entry.handle || entry.getCount() == 0) return 1;
    return entry.getInt(0);
}

int ImageDoc::GetPhotometric() const { return getDirectoryTagValue(directory_, 262); }
int ImageDoc::GetSampleFormat() const { return getDirectoryTagValue(directory_, 339); }
int ImageDoc::GetBitsPerSample() const { return getDirectoryTagValue(directory_, 258); }

// BitsPerSample carries one value per channel: 8, 8, 8 gives 3.
int ImageDoc::GetChannelCount() const {
    if (!directory_.handle) return 0;
    const hssdk::ImageDirectoryEntry entry = directory_.find(258);
    return entry.handle ? int(entry.getCount()) : 0;
}

bool ImageDoc::IsFloatImage() const { return GetImageBuffer().handle && GetSampleFormat() == 3; }

int ImageDoc::GetAlphaType() const {
    const int channels = GetChannelCount();
    // Extra channels are inferred from the count: grey with 2 or RGB with 4 qualifies, RGB with 3
    // gives 0. Photometric values of 3 and above are not examined.
    if (GetPhotometric() < 3 && (channels == 2 || channels > 3)) {
        const hssdk::ImageDirectoryEntry extra = directory_.handle ? directory_.find(338)
                                                                   : hssdk::ImageDirectoryEntry(nullptr);
        if (!extra.handle || extra.getCount() == 0) return 2;
        return extra.getInt(0);
    }
    return 0;
}

bool ImageDoc::IsEditable() const {
    const int photometric = GetPhotometric();
    const hssdk::ImageDirectoryEntry bits = directory_.handle ? directory_.find(258) : hssdk::ImageDirectoryEntry(nullptr);
    const uint64_t n = bits.handle ? bits.getCount() : 0;
    const int b = GetBitsPerSample();
    const int f = GetSampleFormat();
    // Format 3 is floating point and is accepted only at 32 bits; 32-bit integers and 16-bit
    // floats are refused.
    const bool layout = ((b == 8 || b == 16) && (f == 1 || f == 2 || f == 4)) || (b == 32 && f == 3);
    if (!layout) return false;
    if (photometric == 0 || photometric == 1) return n == 1;
    if (photometric != 2 || (n != 3 && n != 4)) return false;
    // GetBitsPerSample saw only the first channel, so the others are compared here: 8, 8, 16
    // passes the layout test and fails at the third value.
    for (uint64_t i = 0; i < n; ++i)
        if (bits.getInt(i) != b) return false;
    return true;
}

// --- Display values ---------------------------------------------------------------------------

void ImageDoc::SetGamma(double gamma, bool redraw) {
    // Stored before the hint so that views read the new gamma. Display values leave modified_ and
    // version_ untouched. The byte below lives on the stack, so views must read it during the
    // call.
    gamma_ = gamma;
    const unsigned char now = redraw ? 1 : 0;
    Tell(ImageDocHint::GammaChanged, &now);
}

void ImageDoc::SetExposure(double ev, bool redraw) {
    exposure_ = ev;
    const unsigned char now = redraw ? 1 : 0;
    Tell(ImageDocHint::DisplayChanged, &now);
}

void ImageDoc::SetOffset(double offset, bool redraw) {
    offset_ = offset;
    const unsigned char now = redraw ? 1 : 0;
    Tell(ImageDocHint::DisplayChanged, &now);
}

// --- Views ----------------------------------------------------------------------------------

bool ImageDoc::Tell(UINT hint, const void* parameter) {
    // The pointer travels untyped; sender and view agree on its type only through the hint code,
    // and the compiler cannot catch a mismatch.
    return UpdateAllViews(hint, reinterpret_cast<LPARAM>(parameter), nullptr);
}

tyx::View* ImageDoc::Ask(UINT hint, void* parameter) {
    return FindView(hint, reinterpret_cast<LPARAM>(parameter), nullptr);
}

tyx::View* ImageDoc::GetImageView() { return Ask(ImageDocHint::QueryView, nullptr); }

hssdk::ImageBuffer* ImageDoc::GetDisplayBuffer() {
    hssdk::ImageBuffer* buffer = nullptr;
    // The view writes its buffer's address into the local pointer, which counts only if a view
    // answered. The caller gets that same pointer, not a copy of the buffer.
    return Ask(ImageDocHint::QueryDisplayBuffer, &buffer) ? buffer : nullptr;
}

hssdk::Curve* ImageDoc::GetDisplayCurve() {
    hssdk::Curve* curve = nullptr;
    return Ask(ImageDocHint::QueryDisplayCurve, &curve) ? curve : nullptr;
}

RECT ImageDoc::GetVisibleRect() {
    RECT rect{0, 0, 0, 0};
    Ask(ImageDocHint::QueryVisibleRect, &rect);
    return rect;
}

bool ImageDoc::AddViewListener(ViewListener* listener) {
    // Duplicates are kept: a listener added twice is called twice and needs two removals. Only the
    // raw pointer is stored, so a listener must be removed before it is destroyed.
    viewListeners_.push_back(listener);
    return true;
}

bool ImageDoc::RemoveViewListener(ViewListener* listener) {
    const auto found = std::find(viewListeners_.begin(), viewListeners_.end(), listener);
    if (found == viewListeners_.end()) return false;
    viewListeners_.erase(found);
    return true;
}

void ImageDoc::NotifyCursorMoved(int value, int x, int y) {
    // Walking a copy lets a listener add or remove listeners from inside the call. One removed
    // during the walk is still called in this round, so it must outlive it.
    for (ViewListener* listener : std::vector<ViewListener*>(viewListeners_)) listener->OnCursorMoved(value, x, y);
}

void ImageDoc::NotifyViewAreaChanged(int x, int y, int width, int height) {
    for (ViewListener* listener : std::vector<ViewListener*>(viewListeners_))
        listener->OnViewAreaChanged(x, y, width, height);
}

// --- Untitled numbering ----------------------------------------------------------------------

int ImageDoc::NextUntitledNumber() {
    static std::atomic<int> next{1};
    // fetch_add returns the value before the increment, so the first call gives 1. A number is
    // used up even if its document is closed unsaved.
    return next.fetch_add(1);
}

std::string ImageDoc::UntitledTitle(int number, const char* format) { return formatText(format, number); }
