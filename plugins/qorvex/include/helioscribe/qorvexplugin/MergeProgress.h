#pragma once
// How far a merge has come, read from the lines the qorvex program prints
// on its standard output as it goes from step to step: the files opened,
// the brightness transfer functions, the camera curve of each channel, the
// combination of the images, the statistics and the writing of the result.
// Each step's line puts the merge at the share of the run that the steps
// before it take on a 12 MP series; the bar never goes back, and a line of
// no step leaves it where it is.

#include <cstddef>

namespace helioscribe::qorvexplugin {

class MergeProgress {
public:
    // imageCount: the images of the series (each one's "opened" line is a
    // step of its own).
    explicit MergeProgress(size_t imageCount) : images_(imageCount ? imageCount : 1) {}

    // The fraction done (0 to 1) once the program printed the line.
    float afterLine(const char* line);
    float fraction() const { return done_; }

private:
    size_t images_;
    size_t opened_ = 0;
    float done_ = 0.0f;
};

} // namespace helioscribe::qorvexplugin
