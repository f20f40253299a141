// The TIFF save-option dialog: layout 106 for integer samples, 107 (with
// LogL(uv) and the bit-depth group) for floating-point ones. Its radio
// buttons are plain ones, checked here as the user picks them; the handlers
// change only the settings record, which the entry writes back after OK.

#include "SaveDialogIds.h"
#include "SaveDialogWindows.h"

#include "helioscribe/hsimageiodlg/TiffDlg.h"

#include <iterator>

namespace helioscribe::hsimageiodlg {

namespace {

constexpr MetadataBoxIds tiffBoxes{IDC_TIFF_EXIF, IDC_TIFF_ICC, IDC_TIFF_GPS, IDC_TIFF_COMMENTS};

// The radio button of each choice.
struct Choice {
    int32_t id;
    int32_t code;
};
constexpr Choice compressions[] = {{IDC_TIFF_LZW, tiffLzw},       {IDC_TIFF_ZIP, tiffZip},
                                   {IDC_TIFF_PACKBITS, tiffPackBits}, {IDC_TIFF_LOGLUV, tiffLogLuv},
                                   {IDC_TIFF_NONE, tiffNone}};
constexpr Choice byteOrders[] = {{IDC_TIFF_INTEL, tiffIntel}, {IDC_TIFF_MOTOROLA, tiffMotorola}};
constexpr Choice segmentations[] = {{IDC_TIFF_STRIPS, tiffStrips}, {IDC_TIFF_TILES, tiffTiles}};
constexpr Choice bitDepths[] = {{IDC_TIFF_HALF, tiffHalf}, {IDC_TIFF_24BIT, tiff24Bit}, {IDC_TIFF_32BIT, tiff32Bit}};

template <size_t N>
const Choice* choiceOf(const Choice (&group)[N], int32_t id) {
    for (const Choice& choice : group)
        if (choice.id == id) return &choice;
    return nullptr;
}

} // namespace

class TiffDlg : public hssdk::Dialog {
public:
    TiffDlg(hssdk::Window* parent, TiffSaveSettings* settings, hssdk::ImageSaveOptions* options)
        : hssdk::Dialog(parent, settings->isFloat ? IDD_TIFF_FLOAT : IDD_TIFF_INTEGER),
          settings_(settings),
          options_(options) {}

    hssdk::EventTable& getEventSupport() override {
        static hssdk::EventTable events;
        return events;
    }
    void registerEvents() override {
        static hssdk::LinkVoid<TiffDlg> created(&TiffDlg::onInitDialog);
        static hssdk::LinkNotify<TiffDlg> notify(&TiffDlg::onNotify);
        addLink(hssdk::kEventCreated, &created);
        addLink(hssdk::kEventNotify, &notify);
    }

    // Checks the compression's radio and unchecks the others; LogL(uv)
    // disables the bit depth (its samples are fixed), any other enables it.
    void setCompression(int32_t code) {
        for (const Choice& choice : compressions)
            if (choice.code != tiffLogLuv) setChecked(*this, choice.id, choice.code == code);
        if (!logLuv_) return;
        logLuv_->setChecked(code == tiffLogLuv);
        for (hssdk::Button* depth : depths_)
            if (depth) code == tiffLogLuv ? depth->disable() : depth->enable();
    }

private:
    void onInitDialog() {
        centerOnScreen();
        logLuv_ = controlOf<hssdk::Button>(*this, IDC_TIFF_LOGLUV);
        for (size_t i = 0; i < std::size(bitDepths); ++i) depths_[i] = controlOf<hssdk::Button>(*this, bitDepths[i].id);
        for (int32_t code : {tiffZip, tiffPackBits, tiffLogLuv})
            if (settings_->offered & uint64_t(code))
                for (const Choice& choice : compressions)
                    if (choice.code == code) setEnabled(*this, choice.id, true);
        if (settings_->compression == tiffNone) {
            setCompression(tiffNone);
        } else {
            for (const Choice& choice : compressions) setChecked(*this, choice.id, choice.code == settings_->compression);
        }
        for (const Choice& choice : byteOrders) setChecked(*this, choice.id, choice.code == settings_->byteOrder);
        for (const Choice& choice : segmentations) setChecked(*this, choice.id, choice.code == settings_->segmentation);
        for (const Choice& choice : bitDepths) setChecked(*this, choice.id, choice.code == settings_->bitDepth);
        showMetadataBoxes(*this, tiffBoxes, *options_, *settings_);
    }

    // Checks the picked radio of its group and unchecks the others; false
    // when it was checked already.
    template <size_t N>
    bool pick(const Choice (&group)[N], const Choice& picked) {
        if (isChecked(*this, picked.id)) return false;
        for (const Choice& choice : group) setChecked(*this, choice.id, &choice == &picked);
        return true;
    }

    int onNotify(intptr_t param) {
        const auto id = int32_t(reinterpret_cast<const hssdk::NotifyEventRecord*>(param)->id);
        if (const Choice* choice = choiceOf(compressions, id)) {
            if (choice->code != tiffLzw && !isChecked(*this, id)) {
                settings_->compression = choice->code;
                setCompression(choice->code);
            }
        } else if (const Choice* order = choiceOf(byteOrders, id)) {
            if (pick(byteOrders, *order)) settings_->byteOrder = order->code;
        } else if (const Choice* segmentation = choiceOf(segmentations, id)) {
            if (pick(segmentations, *segmentation)) settings_->segmentation = segmentation->code;
        } else if (const Choice* depth = choiceOf(bitDepths, id)) {
            if (pick(bitDepths, *depth)) settings_->bitDepth = depth->code;
        } else {
            takeMetadataBox(*this, tiffBoxes, id, *settings_);
        }
        return 0;
    }

    TiffSaveSettings* settings_;
    hssdk::ImageSaveOptions* options_;
    hssdk::Button* logLuv_ = nullptr;           // null in the integer layout
    hssdk::Button* depths_[3] = {};              // null in the integer layout
};

int64_t runTiffSaveDialog(void* parent, void* options) {
    return runSaveDialog<TiffDlg, TiffSaveSettings>("TIFF save options", parent, options, &readTiffDefaults,
                                                    &writeTiffSettings);
}

} // namespace helioscribe::hsimageiodlg
