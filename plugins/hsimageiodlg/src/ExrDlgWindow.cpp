// The OpenEXR save-option dialog: the compression list, the EXIF box and
// the owner and comment texts, each behind its own check box. The texts are
// read when OK is pressed.

#include "SaveDialogIds.h"
#include "SaveDialogWindows.h"

#include "helioscribe/hsimageiodlg/ExrDlg.h"
#include "hssdk/App.h"

#include <iterator>

namespace helioscribe::hsimageiodlg {

// The settings belong to runSaveDialog's stack frame and are edited in place while the dialog
// runs. A cancel needs no undo here, because runSaveDialog then drops them without writing.
class ExrDlg : public hssdk::Dialog {
public:
    ExrDlg(hssdk::Window* parent, ExrSaveSettings* settings, hssdk::ImageSaveOptions* options)
        : hssdk::Dialog(parent, IDD_EXR), settings_(settings), options_(options) {}

    // One table for the class, not one per dialog; it and the links below are function statics, so
    // they outlive each dialog opened.
    hssdk::EventTable& getEventSupport() override {
        static hssdk::EventTable events;
        return events;
    }
    void registerEvents() override {
        static hssdk::LinkVoid<ExrDlg> created(&ExrDlg::onInitDialog);
        static hssdk::LinkNotify<ExrDlg> notify(&ExrDlg::onNotify);
        addLink(hssdk::kEventCreated, &created);
        addLink(hssdk::kEventNotify, &notify);
    }

private:
    void onInitDialog() {
        centerOnScreen();
        // The list position doubles as the index into exrCompressions, so lines must be added in
        // table order. A tag equal to exrCompressions[2].tagValue selects the third line.
        if (auto* list = controlOf<hssdk::ComboBox>(*this, IDC_EXR_COMPRESSION)) {
            const std::string none = hssdk::App::loadString(IDS_EXR_NONE);
            list->addString(none.empty() ? exrCompressions[0].text : none.c_str());
            for (size_t i = 1; i < std::size(exrCompressions); ++i) list->addString(exrCompressions[i].text);
            list->setSelection(settings_->compression);
        }
        // The flag is set only when EXIF entries exist, so a box with nothing to keep cannot be
        // checked.
        setChecked(*this, IDC_EXR_EXIF, settings_->keepExif);
        setEnabled(*this, IDC_EXR_EXIF, settings_->keepExif);
        showText(IDC_EXR_OWNER, IDC_EXR_OWNER_TEXT, settings_->ownerOn, settings_->owner);
        showText(IDC_EXR_COMMENT, IDC_EXR_COMMENT_TEXT, settings_->commentOn, settings_->comment);
    }

    // A tag that is there checks its box and fills its edit; without it the
    // edit is disabled until the box is checked.
    void showText(int32_t box, int32_t edit, bool on, const std::string& text) {
        setChecked(*this, box, on);
        if (auto* field = controlOf<hssdk::Edit>(*this, edit)) {
            if (on) field->setText(text.c_str());
            else field->disable();
        }
    }

    void enableEdit(int32_t edit, bool on) {
        if (auto* field = controlOf<hssdk::Edit>(*this, edit)) on ? field->enable() : field->disable();
    }

    std::string editText(int32_t edit) {
        auto* field = controlOf<hssdk::Edit>(*this, edit);
        const char* text = field ? field->getText() : nullptr;
        return text ? text : "";
    }

    int onNotify(intptr_t param) {
        switch (int32_t(reinterpret_cast<const hssdk::NotifyEventRecord*>(param)->id)) {
        case IDC_EXR_COMPRESSION:
            // Stored without a range check: exrCompressionTag answers 1 for index 0 and for an
            // index outside the table.
            if (auto* list = controlOf<hssdk::ComboBox>(*this, IDC_EXR_COMPRESSION))
                settings_->compression = list->getSelection();
            break;
        case IDC_EXR_EXIF:
            settings_->keepExif = isChecked(*this, IDC_EXR_EXIF);
            break;
        case IDC_EXR_OWNER:
            settings_->ownerOn = isChecked(*this, IDC_EXR_OWNER);
            enableEdit(IDC_EXR_OWNER_TEXT, settings_->ownerOn);
            break;
        case IDC_EXR_COMMENT:
            settings_->commentOn = isChecked(*this, IDC_EXR_COMMENT);
            enableEdit(IDC_EXR_COMMENT_TEXT, settings_->commentOn);
            break;
        // OK: the texts must be copied now, because the dialog is deleted before doModal returns
        // to the write-back. Both are copied whatever the boxes say; writeText removes the tag of
        // a cleared box or an empty text.
        case 1:
            settings_->owner = editText(IDC_EXR_OWNER_TEXT);
            settings_->comment = editText(IDC_EXR_COMMENT_TEXT);
            break;
        default:
            break;
        }
        // Every id gets 0, so OK is not held back here, unlike the 1 the JPEG dialog answers for a
        // refused quality.
        return 0;
    }

    ExrSaveSettings* settings_;
    hssdk::ImageSaveOptions* options_;
};

// writeExrSettings runs only when the dialog ends with 1.
int64_t runExrSaveDialog(void* parent, void* options) {
    return runSaveDialog<ExrDlg, ExrSaveSettings>("OpenEXR save options", parent, options, &readExrSettings,
                                                  &writeExrSettings);
}

} // namespace helioscribe::hsimageiodlg
