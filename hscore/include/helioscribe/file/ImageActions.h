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
// after a failure midway (hssdk::saveLeftTorn): the text then names the files that keep
// the new picture and the old one whole.
//
// Both actions also settle what ended saves of their file left beside it;
// a save that ended while writing into the file is told in the action's
// text (getText), naming where the two pictures are kept; the action holds
// what the warning needs until told() (the host has shown it), so that a
// program ended before that tells nothing less next time.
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
    int64_t getErrorCode() override { return int64_t(errorCode_); }
    // The text and the error were shown and answered: the torn saves they
    // tell of are settled.
    void told() {
        for (system::TornSave& torn : torn_) torn.told();
        torn_.clear();
    }
    // The text was answered with the choice to put the old data back: each
    // torn save's old copy goes back into its file (TornSave::putBack).
    // What failed, for the user (empty when nothing did); the saves it
    // names stay untold.
    const std::string& putBack() {
        putBackFailure_.clear();
        std::vector<system::TornSave> left;
        for (system::TornSave& torn : torn_)
            if (std::string failure = torn.putBack(); !failure.empty()) {
                putBackFailure_ += (putBackFailure_.empty() ? "" : "\n\n") + failure;
                left.push_back(std::move(torn));
            }
        torn_ = std::move(left);
        return putBackFailure_;
    }

protected:
    // Adds the torn saves to the text and keeps them until told().
    void tell(std::vector<system::TornSave>&& torn) {
        for (system::TornSave& save : torn) {
            text_ += (text_.empty() ? "" : "\n\n") + save.message();
            torn_.push_back(std::move(save));
        }
        torn.clear();
    }
    std::vector<system::TornSave> torn_;
    std::string putBackFailure_;
    bool cancelled_ = false;
    bool failed_ = false;
    std::string text_;
    std::string errorMessage_;
    uint64_t errorCode_ = 0;
};

class ImageLoadAction : public AbstractImageAction {
public:
    ImageLoadAction(const char* fileName, void* context, void* progress);
    void execute() override;

    const std::string& fileName() const { return fileName_; }
    void* context() const { return context_; }
    hssdk::ImageDocState& docState() { return docState_; }

private:
    void load();

    std::string fileName_;
    hssdk::AppProgress progress_;
    hssdk::ImageDocState docState_;
    void* context_;
};

class ImageSaveAction : public AbstractImageAction {
public:
    ImageSaveAction(void* image, void* const* curves, void* file, const char* fileName, const char* fileType,
                    void* options, void* context, void* context2, void* progress, const char* software);
    // Destroys a file object that execute never took over.
    ~ImageSaveAction() override;
    void execute() override;

    const std::string& fileName() const { return fileName_; }
    const std::string& fileType() const { return fileType_; }
    void* context() const { return context_; }
    void* context2() const { return context2_; }

private:
    void save(std::unique_ptr<system::ScratchFile>& image, std::unique_ptr<system::ScratchFile>& sideFile);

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
};

// The curve side file of an image: the path with its last extension
// (after the last '.' of the file name) replaced by ".crv".
std::string sideFileName(const std::string& imagePath);

const hssdk::ImageLoadActionServices& imageLoadActionServices();
const hssdk::ImageSaveActionServices& imageSaveActionServices();

} // namespace helioscribe::file
