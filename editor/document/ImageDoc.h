#pragma once
// The image document: one open image with its metadata ("image", EXIF and
// GPS directories), its camera response curves and its HDR display values
// (exposure, gamma, offset). The template "ImageTemplate" makes it with one
// image frame and one image view.
//
// The document never calls its views directly: it tells them (UpdateAllViews)
// or asks them (FindView) through the framework's view notification, with a
// code of ImageDocHint and one pointer-sized parameter described there.
//
// Counting: pendingActions counts the actions and saves started on the
// document and not yet finished (busy while above 0); it changes atomically
// because plug-ins start saves from any thread. The numbering of untitled
// documents is one counter for the run that starts at 1 and is never reset.
//
// Threads: the user-interface thread makes, opens, closes and names the
// document and changes its display values; GetState and the queries of the
// view (hints 111 to 115) also run on workers.

#include "hssdk/Curve.h"
#include "hssdk/FileStamp.h"
#include "hssdk/Image.h"
#include "hssdk/ImageBuffer.h"
#include "hssdk/ImageDirectory.h"
#include "hssdk/ImageDocState.h"

#include "tyx/Document.h"

#include "app/ActionRunner.h"
#include "document/UndoHistory.h"

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

namespace hssdk {
class ImageLoadAction;
struct PreviewBufferDescription;
}
namespace tyx {
class View;
}

// The codes of the view notification (0x7E03) between an image document and
// its views, with the parameter each carries. "tell" codes go to every view
// (true when every view that handled it answered true), "ask" codes stop at
// the first view that answers true.
struct ImageDocHint {
    enum : UINT {
        // tell, null or a pointer to the loaded state's display buffer
        // (hssdk::ImageBuffer): the views size themselves to the image; after
        // an open, false fails the open.
        ImageOpened = tyx::Document::kContentsInitialised,  // 3
        // tell, no parameter: the document closed.
        DocumentClosed = tyx::Document::kDocumentClosed,    // 4
        // tell, null or an ImageChangedRecord: redraw from the document.
        ImageChanged = 100,
        // tell, no parameter: rebuild the display from the document (undo, redo).
        StateApplied = 102,
        // tell, no parameter: the document was saved, or its file no longer
        // holds any of its states (title, path, modified flag changed).
        Saved = 103,
        // tell, pointer to a byte "redraw now" (0 or 1).
        GammaChanged = 104,
        DisplayChanged = 105,
        // tell, pointer to an action request record: the view sends it to
        // the main frame (AppFrameMessage::RunAction).
        RunAction = 106,
        // tell, pointer to an ImageErrorRecord: an error box.
        ShowError = 107,
        // tell, pointer to the first preview hssdk::ImageBuffer; all true =
        // preview accepted.
        BeginPreview = 108,
        // tell, null or a pointer to a 64-bit keep flag.
        EndPreview = 109,
        // tell, pointer to a PreviewUpdateRecord.
        UpdatePreview = 110,
        // ask, pointer to a RECT set to 0: the view writes (0, 0, width, height).
        QueryViewSize = 111,
        // ask, null: the image view answers true.
        QueryView = 112,
        // ask, pointer to an hssdk::ImageBuffer pointer: the displayed buffer.
        QueryDisplayBuffer = 113,
        // ask, pointer to an hssdk::Curve pointer: the display (gamma) curve.
        QueryDisplayCurve = 114,
        // ask, pointer to a RECT set to 0: the visible image rectangle.
        QueryVisibleRect = 115,
    };
};

// Parameter of ImageDocHint::ImageChanged: the new display buffer or null;
// afterAction 1 after an action, 0 after a load into a new document.
struct ImageChangedRecord {
    hssdk::ImageBuffer* displayBuffer;
    int64_t afterAction;
};

// Parameter of ImageDocHint::ShowError: two UTF-8 texts.
struct ImageErrorRecord {
    const char* text;
    const char* caption;
};

// Parameter of ImageDocHint::UpdatePreview: the preview buffer (null: the
// source), the region (null: the whole image) and 1 to redraw it now.
struct PreviewUpdateRecord {
    hssdk::ImageBuffer* buffer;
    const RECT* region;
    int32_t redraw;
};

// The image frame follows the cursor and the visible area through this.
class ViewListener {
public:
    virtual ~ViewListener() = default;
    // value: the view's own, unused by the frame; x, y in image pixels,
    // -1, -1 when the cursor left the image.
    virtual void OnCursorMoved(int value, int x, int y) = 0;
    virtual void OnViewAreaChanged(int x, int y, int width, int height) = 0;
};

