#pragma once
// The HDR display options of an image document: exposure (EV), gamma and
// offset, each a slider with an edit, shown live while they move; a box
// whose text is no number is shown white on red and moves nothing. OK
// keeps the new values (while a box holds no number it keeps the dialog
// open, with the keys in that box), Cancel (or closing the window) puts
// back those the document had when the dialog opened, "Default" sets
// gamma 2.2, offset 0 and the document's default exposure.
//
// The dialog is an SDK form of template 403 like a plug-in's, placed in a
// tool frame by its creator. It keeps the document in preview mode for its
// whole life and re-renders the display through a pipeline of its own; the
// document is reached through the Document interface, which the creator
// implements over its document.
//
// Threads: the handlers run on the GUI thread and cancel and wait for the
// pipeline before they change a value or the display curves its stages read.

#include "hssdk/ActionQueue.h"
#include "hssdk/ImageBuffer.h"
#include "hssdk/ImageUtil.h"
#include "hssdk/gui/Controls.h"
#include "hssdk/gui/Dialog.h"

#include "helioscribe/image/PixelFormat.h"
#include "helioscribe/image/RegionRunner.h"

#include <memory>

class DisplayOptionsDlg : public hssdk::Form {
public:
    // Template and control ids.
    enum : int32_t {
        TemplateId = 403,
        GammaSlider = 5000,
        GammaEdit = 5001,
        OffsetSlider = 5003,
        OffsetEdit = 5004,
        ExposureSlider = 5005,
        ExposureEdit = 5006,
        DefaultButton = 5010,
    };

    // What the dialog reads and changes of its document.
    class Document {
    public:
        virtual ~Document() = default;
        virtual double getGamma() = 0;
        virtual double getExposure() = 0;
        virtual double getOffset() = 0;
        virtual double getDefaultExposure() = 0;
        virtual void setGamma(double gamma, bool redraw) = 0;
        virtual void setExposure(double ev, bool redraw) = 0;
        virtual void setOffset(double offset, bool redraw) = 0;
        virtual void setRawPreview(bool raw) = 0;
        // A full-size preview without extra buffers; false when refused.
        virtual bool beginPreview() = 0;
        virtual void endPreview(bool keep) = 0;
        // The whole view redrawn from the display buffer (any thread).
        virtual void updatePreview() = 0;
        virtual hssdk::ImageBuffer getImageBuffer() = 0;
        virtual hssdk::ImageBuffer getDisplayBuffer() = 0;
    };

    // The form of template 403 (parent null: the main window), not yet
    // made; reads the document's values. The pipeline has "cpu.count"
    // workers.
    DisplayOptionsDlg(std::unique_ptr<Document> document, hssdk::Window* parent = nullptr);
    ~DisplayOptionsDlg() override;

    hssdk::EventTable& getEventSupport() override;
    void registerEvents() override;

    void onCreated();
    void onScroll(unsigned code, hssdk::ScrollBar& bar);
    int onNotify(intptr_t record);
    void onDestroy();

    // What tests look at.
    bool isPreviewing() const { return previewBegun_; }
    bool isAccepted() const { return accepted_; }
    Document& document() { return *document_; }

private:
    struct Parameter;
    void change(int32_t sliderId, double value);
    void restart();
    void stopPipeline();
    void setCurves(double gamma);
    // The first box, exposure first, whose text is no number; null when
    // every box reads.
    hssdk::NumFormatEdit* unreadBox();

    static void renderRegion(helioscribe::image::RegionJob* job);
    static void updatePreview(void* dialog);

    hssdk::ValueSlider gamma_, exposure_, offset_;
    std::unique_ptr<Document> document_;
    hssdk::DisplayLookup* curves_ = nullptr;
    std::unique_ptr<hssdk::ActionPipeline> pipeline_;
    bool stagesAdded_ = false;
    // The regions of the re-render: bands of whole rows.
    int32_t renderBand_[2]{};
    double currentExposure_ = 0.0, currentOffset_ = 0.0;
    double initialGamma_ = 1.0, initialExposure_ = 0.0, initialOffset_ = 0.0;
    bool accepted_ = false;
    // Whether this dialog's beginPreview succeeded: only that preview is
    // ended, never one of another component.
    bool previewBegun_ = false;
};
