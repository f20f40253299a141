/*
 * Changes the bit depth, colour mode, size, angle or orientation of an image by building a new
 * image beside the present one. An action gives the state a directory of its own, converts the
 * buffers layer by layer, and sets the new image after the last buffer is done, so a failure
 * halfway leaves the old image in the state. The warping actions share one execute and supply the
 * target size and pixel work through getTargetSize and warp. Failures travel as exceptions to the
 * handlers in execute, which record an error code and message.
 */
#include "document/ImageChangeActions.h"

#include "app/HelioscribeApp.h"
#include "app/CommandIds.h"
#include "app/FormatText.h"
#include "app/ResourceIds.h"
#include "document/DocState.h"

#include "hssdk/DisplayBufferUtil.h"
#include "hssdk/Image.h"
#include "hssdk/ImageDirectory.h"
#include "hssdk/ImageUtil.h"
#include "hssdk/ImageWarping.h"

#include <cmath>
#include <new>

namespace {

// TIFF tag numbers. BitsPerSample and SampleFormat hold one value per channel, which is why they
// are rewritten with a count and why that count can serve as the number of channels.
constexpr uint32_t tagWidth = 256, tagLength = 257, tagBitsPerSample = 258, tagPhotometric = 262,
                   tagSampleFormat = 339;

// Replaces the entry of the tag by a SHORT entry of count equal values.
void replaceShorts(hssdk::ImageDirectory& directory, uint32_t tag, uint64_t count, int32_t value) {
    // A fresh entry is built because the old one may be shared with the document's directory,
    // where a change in place would show.
    hssdk::ImageDirectoryEntry entry(tag, hssdk::entryShort, 0);
    for (uint64_t i = 0; i < count; ++i) entry.append(value);
    directory.remove(tag);
    directory.add(entry);
}

// A size as ImageWidth or ImageLength: SHORT while it fits, else LONG.
void replaceSize(hssdk::ImageDirectory& directory, uint32_t tag, int32_t value) {
    directory.remove(tag);
    directory.addEntry(tag, value > 65535 ? hssdk::entryLong : hssdk::entryShort, 1, value);
}

const hssdk::ImageBufferServices& pixels() { return *hssdk::imageBufferServices; }

// The new buffer of a conversion or warp: the source's layout with the
// changes given; an empty client when the core cannot make it.
hssdk::ImageBuffer newBuffer(const hssdk::ImageBuffer& source, int32_t width, int32_t height, uint64_t channels,
                             uint64_t bits, uint32_t sampleFormat, uint32_t photometric) {
    return hssdk::ImageBuffer(width, height, channels, bits, sampleFormat, photometric,
                              pixels().getName(source.handle), nullptr, 0);
}

// The dynamic range of a float buffer in stops; 0 without a positive
// luminance, which leaves no range to show.
double dynamicStops(const hssdk::ImageBuffer& buffer) {
    // The factor is 1 / ln 2, so the result is the base-2 logarithm of the ratio: a ratio of 1024
    // gives 10 stops. The test for a finite, positive ratio keeps infinities and NaN out of the
    // state.
    if (!buffer.handle) return 0.0;
    const double ratio = hssdk::ImageUtil::getDynamicRange(buffer);
    return std::isfinite(ratio) && ratio > 0 ? std::log(ratio) * 1.4426950408889634 : 0.0;
}

std::string depthName(int64_t bits) {
    // A depth other than 16 or 32 gets the 8-bit label.
    const unsigned id = bits == 16 ? CMD_IMAGE_16_BIT : bits == 32 ? CMD_IMAGE_32_BIT : CMD_IMAGE_8_BIT;
    return programText(IDS_CONVERTING) + programText(id);
}

} // namespace

// --- Bit depth --------------------------------------------------------------