class ImageDoc : public tyx::Document, public UndoHistory {
    TYX_DISPATCH_CLASS(ImageDoc)
public:
    // Kinds of document.
    enum Kind : int32_t { Constructed = 1, Untitled = 2, WithFile = 3 };

    // Made by the template "ImageTemplate" (no parent): an empty image,
    // three empty directories, no curves, gamma 1.
    explicit ImageDoc(intptr_t resourceId = 0, tyx::Document* parent = nullptr);
    ~ImageDoc() override;

    // --- The framework's document operations ------------------------------------------
    // "Unnamed-%d" (string 32949) with the next number, modified, hint 3.
    bool OnNewDocument() override;
    // Takes the finished load of the path (AcceptLoadResult) and tells hint
    // 3 with its display buffer; no load or a refusing view: hint 4, false.
    bool OnOpenDocument(const char* path) override;
    bool OnCloseDocument() override;
    // False while an open document has unsaved changes.
    bool CanClose() override;
    bool IsOpen() override { return open_ != 0; }

    // --- Loading and saving (the main frame) ------------------------------------------
    // The load finished for the path, taken from the main frame's pending
    // loads, with its state restored into the document; null when none.
    hssdk::ImageLoadAction* AcceptLoadResult(const char* path);
    // A finished load into this new document; false when there was none.
    bool ImportLoadedImage(const char* path);
    // Saved under path: title, path, format name as typed, not modified,
    // kind 3, hint 103.
    void SetSavedPath(const char* path);
    // A save left the document's file neither the old picture nor the new:
    // no state is the file's any more, so every state counts as modified
    // (after undo and redo too) until a save completes.
    void LoseSavedState();
    // The file as the document last read or saved it (hssdk::FileStamp):
    // set from the load it took and by the main frame after each save of
    // it. A Save over a file that is no longer so asks first.
    void SetFileStamp(const hssdk::FileStamp& stamp) { fileStamp_ = stamp; }
    const hssdk::FileStamp& GetFileStamp() const { return fileStamp_; }
    // The curve side file was written.
    void ClearCurveFlag() { curvesToSave_ = 0; }

    // --- State --------------------------------------------------------------------------
    // A new state holding (sharing) the image, the displayed buffer, the
    // directories, the four values and the curves. Any thread.
    hssdk::ImageDocState GetState();
    // Everything from an action's or a load's state; no hint, modified kept.
    void RestoreState(const hssdk::ImageDocState& state);
    // A saved state back (undo, redo): buffer 0 of layer 0, the values, the
    // state's "image" entries merged over the document's; hint 102.
    void ApplyState(const hssdk::ImageDocState& state, bool modified);
    // modified = 1, then hint 100 with the record (or null).
    void NotifyImageChanged(ImageChangedRecord* record);

    // --- Image ----------------------------------------------------------------------------
    hssdk::Image& GetImage() { return image_; }
    // Buffer 0 of layer 0, or an empty buffer.
    hssdk::ImageBuffer GetImageBuffer() const;
    hssdk::ImageDirectory& GetDirectory() { return directory_; }
    hssdk::ImageDirectory& GetExif() { return exif_; }
    hssdk::ImageDirectory& GetGps() { return gps_; }
    // index 0 to 2 (red, green, blue); a null handle in curve 0 means none.
    hssdk::Curve& GetCurve(int index) { return curves_[index]; }
    bool HasCurves() const { return curves_[0].handle != nullptr; }
    int GetWidth() const { return width_; }
    int GetHeight() const { return height_; }

    // Tags of the "image" directory, 1 when absent.
    int GetPhotometric() const;
    int GetSampleFormat() const;
    int GetBitsPerSample() const;
    // The number of values of tag 258 (0 without the tag).
    int GetChannelCount() const;
    bool IsFloatImage() const;
    // 0 no extra channel, else ExtraSamples value 0 (1 associated, 2
    // unassociated; 2 without the tag).
    int GetAlphaType() const;
    // Whether the editor's own operations take the image: 8/16-bit samples
    // of format 1, 2 or 4 or 32-bit float; grey of one channel or RGB of 3
    // or 4 equal channels.
    bool IsEditable() const;
    // Value 0 of the tag, 1 for a null directory, a missing tag or no values.
    static int32_t getDirectoryTagValue(const hssdk::ImageDirectory& directory, uint32_t tag);

