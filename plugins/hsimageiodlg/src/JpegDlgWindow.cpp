// The JPEG save-option dialog: the quality on a slider coupled with a
// numeric edit over 0 to 100, and the four metadata boxes. A text that is
// not one whole number, or a number outside the range, shows white on red,
// is not taken, and keeps OK from saving.

#include "SaveDialogIds.h"
#include "SaveDialogWindows.h"

#include "helioscribe/hsimageiodlg/JpegDlg.h"
#include "helioscribe/system/NumberEntry.h"

#include <windows.h>

#include <optional>

namespace helioscribe::hsimageiodlg {

namespace {

constexpr MetadataBoxIds jpegBoxes{IDC_JPEG_EXIF, IDC_JPEG_ICC, IDC_JPEG_GPS, IDC_JPEG_COMMENTS};

} // namespace

class JpegDlg : public hssdk::Dialog {
public:
    JpegDlg(hssdk::Window* parent, JpegSaveSettings* settings, hssdk::ImageSaveOptions* options)
        : hssdk::Dialog(parent, IDD_JPEG), settings_(settings), options_(options) {}

    hssdk::EventTable& getEventSupport() override {
        static hssdk::EventTable events;
        return events;
    }
    void registerEvents() override {
        static hssdk::LinkVoid<JpegDlg> created(&JpegDlg::onInitDialog);
        static hssdk::LinkScroll<JpegDlg> scroll(&JpegDlg::onScroll);
        static hssdk::LinkNotify<JpegDlg> notify(&JpegDlg::onNotify);
        addLink(hssdk::kEventCreated, &created);
        addLink(hssdk::kEventScroll, &scroll);
        addLink(hssdk::kEventNotify, &notify);
    }

private:
    void onInitDialog() {
        centerOnScreen();
        quality_ = controlOf<hssdk::NumFormatEdit>(*this, IDC_JPEG_QUALITY);
        auto* slider = controlOf<hssdk::Slider>(*this, IDC_JPEG_SLIDER);
        if (quality_ && slider) {
            quality_->mode = hssdk::NumFormatEdit::wholeNumber;
            coupling_.attach(slider, quality_, nullptr, "%.0f", settings_->quality, minimumJpegQuality,
                             maximumJpegQuality);
        }
        showMetadataBoxes(*this, jpegBoxes, *options_, *settings_);
    }

    void onScroll(unsigned, hssdk::ScrollBar&) {
        if (!coupling_.slider) return;
        coupling_.onScroll();
        takeJpegQuality(*settings_, quality_->getValue());
    }

    int onNotify(intptr_t param) {
        const auto id = int32_t(reinterpret_cast<const hssdk::NotifyEventRecord*>(param)->id);
        if (id == IDOK && quality_ && coupling_.slider) {
            // OK (and Enter) with a marked box saves nothing: what it says
            // is not the quality that would be written.
            const std::optional<double> typed = quality_->readNumber();
            if (!typed || !takeJpegQuality(*settings_, *typed)) {
                quality_->refuse();
                return 1;
            }
        } else if (id == IDC_JPEG_QUALITY && coupling_.slider) {
            // A text that is not one number, or a quality out of range, is
            // marked, and the quality goes back to the one the box read
            // before it was typed.
            const helioscribe::system::FollowedNumber shown = helioscribe::system::followedNumber(
                quality_->readNumber(), quality_->numberBeforeTyping(),
                [](double quality) { return quality >= minimumJpegQuality && quality <= maximumJpegQuality; });
            quality_->showValid(shown.taken);
            if (shown.number && takeJpegQuality(*settings_, *shown.number)) coupling_.setValue(*shown.number, false);
            quality_->invalidate();
        } else {
            takeMetadataBox(*this, jpegBoxes, id, *settings_);
        }
        return 0;
    }

    JpegSaveSettings* settings_;
    hssdk::ImageSaveOptions* options_;
    hssdk::NumFormatEdit* quality_ = nullptr;
    hssdk::ValueSlider coupling_;
};

int64_t runJpegSaveDialog(void* parent, void* options) {
    return runSaveDialog<JpegDlg, JpegSaveSettings>("JPEG save options", parent, options, &readJpegSettings,
                                                    &writeJpegSettings);
}

} // namespace helioscribe::hsimageiodlg