BitsPerSampleAction::BitsPerSampleAction(int64_t bits, const hssdk::ImageDocState& state,
                                         const hssdk::AppProgress& progress)
    : AbstractImageDocAction(state), bits(bits), progress(progress) {
    text = "change bits per sample";
    // Set in advance as the text for a failed pixel copy, which execute throws. It does not mark
    // the action as failed; that depends on errorCode alone.
    errorMessage = programText(IDS_CONVERT_NO_MEMORY);
    name = depthName(bits);
    // The present depth must be read here, before execute replaces the tag, so that the undo name
    // can show both the old and the new depth.
    const int present = docstate::firstValue(docstate::directory(this->state), tagBitsPerSample);
    undoName = formatText(programText(IDS_DEPTH_CHANGE).c_str(), present, int(bits));
}

void BitsPerSampleAction::execute() {
    try {
        hssdk::Image newImage;
        const hssdk::Image image = docstate::image(state);
        // From here on the tags can be changed without touching the document's directory. The
        // channel count is the number of BitsPerSample values: 8, 8, 8 gives 3.
        hssdk::ImageDirectory directory = docstate::ownDirectory(state);
        const uint64_t channels = docstate::valueCount(directory, tagBitsPerSample);
        // In TIFF, SampleFormat 3 is IEEE floating point and 1 is unsigned integer, so a depth of
        // 32 bits means float here.
        const uint32_t sampleFormat = bits == 32 ? 3 : 1;
        for (int64_t l = 0; l < image.getLayerCount(); ++l) {
            const hssdk::ImageLayer layer = image.getLayer(l);
            hssdk::ImageLayer converted(layer.getName());
            for (int64_t b = 0; b < layer.getBufferCount(); ++b) {
                const hssdk::ImageBuffer source = layer.getBuffer(b);
                const hssdk::ImageBuffer target =
                    newBuffer(source, pixels().getWidth(source.handle), pixels().getHeight(source.handle),
                              channels, uint64_t(bits), sampleFormat, uint32_t(pixels().getPhotometric(source.handle)));
                if (!target.handle) {
                    // The code is set before the throw because the bad_alloc handler fills in a
                    // code only when there is none yet; this failure therefore keeps 2.
                    errorCode = 2;
                    throw std::bad_alloc();
                }
                // The last three arguments are where the warping redraw passes curves, exposure
                // and offset. Null and zeros convert the stored pixels without display
                // corrections.
                if (!hssdk::ImageUtil::copy(source, nullptr, target, nullptr, nullptr, 0.0f, 0.0f)) {
                    errorCode = 1;
                    throw ImageDocException(errorMessage);
                }
                converted.addBuffer(target, pixels().getName(source.handle));
            }
            newImage.addLayer(converted);
        }
        // The copy takes no progress object, so the whole share is added in one step once the
        // buffers are converted.
        progress.addProgress(1.0f);
        replaceShorts(directory, tagBitsPerSample, channels, int32_t(bits));
        docstate::setImage(state, newImage);
        // Integer depths fall back to a gamma of 1, while a change to 32 bits keeps the state's
        // gamma. The exposure starts again at 0 for both.
        if (bits <= 31) docstate::setGamma(state, 1.0);
        docstate::setExposure(state, 0.0);
        // A float image has a range to show, and with it the display
        // exposure controls; an integer image has none.
        docstate::setDynamicRange(state, bits == 32 ? dynamicStops(docstate::firstBuffer(newImage)) : 0.0);
        replaceShorts(directory, tagSampleFormat, channels, int32_t(sampleFormat));
    } catch (const std::bad_alloc&) {
        errorMessage = "image change bits per sample: memory exhausted!";
        if (errorCode == 0) errorCode = 1;
    } catch (const std::exception& e) {
        errorMessage = e.what();
        errorCode = 1;
    }
    // A cancel does not take the new image out of the state again; the mark is what keeps the
    // document from applying it. It is read after the handlers, so an action can be both failed
    // and cancelled.
    if (progress.isCancelled()) cancelled = true;
}

// --- Colour mode ------------------------------------------------------------

ColorModeAction::ColorModeAction(int32_t fromMode, int32_t toMode, const hssdk::ImageDocState& state,
                                 const hssdk::AppProgress& progress)
    : AbstractImageDocAction(state), fromMode(fromMode), toMode(toMode), progress(progress) {
    text = programText(IDS_MODE_CHANGE);
    errorMessage = programText(IDS_CONVERT_NO_MEMORY);
    // The modes are TIFF photometric values: 0 and 1 are the two grey scales and 2 is RGB. Hence
    // the test for less than 2 here and in execute.
    name = programText(IDS_CONVERTING) + programText(toMode < 2 ? CMD_IMAGE_GRAYSCALES : CMD_IMAGE_RGB);
    undoName = programText(toMode < 2 ? IDS_TO_GRAYSCALES : IDS_TO_RGB);
}

