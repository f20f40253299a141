#include "helioscribe/qorvexplugin/MergeProgress.h"

#include <algorithm>
#include <cstring>

namespace helioscribe::qorvexplugin {

namespace {

// The start of each step's line and the share of the run done when it
// comes, as a merge of six 12 MP photographs whose camera curve is computed
// spends its time: about a tenth opening the files, more than half in the
// brightness transfer functions, a quarter combining the images. The
// opened files share the stretch from filesBegin to filesEnd.
struct Step {
    const char* start;
    float done;
};

constexpr float filesBegin = 0.02f;
constexpr float filesEnd = 0.09f;

constexpr Step steps[] = {
    {"locale is", 0.01f},
    {"EV :", 0.10f},
    {"loading polynomial curves", 0.10f},
    {"align images", 0.11f},
    {"estimate brightness transfer functions", 0.12f},
    {"estimate camera curve for channel 1", 0.67f},
    {"estimate camera curve for channel 2", 0.68f},
    {"estimate camera curve for channel 3", 0.69f},
    {"writing camera curve file", 0.71f},
    {"isolating ghosts", 0.72f},
    {"combining images", 0.73f},
    {"color balancing", 0.95f},
    {"dynamic range", 0.96f},
    {"writing image file", 0.99f},
    {"success", 1.0f},
};

bool startsWith(const char* line, const char* start) { return std::strncmp(line, start, std::strlen(start)) == 0; }

} // namespace

float MergeProgress::afterLine(const char* line) {
    if (!line) return done_;
    float reached = done_;
    if (startsWith(line, "file '") && std::strstr(line, ") opened")) {
        opened_ = std::min(opened_ + 1, images_);
        reached = filesBegin + (filesEnd - filesBegin) * float(opened_) / float(images_);
    } else {
        for (const Step& step : steps)
            if (startsWith(line, step.start)) {
                reached = step.done;
                break;
            }
    }
    done_ = std::max(done_, reached);
    return done_;
}

} // namespace helioscribe::qorvexplugin
