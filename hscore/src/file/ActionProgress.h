#pragma once
// The host's progress object as the load and save actions use it: a caller
// may give none, and then nothing is reported and nothing is cancelled.

#include "hssdk/AppProgress.h"

#include <cstdint>

namespace helioscribe::file {

class ActionProgress {
public:
    explicit ActionProgress(hssdk::AppProgress& progress) : progress_(progress) {}

    bool cancelled() { return progress_.handle && progress_.isCancelled(); }
    void cancel() {
        if (progress_.handle) progress_.cancel();
    }
    void add(float step) {
        if (progress_.handle) progress_.addProgress(step);
    }
    // What the image-format plug-in receives: null without a host object.
    hssdk::Progress* forPlugIn() { return progress_.handle ? &progress_ : nullptr; }
    // The share of the remaining range reported once per 32 lines; 0 for an
    // image too short to report in steps, and once the range is spent (a
    // plug-in's read may report more than its share).
    float lineStep(int32_t height) {
        const int32_t steps = height / 32;
        if (!progress_.handle || steps <= 0) return 0.0f;
        const float left = 1.0f - progress_.getProgress();
        return left > 0.0f ? left / float(steps) : 0.0f;
    }

private:
    hssdk::AppProgress& progress_;
};

} // namespace helioscribe::file