void ColorModeAction::execute() {
    try {
        hssdk::Image newImage;
        const hssdk::Image image = docstate::image(state);
        hssdk::ImageDirectory directory = docstate::ownDirectory(state);
        const uint64_t colours = toMode < 2 ? 1 : 3;
        // Starts at the plain colour count for an image without buffers. After the loops it holds
        // the last buffer's count, which the directory takes, so the buffers are expected to have
        // the same number of channels.
        uint64_t channels = colours;
        for (int64_t l = 0; l < image.getLayerCount(); ++l) {
            const hssdk::ImageLayer layer = image.getLayer(l);
            hssdk::ImageLayer converted(layer.getName());
            for (int64_t b = 0; b < layer.getBufferCount(); ++b) {
                const hssdk::ImageBuffer source = layer.getBuffer(b);
                const uint64_t sourceChannels = pixels().getChannels(source.handle);
                // A count of 2 or 4 means grey or RGB plus one extra channel, and the target gets
                // an extra channel too. RGB with an extra channel (4) becomes grey with 2; grey
                // with 2 becomes 4; plain RGB (3) becomes 1.
                channels = colours + (sourceChannels == 2 || sourceChannels == 4 ? 1 : 0);
                const hssdk::ImageBuffer target =
                    newBuffer(source, pixels().getWidth(source.handle), pixels().getHeight(source.handle), channels,
                              pixels().getBitsPerSample(source.handle),
                              uint32_t(pixels().getSampleFormat(source.handle)), uint32_t(toMode));
                if (!target.handle) {
                    errorCode = 2;
                    throw std::bad_alloc();
                }
                if (!hssdk::ImageUtil::convertPhotometric(source, fromMode, target, toMode, &progress)) {
                    errorCode = 1;
                    throw ImageDocException(errorMessage);
                }
                converted.addBuffer(target, pixels().getName(source.handle));
            }
            newImage.addLayer(converted);
        }
        // Both values are read before the entries are replaced, since replaceShorts removes the
        // old ones. They are then repeated for the new channel count: 8, 8, 8 turned to grey
        // becomes a single 8.
        const int32_t bits = docstate::firstValue(directory, tagBitsPerSample);
        const int32_t sampleFormat = docstate::firstValue(directory, tagSampleFormat);
        replaceShorts(directory, tagBitsPerSample, channels, bits);
        replaceShorts(directory, tagSampleFormat, channels, sampleFormat);
        const hssdk::ImageDirectoryEntry photometric = directory.find(tagPhotometric);
        if (photometric.handle) {
            // The new entry keeps the old type and any further values; value 0 alone becomes the
            // new mode. A directory without this tag does not gain one.
            hssdk::ImageDirectoryEntry changed(tagPhotometric, photometric.getType(), 0);
            for (uint64_t i = 0; i < photometric.getCount(); ++i)
                changed.append(i == 0 ? toMode : photometric.getInt(i));
            directory.remove(tagPhotometric);
            directory.add(changed);
        }
        docstate::setImage(state, newImage);
        if (bits <= 31) docstate::setGamma(state, 1.0);
    } catch (const std::bad_alloc&) {
        errorMessage = "image color mode: memory exhausted!";
        if (errorCode == 0) errorCode = 1;
    } catch (const std::exception& e) {
        errorMessage = e.what();
        errorCode = 1;
    }
    if (progress.isCancelled()) cancelled = true;
}

// --- Warping ----------------------------------------------------------------

WarpingAction::WarpingAction(const hssdk::ImageDocState& state, const hssdk::AppProgress& progress)
    : AbstractImageDocAction(state), progress(progress) {}