    // --- Names ------------------------------------------------------------------------------
    const std::string& GetTitle() const { return title_; }
    const std::string& GetPath() const { return path_; }
    const std::string& GetFormatName() const { return formatName_; }
    int32_t GetKind() const { return kind_; }
    bool IsModified() const { return modified_ != 0; }
    // Unmodified: the picture on show counts as the file's; modified: as a
    // change not in the file.
    void SetModified(bool modified);
    bool CurvesToSave() const { return curvesToSave_ != 0; }
    bool IsSaveable() const { return saveable_ != 0; }

    // --- Busy -------------------------------------------------------------------------------
    void AddPendingAction() { pendingActions_.fetch_add(1); }
    void RemovePendingAction() { pendingActions_.fetch_sub(1); }
    int32_t GetPendingActions() const { return pendingActions_.load(); }
    bool IsBusy() const { return GetPendingActions() != 0; }

    // --- Display values (user-interface thread) ---------------------------------------------
    double GetExposure() const { return exposure_; }
    double GetGamma() const { return gamma_; }
    double GetOffset() const { return offset_; }
    double GetDefaultExposure() const { return defaultExposure_; }
    double GetStateValue1() const { return stateValue1_; }
    // Store the value and tell hint 104 (gamma) or 105 with the redraw byte.
    void SetGamma(double gamma, bool redraw);
    void SetExposure(double ev, bool redraw);
    void SetOffset(double offset, bool redraw);
    // False when "helio.no.display.update" was set at construction.
    bool IsDisplayUpdate() const { return displayUpdate_ != 0; }
    bool IsPreviewActive() const { return previewActive_ != 0; }
    bool IsRawPreview() const { return rawPreview_ != 0; }
    void SetRawPreview(bool raw) { rawPreview_ = raw ? 1 : 0; }

    // --- Preview (ImageDocPreview.cpp) -----------------------------------------------------
    // The image's size; with useViewSize 1 the size the view answers to
    // hint 111 when that is not empty.
    SIZE GetPreviewSize(int useViewSize);
    // Refused (false, nothing sent, buffers kept) while busy or previewing.
    // Entry 0 becomes the source at the preview size (the image buffer
    // itself at the image's size, else a "source" resampled to it), then
    // one buffer per description; hint 108 with entry 0. A buffer that
    // cannot be made: the view's "Insufficient view memory" box, false. A
    // view refusing: false, no box. GUI thread.
    bool BeginPreview(int useViewSize, uint64_t count, const hssdk::PreviewBufferDescription* descriptions);
    // record: the pipeline's region job (helioscribe::image::RegionJob),
    // its rectangle and its region 1 go to the views with the display
    // update flag; null: the whole image, redrawn. Only while previewing;
    // any thread.
    void UpdatePreview(const void* record);
    // Hint 109 with the keep flag (null when there are no buffers or the
    // document is not open), then no preview and no buffers. Only while
    // previewing.
    void EndPreview(bool keep);
    // Null for an index outside the list.
    hssdk::ImageBuffer* GetPreviewBuffer(int64_t index);
    uint64_t GetPreviewBufferCount() const { return previewBuffers_.size(); }

    // --- Views ------------------------------------------------------------------------------
    // The view answering hint 112, or null.
    tyx::View* GetImageView();
    // The buffer (curve) a view reports for hint 113 (114), or null.
    hssdk::ImageBuffer* GetDisplayBuffer();
    hssdk::Curve* GetDisplayCurve();
    // The rectangle of hint 115; zeros when no view answers.
    RECT GetVisibleRect();
    // Appends; true.
    bool AddViewListener(ViewListener* listener);
    // Removes the first match; false when it was not registered.
    bool RemoveViewListener(ViewListener* listener);
    void NotifyCursorMoved(int value, int x, int y);
    void NotifyViewAreaChanged(int x, int y, int width, int height);

