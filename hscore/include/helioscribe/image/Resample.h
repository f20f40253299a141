#pragma once
// Resampling: the seven reconstruction filters and the separable resampler.
//
// Filters are stateless shared instances that live for the whole process;
// findFilter hands out pointers that callers never free. Their names are
// stored in settings and command lines and must not change.
//
// resampleImage resizes a rectangle of one buffer into a rectangle of
// another in two separable steps (source rows to the destination width in
// floats, then their columns to the destination height), on the calling
// thread, or without a progress object on a pool of `workers` threads of
// its own, with the same result. Integer
// samples keep their raw values while filtered and are clamped to their
// range on output; float output is never negative. Refused calls throw ImageResampleException
// before anything is written; a cancelled call returns normally.

#include "helioscribe/image/ImageAllocator.h"
#include "helioscribe/image/ImageBuffer.h"
#include "helioscribe/image/ImageProgress.h"

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

namespace helioscribe::image {

namespace resample {

class Filter {
public:
    // Weights are 0 at and beyond this distance.
    virtual float support() const = 0;
    virtual float weight(float x) const = 0;
};

class HermiteFilter : public Filter {
public:
    float support() const override { return 1.0f; }
    float weight(float x) const override;
};

class TriangleFilter : public Filter {
public:
    float support() const override { return 1.0f; }
    float weight(float x) const override;
};

class CatmullRomFilter : public Filter {
public:
    float support() const override { return 2.0f; }
    float weight(float x) const override;
};

class MitchellFilter : public Filter {
public:
    float support() const override { return 2.0f; }
    float weight(float x) const override;
};

class CubicBSplineFilter : public Filter {
public:
    float support() const override { return 2.0f; }
    float weight(float x) const override;
};

class BellFilter : public Filter {
public:
    float support() const override { return 1.5f; }
    float weight(float x) const override;
};

class LanczosFilter : public Filter {
public:
    float support() const override { return 3.0f; }
    float weight(float x) const override;
};

// LanczosFilter::weight at each of `count` distances, the same values,
// computed several at a time for loops that need many.
void lanczosWeights(const float* distances, float* weights, size_t count);

// The shared filter of that exact name ("hermite", "triangle",
// "catmull-rom", "mitchell", "cubic-bspline", "bell", "lanczos"); null for
// null or any other text.
const Filter* findFilter(const char* name);

} // namespace resample

// Left and top inclusive, right and bottom exclusive.
struct ImageRect {
    int32_t x0, y0, x1, y1;
};

class ImageResampleException : public std::exception {
public:
    explicit ImageResampleException(std::string text) : text(std::move(text)) {}
    const char* what() const noexcept override { return text.c_str(); }

private:
    std::string text;
};

struct Contribution {
    int64_t index;
    float weight;
};

struct ContributionList {
    int64_t count;
    Contribution* entries;
};

// The contribution lists of one axis: `destinationLength` list headers
// followed by their entries, in one block for system::alignedFree; null
// when it cannot be allocated.
ContributionList* computeContributions(int64_t sourceLength, int64_t destinationLength,
                                       const resample::Filter& filter, double blur);

// Null rectangles mean the whole buffer; rectangles are clipped to their
// buffers. Source and destination must share bits per sample and sample
// format (not checked); their channel counts must be equal. A source of
// another depth than 8, 16 or 32 bits returns without writing.
void resampleImage(ImageBuffer& source, const ImageRect* sourceRect, ImageBuffer& destination,
                   const ImageRect* destinationRect, ImageAllocator& allocator, double blur,
                   const resample::Filter& filter, ImageProgress* progress, int32_t workers = 1);
// The same by filter name: "unknown resample filter" for null or a name
// findFilter does not know, before anything else.
void resampleImage(ImageBuffer& source, const ImageRect* sourceRect, ImageBuffer& destination,
                   const ImageRect* destinationRect, ImageAllocator& allocator, double blur, const char* filter,
                   ImageProgress* progress, int32_t workers = 1);

} // namespace helioscribe::image