// The size comes from the directory tags, not from the buffers, and is 0 where a tag is missing.
// RotateAction also derives its target from it, so the target must be asked for before execute
// rewrites the tags.
std::pair<int32_t, int32_t> WarpingAction::presentSize() {
    const hssdk::ImageDirectory directory = docstate::directory(state);
    return {docstate::firstValue(directory, tagWidth), docstate::firstValue(directory, tagLength)};
}

void WarpingAction::warpFailed(unsigned messageId) {
    // Code 3 is set before the throw; the handler in execute puts 1 only where the code is still
    // 0.
    errorCode = 3;
    throw ImageDocException(programText(messageId));
}

void WarpingAction::execute() {
    try {
        hssdk::Image newImage;
        const hssdk::Image image = docstate::image(state);
        hssdk::ImageDirectory directory = docstate::ownDirectory(state);
        const auto [width, height] = presentSize();
        const auto [newWidth, newHeight] = getTargetSize();
        // With an unchanged size the state's present display buffer is kept and redrawn at the
        // end. A new one goes into the state at once, so the redraw finds the right buffer in
        // either case.
        if (newWidth != width || newHeight != height) {
            const hssdk::ImageBuffer display = hssdk::DisplayBufferUtil::create(newWidth, newHeight);
            if (!display.handle) throw ImageDocException(programText(IDS_VIEW_NO_MEMORY));
            docstate::setDisplayBuffer(state, display);
        }
        for (int64_t l = 0; l < image.getLayerCount(); ++l) {
            const hssdk::ImageLayer layer = image.getLayer(l);
            hssdk::ImageLayer warped(layer.getName());
            for (int64_t b = 0; b < layer.getBufferCount(); ++b) {
                const hssdk::ImageBuffer source = layer.getBuffer(b);
                const hssdk::ImageBuffer target = newBuffer(
                    source, newWidth, newHeight, pixels().getChannels(source.handle),
                    pixels().getBitsPerSample(source.handle), uint32_t(pixels().getSampleFormat(source.handle)),
                    uint32_t(pixels().getPhotometric(source.handle)));
                if (!target.handle) {
                    errorCode = 2;
                    throw ImageDocException("image buffer exception");
                }
                // A failed warp does not return here: it throws through warpFailed, and the
                // half-built image is dropped.
                warp(source, target, &progress);
                warped.addBuffer(target, pixels().getName(source.handle));
            }
            newImage.addLayer(warped);
        }
        // After a cancel the new buffers may be incomplete, so image, size tags and dynamic range
        // stay as they were.
        if (!progress.isCancelled()) {
            const hssdk::ImageBuffer first = docstate::firstBuffer(newImage);
            // A range of 0 marks an image with none to show and stays 0. Otherwise it is measured
            // again, because the warped pixels can have other extremes.
            if (docstate::dynamicRange(state) > 0.0 && first.handle)
                docstate::setDynamicRange(state, dynamicStops(first));
            replaceSize(directory, tagWidth, newWidth);
            replaceSize(directory, tagLength, newHeight);
            docstate::setImage(state, newImage);
            const double gamma = docstate::gamma(state);
            // Curves are made for a gamma above 1; at 1 or below the copy gets null. They belong
            // to this block, which releases them after the redraw.
            hssdk::DisplayLookup* curves = gamma > 1.0 ? hssdk::ImageUtil::createDisplayCurves(gamma) : nullptr;
            const hssdk::ImageBuffer display = docstate::displayBuffer(state);
            if (first.handle && display.handle)
                hssdk::ImageUtil::copy(first, nullptr, display, nullptr, curves, float(docstate::exposure(state)),
                                       float(docstate::offset(state)));
            hssdk::ImageUtil::destroyDisplayCurves(curves);
        }
    } catch (const ImageDocException& e) {
        errorMessage = e.what();
        if (errorCode == 0) errorCode = 1;
    } catch (const std::bad_alloc&) {
        errorMessage = "image warping: memory exhausted!";
        errorCode = 1;
    } catch (const std::exception& e) {
        errorMessage = e.what();
        errorCode = 1;
    }
    if (progress.isCancelled()) cancelled = true;
}