    // --- Image changes (ImageDocActions.cpp) -------------------------------------------
    // Each builds its action on a snapshot of the state and hands it to
    // ExecuteAction; false (nothing runs) when the document refuses: not
    // editable or busy for the warping ones; busy, an unchanged value, a
    // mode above 2 or a depth other than 8, 16 and 32 for SetColorMode and
    // SetBitsPerSample (a later completion would restore an older
    // snapshot over a change still running).
    bool FlipHorizontal(int async, ActionCallback callback, void* data);
    bool FlipVertical(int async, ActionCallback callback, void* data);
    bool Rotate(double angle, const char* filter, int overflow, uint32_t colour, bool keepSize, int async,
                ActionCallback callback, void* data);
    bool Resample(int width, int height, double blur, const char* filter, int async, ActionCallback callback,
                  void* data);
    bool SetColorMode(int photometric, bool undoable, bool showProgress, int async, ActionCallback callback,
                      void* data);
    bool SetBitsPerSample(int64_t bits, bool undoable, bool showProgress, int async, ActionCallback callback,
                          void* data);
    // Wraps the action for undo when asked, shows it as a task and requests
    // it; the document owns nothing of it afterwards. False when it could
    // not be requested.
    bool ExecuteAction(AbstractImageDocAction* action, hssdk::AppProgress& progress, bool undoable,
                       bool showProgress, int async, ActionCallback callback, void* data);
    // Counts the action as pending and sends it through the view to the
    // main frame's runner (hint 106); a null owner is this document.
    void RequestAction(hssdk::ImageAction* action, int async, ActionCallback callback, void* data,
                       ActionCompletion completion, void* owner);
    // Completions on the GUI thread: an action of ExecuteAction, an undo,
    // a redo.
    static void OnActionDone(void* document, hssdk::ImageAction* action, bool cancelled);
    static void OnUndoDone(void* document, hssdk::ImageAction* action, bool cancelled);
    static void OnRedoDone(void* document, hssdk::ImageAction* action, bool cancelled);

    // --- Undo history hooks -------------------------------------------------------------
    hssdk::ImageDocState HistoryState() override { return GetState(); }
    bool HistoryModified() override { return IsModified(); }
    uint64_t HistoryVersion() override { return version_; }
    std::string HistoryTitle() override { return GetTitle(); }
    // A state that comes back differs from the file in every version but
    // the one last saved or opened: modified unless it is that one.
    void HistoryApply(const hssdk::ImageDocState& state, bool modified, uint64_t version) override;
    void RequestHistoryAction(hssdk::ImageAction* action, bool undo) override;
    // On the GUI thread an error box of the view (hint 107); from other
    // threads the main frame's, posted, so no thread waits for the user.
    void ShowHistoryError(const std::string& text, const std::string& caption) override;

    // --- Untitled numbering ----------------------------------------------------------------
    // The title format of an untitled document (string 32949).
    static constexpr const char* UntitledFormat = "Unnamed-%d";
    // The next number, 1 for the run's first untitled document.
    static int NextUntitledNumber();
    // A version number no picture of the run has had yet (never 0).
    static uint64_t NewVersion();
    // The title of untitled document number (format with one %d).
    static std::string UntitledTitle(int number, const char* format = UntitledFormat);

protected:
    // Tells every view, asks until one answers (the framework's walks).
    bool Tell(UINT hint, const void* parameter = nullptr);
    tyx::View* Ask(UINT hint, void* parameter);

    int32_t open_ = 0;
    int32_t modified_ = 0;
    // The version of the picture on show, and the one its file holds (none,
    // 0, for a document that has no file yet or whose file a save tore).
    std::atomic<uint64_t> version_{NewVersion()};
    uint64_t savedVersion_ = version_;
    hssdk::FileStamp fileStamp_;
    int32_t curvesToSave_ = 0;
    int32_t kind_ = Constructed;
    int32_t previewActive_ = 0;
    int32_t rawPreview_ = 1;
    std::atomic<int32_t> pendingActions_{0};
    int32_t saveable_ = 1;
    std::string title_;
    std::string path_;
    std::string formatName_;
    hssdk::Image image_;
    std::vector<hssdk::ImageBuffer> previewBuffers_;
    std::vector<ViewListener*> viewListeners_;
    double stateValue1_ = 0.0;
    double defaultExposure_ = 0.0;
    double exposure_ = 0.0;
    double gamma_ = 1.0;
    double offset_ = 0.0;
    int32_t width_ = 0;
    int32_t height_ = 0;
    hssdk::ImageDirectory directory_;
    hssdk::ImageDirectory exif_;
    hssdk::ImageDirectory gps_;
    hssdk::Curve curves_[3];
    int32_t displayUpdate_ = 1;
};
