#pragma once
// The document actions that change an image: its bit depth
// (BitsPerSampleAction: 8 or 16-bit integers, 32-bit floats), its colour
// mode (ColorModeAction: grayscale and RGB; an alpha channel stays), and its
// geometry (WarpingAction: ResampleAction, RotateAction, MirrorAction). Each
// builds a new image beside the state's and replaces the state's image and
// "image" directory entries only when every buffer converted; the display
// values follow (see ImageChangeActions.cpp). They work on the state given
// at construction (one more reference on the caller's state object) and
// report through the progress given there.

#include "document/DocActions.h"

#include "hssdk/AppProgress.h"
#include "hssdk/ImageBuffer.h"

#include <cstdint>
#include <string>
#include <utility>

class BitsPerSampleAction : public AbstractImageDocAction {
public:
    BitsPerSampleAction(int64_t bits, const hssdk::ImageDocState& state, const hssdk::AppProgress& progress);
    void execute() override;

    int64_t bits;
    hssdk::AppProgress progress;
};

// Modes are TIFF PhotometricInterpretation values: 0 and 1 grayscale, 2 RGB.
class ColorModeAction : public AbstractImageDocAction {
public:
    ColorModeAction(int32_t fromMode, int32_t toMode, const hssdk::ImageDocState& state,
                    const hssdk::AppProgress& progress);
    void execute() override;

    int32_t fromMode;
    int32_t toMode;
    hssdk::AppProgress progress;
};

class WarpingAction : public AbstractImageDocAction {
public:
    WarpingAction(const hssdk::ImageDocState& state, const hssdk::AppProgress& progress);
    void execute() override;
    bool buildsBeside() const override { return true; }

    // The result's (width, height).
    virtual std::pair<int32_t, int32_t> getTargetSize() = 0;
    // Warps one buffer into its new buffer; throws ImageDocException (code 3).
    virtual void warp(const hssdk::ImageBuffer& source, const hssdk::ImageBuffer& destination,
                      hssdk::Progress* progress) = 0;

    hssdk::AppProgress progress;

protected:
    // The state's present size (entries 256 and 257 of "image").
    std::pair<int32_t, int32_t> presentSize();
    // errorCode 3 and the message as an ImageDocException.
    [[noreturn]] void warpFailed(unsigned messageId);
};

class ResampleAction : public WarpingAction {
public:
    // filter null: "bell".
    ResampleAction(int32_t width, int32_t height, double blur, const char* filter, const hssdk::ImageDocState& state,
                   const hssdk::AppProgress& progress);
    std::pair<int32_t, int32_t> getTargetSize() override { return {width, height}; }
    void warp(const hssdk::ImageBuffer& source, const hssdk::ImageBuffer& destination,
              hssdk::Progress* progress) override;

    int32_t width;
    int32_t height;
    double blur;
    std::string filter;
};

class RotateAction : public WarpingAction {
public:
    // angle in degrees, 0 to 360; overflow and colour as the warping
    // service takes them; filter null: "bell".
    RotateAction(double angle, const char* filter, int32_t overflow, int32_t colour, bool keepSize,
                 const hssdk::ImageDocState& state, const hssdk::AppProgress& progress);
    std::pair<int32_t, int32_t> getTargetSize() override;
    void warp(const hssdk::ImageBuffer& source, const hssdk::ImageBuffer& destination,
              hssdk::Progress* progress) override;

    // The bounding box of a width x height image rotated by the angle.
    static std::pair<int32_t, int32_t> rotatedSize(double angle, int32_t width, int32_t height);

    double angle;
    int32_t overflow;
    int32_t colour;
    bool keepSize;
    std::string filter;
};

// mode 1: vertical flip (top to bottom); any other: horizontal.
class MirrorAction : public WarpingAction {
public:
    MirrorAction(int32_t mode, const hssdk::ImageDocState& state, const hssdk::AppProgress& progress);
    std::pair<int32_t, int32_t> getTargetSize() override { return presentSize(); }
    void warp(const hssdk::ImageBuffer& source, const hssdk::ImageBuffer& destination,
              hssdk::Progress* progress) override;

    int32_t mode;
};