// A null filter name selects "bell", as in RotateAction.
ResampleAction::ResampleAction(int32_t width, int32_t height, double blur, const char* filter,
                               const hssdk::ImageDocState& state, const hssdk::AppProgress& progress)
    : WarpingAction(state, progress), width(width), height(height), blur(blur), filter(filter ? filter : "bell") {
    text = "resample image sample";
    name = undoName = programText(IDS_CHANGE_SIZE);
}

void ResampleAction::warp(const hssdk::ImageBuffer& source, const hssdk::ImageBuffer& destination,
                          hssdk::Progress* progress) {
    // A false result becomes error code 3 with the resize message; rotate and mirror report their
    // failures the same way.
    if (!hssdk::ImageWarping::resample(source, destination, blur, filter.c_str(), progress))
        warpFailed(IDS_RESIZE_FAILED);
}

RotateAction::RotateAction(double angle, const char* filter, int32_t overflow, int32_t colour, bool keepSize,
                           const hssdk::ImageDocState& state, const hssdk::AppProgress& progress)
    : WarpingAction(state, progress),
      angle(angle),
      overflow(overflow),
      colour(colour),
      keepSize(keepSize),
      filter(filter ? filter : "bell") {
    text = "rotate image sample";
    name = undoName = programText(IDS_ROTATE_IMAGE);
}

std::pair<int32_t, int32_t> RotateAction::getTargetSize() {
    const auto [width, height] = presentSize();
    return keepSize ? std::pair{width, height} : rotatedSize(angle, width, height);
}

std::pair<int32_t, int32_t> RotateAction::rotatedSize(double angle, int32_t width, int32_t height) {
    // Angles are compared in ten-thousandths of a degree with the rest cut off, so 90.00004 still
    // counts as a quarter turn. These cases need their own exits because the rounding below would
    // enlarge them: at 0 degrees a width of 100 would give ceil(100.5) = 101.
    const int64_t a = int64_t(angle * 10000);
    if (a == 900000 || a == 2700000) return {height, width};
    if (a == 0 || a == 1800000 || a == 3600000) return {width, height};
    // The angle, in degrees from 0 to 360, is brought back to its quadrant. In the second and
    // fourth quadrants the sides change places: 100 x 50 at 120 degrees is computed as 50 x 100 at
    // 30.
    double theta = angle;
    double w = width, h = height;
    if (angle > 270) {
        theta = angle - 270;
        std::swap(w, h);
    } else if (angle > 180) {
        theta = angle - 180;
    } else if (angle > 90) {
        theta = angle - 90;
        std::swap(w, h);
    }
    constexpr double radians = 0.017453292519943295;
    // The sine of 90 - theta is the cosine of theta, so the result is the box around the turned
    // rectangle, rounded up with half a pixel to spare. For 100 x 50 at 30 degrees the width is
    // ceil(86.6 + 25 + 0.5) = 113 and the height ceil(43.3 + 50 + 0.5) = 94.
    const double c = std::sin((90 - theta) * radians), s = std::sin(radians * theta);
    return {int32_t(std::ceil(w * c + h * s + 0.5)), int32_t(std::ceil(h * c + w * s + 0.5))};
}

void RotateAction::warp(const hssdk::ImageBuffer& source, const hssdk::ImageBuffer& destination,
                        hssdk::Progress* progress) {
    if (!hssdk::ImageWarping::rotate(source, destination, angle, filter.c_str(), overflow, uint32_t(colour), progress))
        warpFailed(IDS_ROTATE_FAILED);
}

MirrorAction::MirrorAction(int32_t mode, const hssdk::ImageDocState& state, const hssdk::AppProgress& progress)
    : WarpingAction(state, progress), mode(mode) {
    text = "mirror image";
    // Mode 1 is named a vertical flip and any other value a horizontal one; the mode itself goes
    // to the warping service unchanged.
    name = undoName = programText(mode == 1 ? IDS_FLIP_VERTICAL : IDS_FLIP_HORIZONTAL);
}

void MirrorAction::warp(const hssdk::ImageBuffer& source, const hssdk::ImageBuffer& destination,
                        hssdk::Progress* progress) {
    if (!hssdk::ImageWarping::mirror(source, destination, mode, progress)) warpFailed(IDS_FLIP_FAILED);
}
