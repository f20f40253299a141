#pragma once
// Loading and saving images through the image-format plug-in.
//
// ImageLoadAction reads one file line by line into a new document state:
// the pixels in a one-layer image (buffer "source"), an 8-bit display
// buffer rendered from them, the "image", "exif" and "gps" directories,
// the display values (dynamic range in stops, exposure, gamma) and the
// red, green and blue curves of the side file (the image path with its
// last extension replaced by ".crv").
//
// ImageSaveAction writes the first buffer of an image with the directories
// of a save-options object and the image's curves into the side file of the
// same name rule. Both are written into scratch files beside their targets
// (system::ScratchFile, which the image format writes into directly) and
// put in the targets' places only once complete: a read-only target is
// refused, links lead to the file they name, attributes, access rules and
// second names stay. A failed or cancelled save removes only what it made,
// never a target's name, so an existing target stays as it was and a new
// name stays free or another's; the one exception is a target whose new
// data had to be written into it and whose old data could not be put back
// after a failure midway (hssdk::SaveError::leftTorn): the error then
// names the files that keep the new picture and the old one whole.
//
// Both actions also settle what ended saves of their file left beside it;
// a save that ended while writing into the file is told in the action's
// text (getText), naming where the two pictures are kept. A load tells it
// instead of reading the file; a save tells it once it has ended, as the
// file then is. The action holds what the warning needs until settle()
// (the host has shown it and has the user's answer), so that a program
// ended before that tells nothing less next time.
//
// Both run on the thread that calls execute, once; execute never throws.
// The flags, the text and the code are read afterwards (codes in
// hssdk/ImageActions.h). Progress and cancellation go through the host's
// "hssdk::AppProgress" object, which may be absent.

#include "hssdk/Action.h"
#include "hssdk/AppProgress.h"
#include "hssdk/Curve.h"
#include "hssdk/Image.h"
#include "hssdk/ImageActions.h"
#include "hssdk/ImageDirectory.h"
#include "hssdk/ImageDocState.h"
#include "hssdk/ImageSaveOptions.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "helioscribe/system/ScratchFile.h"

namespace helioscribe::file {

class AbstractImageAction : public hssdk::ImageAction {
public:
    bool isCancelled() override { return cancelled_; }
    bool isFailed() override { return failed_; }
    const char* getText() override { return text_.c_str(); }
    const char* getErrorMessage() override { return errorMessage_.c_str(); }
    // Settles the torn saves that the text and the error tell of with the
    // user's answer (TornSave::settle): what happened instead of the
    // answer, for the user, empty when it was carried out. The saves not
    // settled stay held, to be told again by a later program.
    const std::string& settle(hssdk::TornSaveAnswer answer) {
        settleFailure_.clear();
        for (system::TornSave& torn : torn_)
            if (std::string failure = hssdk::tornSaveSettled(torn.facts(), torn.settle(answer)); !failure.empty())
                settleFailure_ += (settleFailure_.empty() ? "" : "\n\n") + failure;
        return settleFailure_;
    }
    // The file as the action left it or found it (hssdk::FileStamp): a
    // load's before it read it, a save's once it was written.
    const hssdk::FileStamp& fileStamp() const { return fileStamp_; }
    // Looks at the files of the torn saves told of again: the text tells of
    // them as they are now.
    void examineTorn() {
        text_.clear();
        std::vector<system::TornSave> torn = std::move(torn_);
        torn_.clear();
        for (system::TornSave& save : torn) save.examine();
        tell(std::move(torn));
    }
    // What the files of the torn saves told of are, the least sure of them.
    hssdk::TornFileState tornFileState() const {
        hssdk::TornFileState state = hssdk::TornFileState::writtenSince;
        for (const system::TornSave& torn : torn_) state = std::max(state, torn.fileState());
        return state;
    }

protected:
    // Adds the warnings of the torn saves, as their files are now, to the
    // text and keeps the saves until settled.
    void tell(std::vector<system::TornSave>&& torn) {
        for (system::TornSave& save : torn) {
            text_ += (text_.empty() ? "" : "\n\n") + hssdk::tornSaveWarning(save.facts());
            torn_.push_back(std::move(save));
        }
        torn.clear();
    }
    std::vector<system::TornSave> torn_;
    std::string settleFailure_;
    hssdk::FileStamp fileStamp_;
    bool cancelled_ = false;
    bool failed_ = false;
    std::string text_;
    std::string errorMessage_;
};

class ImageLoadAction : public AbstractImageAction {
public:
    ImageLoadAction(const char* fileName, void* context, void* progress);
    // A torn save of the file is told and the file left unread: the load
    // ends cancelled, its text waiting for the host's answer (settle).
    void execute() override;
    int64_t getErrorCode() override { return int64_t(error_); }

    const std::string& fileName() const { return fileName_; }
    void* context() const { return context_; }
    hssdk::ImageDocState& docState() { return docState_; }

private:
    void load();

    std::string fileName_;
    hssdk::AppProgress progress_;
    hssdk::ImageDocState docState_;
    void* context_;
    hssdk::LoadError error_ = hssdk::LoadError::none;
};

class ImageSaveAction : public AbstractImageAction {
public:
    ImageSaveAction(void* image, void* const* curves, void* file, const char* fileName, const char* fileType,
                    void* options, void* context, void* context2, void* progress, const char* software);
    // Destroys a file object that execute never took over.
    ~ImageSaveAction() override;
    // Torn saves of the target found on the way are told once the save has
    // ended, as the target then is.
    void execute() override;
    int64_t getErrorCode() override { return int64_t(error_); }

    const std::string& fileName() const { return fileName_; }
    const std::string& fileType() const { return fileType_; }
    void* context() const { return context_; }
    void* context2() const { return context2_; }

private:
    void save(std::unique_ptr<system::ScratchFile>& image, std::unique_ptr<system::ScratchFile>& sideFile,
              std::vector<system::TornSave>& found);

    hssdk::Image image_;
    std::unique_ptr<hssdk::Curve[]> curves_;
    void* file_;
    std::string fileName_;
    std::string fileType_;
    std::string software_;
    hssdk::ImageSaveOptions options_;
    hssdk::AppProgress progress_;
    void* context_;
    void* context2_;
    hssdk::SaveError error_ = hssdk::SaveError::none;
};

// The curve side file of an image: the path with its last extension
// (after the last '.' of the file name) replaced by ".crv".
std::string sideFileName(const std::string& imagePath);

const hssdk::ImageLoadActionServices& imageLoadActionServices();
const hssdk::ImageSaveActionServices& imageSaveActionServices();

} // namespace helioscribe::file
