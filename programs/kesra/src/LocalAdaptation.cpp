#include "helioscribe/kesra/LocalAdaptation.h"

#include "helioscribe/kesra/Photoreceptor.h"

#include "hssdk/FastMath.h"

#include <algorithm>
#include <atomic>
#include <cfloat>
#include <cmath>
#include <condition_variable>
#include <exception>
#include <limits>
#include <mutex>
#include <new>
#include <thread>

// The labelling runs in row strips. Each strip finds its runs (horizontal
// stretches of equal bin) and joins them into regions with the runs of the
// row above, always keeping the run that comes first in row order as a
// region's root. Regions that reach a strip's first or last row get a
// border node; once every strip is done, one thread joins the nodes across
// the strip borders, again keeping the first in row order, so the regions
// and their roots are those of one pass over the whole image. A region's
// log sum is added up in row order, run by run: within a strip for the
// regions that stay in it, and over the strips' lists of border-region runs
// for the regions that cross a border. Every sum is thus formed in the same
// order whatever the number of strips, and the map is bit for bit the same
// on any number of threads.

namespace helioscribe::kesra {

namespace {

// Pixels without a measurement get a bin of their own: they join no region
// of measured pixels.
constexpr int32_t unmeasuredBin = -1;

// ln(0.2125 R + 0.7154 G + 0.0721 B + 0.00001), each partial sum rounded to
// float as the map has always been computed.
float logLuminance(const float* pixel, int32_t channels) {
    float sum;
    if (channels == 1) {
        sum = pixel[0];
    } else {
        sum = float(0.2125 * pixel[0]);
        sum = float(sum + 0.7154 * pixel[1]);
        sum = float(sum + 0.0721 * pixel[2]);
    }
    if (!(sum >= 0.0f)) sum = 0.0f;  // a negative luminance would leave no bin
    if (sum > FLT_MAX) sum = FLT_MAX;
    return float(hssdk::math::toFloat::log(double(sum) + 0.00001));
}

// A horizontal run of equal bin in one row of a strip.
struct Run {
    int32_t start;
    int32_t end;
    int32_t bin;
    int32_t parent;  // within the strip; a root is its own parent and comes first in its region
    double sum;      // of the run's log luminances; at a root, of the region's runs in the strip
    int64_t size;    // at a root: the region's pixels in the strip
    int32_t node;    // at a root of a region that reaches the strip's first or last row: its border node
    float mean;      // at a root: the region's mean
};

// A run of a border region: its region's node and its own sum and size.
struct BorderRun {
    int32_t node;
    double sum;
    int32_t size;
};

int32_t findRoot(std::vector<Run>& runs, int32_t i) {
    while (runs[size_t(i)].parent != i) {
        const int32_t grand = runs[size_t(runs[size_t(i)].parent)].parent;
        runs[size_t(i)].parent = grand;
        i = grand;
    }
    return i;
}

int32_t findRoot(std::vector<int32_t>& parents, int32_t i) {
    while (parents[size_t(i)] != i) {
        const int32_t grand = parents[size_t(parents[size_t(i)])];
        parents[size_t(i)] = grand;
        i = grand;
    }
    return i;
}

// Calls join(i, j) for every run i of `lower` that touches run j of
// `upper` (runs of two neighbouring rows, each in column order) with the
// same bin.
template <typename Join>
void forEachTouchingPair(const Run* upper, size_t upperCount, const Run* lower, size_t lowerCount, Join join) {
    size_t above = 0;
    for (size_t i = 0; i < lowerCount; ++i) {
        while (above < upperCount && upper[above].end <= lower[i].start) ++above;
        for (size_t j = above; j < upperCount && upper[j].start < lower[i].end; ++j)
            if (upper[j].bin == lower[i].bin) join(i, j);
    }
}

// One strip of rows [top, bottom) and what its labelling of one level left.
struct Strip {
    int32_t top = 0;
    int32_t bottom = 0;
    std::vector<Run> runs;
    std::vector<int32_t> rowStarts;      // the first run of each row, and the end
    std::vector<int32_t> borderRoots;    // the roots with a border node, in node order
    std::vector<BorderRun> borderRuns;   // the runs of those regions in row order
    float minimum = std::numeric_limits<float>::infinity();
};

class Labelling {
public:
    Labelling(const float* pixels, int32_t width, int32_t height, int32_t channels, int32_t levels,
              int32_t stripCount, AdaptationMap& logL, AdaptationMap& accumulator)
        : pixels_(pixels), width_(width), height_(height), channels_(channels), levels_(levels),
          logL_(logL), accumulator_(accumulator), strips_(size_t(stripCount)) {
        for (int32_t s = 0; s < stripCount; ++s) {
            strips_[size_t(s)].top = int32_t(int64_t(height) * s / stripCount);
            strips_[size_t(s)].bottom = int32_t(int64_t(height) * (s + 1) / stripCount);
        }
    }

    int32_t phaseCount() const { return levels_ + 2; }
    int32_t stripCount() const { return int32_t(strips_.size()); }

    // Phase 0 takes the log luminance; phase 1 + j accumulates level j - 1
    // and labels level j; the last phase accumulates the last level and
    // turns the sums into the map.
    void work(int32_t phase, int32_t s) {
        Strip& strip = strips_[size_t(s)];
        if (phase == 0) {
            takeLogLuminance(strip);
            return;
        }
        if (phase >= 2) accumulate(strip);
        if (phase <= levels_) {
            label(strip, phase - 1);
        } else {
            const double average = 1.0 / levels_;
            for (size_t i = size_t(strip.top) * width_; i < size_t(strip.bottom) * width_; ++i)
                accumulator_[i] = float(hssdk::math::toFloat::exp(double(float(accumulator_[i] * average))));
        }
    }

    // Run by one thread between the phases.
    void between(int32_t phase) {
        if (phase == 0) {
            for (const Strip& strip : strips_) minimum_ = std::min(minimum_, strip.minimum);
        } else if (phase <= levels_) {
            joinBorders();
        }
    }

private:
    void takeLogLuminance(Strip& strip) {
        for (size_t i = size_t(strip.top) * width_; i < size_t(strip.bottom) * width_; ++i) {
            accumulator_[i] = 0.0f;
            const float* pixel = pixels_ + i * size_t(channels_);
            if (!isMeasuredPixel(pixel, channels_)) {
                logL_[i] = std::numeric_limits<float>::quiet_NaN();
                continue;
            }
            logL_[i] = logLuminance(pixel, channels_);
            strip.minimum = std::min(strip.minimum, logL_[i]);
        }
    }

    void label(Strip& strip, int32_t level) {
        const double binWidth = levels_ > 1 ? 0.5 * (level * (1.0 / (levels_ - 1)) + 1.0) : 0.5;
        const double scale = 1.0 / binWidth;
        const float minimum = minimum_;
        auto binOf = [&](float value) { return value == value ? int32_t((value - minimum) * scale) : unmeasuredBin; };
        std::vector<Run>& runs = strip.runs;
        runs.clear();
        strip.rowStarts.clear();
        for (int32_t y = strip.top; y < strip.bottom; ++y) {
            const float* row = logL_.data() + size_t(y) * width_;
            const int32_t rowStart = int32_t(runs.size());
            strip.rowStarts.push_back(rowStart);
            int32_t bin = binOf(row[0]), start = 0;
            double sum = 0.0;
            for (int32_t x = 0; x < width_; ++x) {
                const int32_t next = binOf(row[x]);
                if (next != bin) {
                    const int32_t index = int32_t(runs.size());
                    runs.push_back({start, x, bin, index, sum, x - start, -1, 0.0f});
                    bin = next;
                    start = x;
                    sum = 0.0;
                }
                if (next != unmeasuredBin) sum += double(row[x]);
            }
            runs.push_back({start, width_, bin, int32_t(runs.size()), sum, width_ - start, -1, 0.0f});
            // Join with the touching runs of the row above, the first run in
            // row order staying the root.
            if (y > strip.top) {
                const int32_t previous = strip.rowStarts[size_t(y - strip.top - 1)];
                forEachTouchingPair(runs.data() + previous, size_t(rowStart - previous), runs.data() + rowStart,
                                    runs.size() - size_t(rowStart), [&](size_t i, size_t j) {
                                        const int32_t a = findRoot(runs, rowStart + int32_t(i));
                                        const int32_t b = findRoot(runs, previous + int32_t(j));
                                        if (a != b) runs[size_t(std::max(a, b))].parent = std::min(a, b);
                                    });
            }
        }
        strip.rowStarts.push_back(int32_t(runs.size()));

        // Every parent lies before its run, so one pass in order leaves
        // each run pointing at its root.
        for (Run& run : runs) run.parent = runs[size_t(run.parent)].parent;

        // Border nodes, numbered in the order of their roots, for the rows
        // that touch another strip.
        strip.borderRoots.clear();
        const auto addBorderRow = [&](int32_t y) {
            const size_t row = size_t(y - strip.top);
            for (int32_t i = strip.rowStarts[row]; i < strip.rowStarts[row + 1]; ++i)
                strip.borderRoots.push_back(runs[size_t(i)].parent);
        };
        if (strip.top > 0) addBorderRow(strip.top);
        if (strip.bottom < height_) addBorderRow(strip.bottom - 1);
        std::sort(strip.borderRoots.begin(), strip.borderRoots.end());
        strip.borderRoots.erase(std::unique(strip.borderRoots.begin(), strip.borderRoots.end()),
                                strip.borderRoots.end());
        for (size_t node = 0; node < strip.borderRoots.size(); ++node)
            runs[size_t(strip.borderRoots[node])].node = int32_t(node);

        // Region sums in row order; a root comes first in its region.
        strip.borderRuns.clear();
        for (size_t i = 0; i < runs.size(); ++i) {
            Run& run = runs[i];
            Run& root = runs[size_t(run.parent)];
            if (root.node >= 0) strip.borderRuns.push_back({root.node, run.sum, run.end - run.start});
            if (&root != &run) {
                root.sum += run.sum;
                root.size += run.end - run.start;
            }
        }
        for (Run& run : runs)
            if (run.parent == &run - runs.data()) run.mean = float(run.sum / double(run.size + 1));
    }

    // Joins the border nodes of neighbouring strips and gives the regions
    // that cross a border the mean of all their runs.
    void joinBorders() {
        nodeBases_.assign(strips_.size() + 1, 0);
        for (size_t s = 0; s < strips_.size(); ++s)
            nodeBases_[s + 1] = nodeBases_[s] + int32_t(strips_[s].borderRoots.size());
        const int32_t nodeCount = nodeBases_.back();
        if (nodeCount == 0) return;
        nodeParents_.resize(size_t(nodeCount));
        for (int32_t node = 0; node < nodeCount; ++node) nodeParents_[size_t(node)] = node;

        for (size_t s = 0; s + 1 < strips_.size(); ++s) {
            const Strip& upper = strips_[s];
            const Strip& lower = strips_[s + 1];
            const size_t last = upper.rowStarts.size() - 2;
            const Run* upperRow = upper.runs.data() + upper.rowStarts[last];
            const Run* lowerRow = lower.runs.data();
            forEachTouchingPair(upperRow, size_t(upper.rowStarts[last + 1] - upper.rowStarts[last]), lowerRow,
                                size_t(lower.rowStarts[1]), [&](size_t i, size_t j) {
                                    // Nodes are numbered in row order of their roots.
                                    const int32_t a = findRoot(
                                        nodeParents_, nodeBases_[s + 1] + lower.runs[size_t(lowerRow[i].parent)].node);
                                    const int32_t b = findRoot(
                                        nodeParents_, nodeBases_[s] + upper.runs[size_t(upperRow[j].parent)].node);
                                    if (a != b) nodeParents_[size_t(std::max(a, b))] = std::min(a, b);
                                });
        }

        // Every parent lies before its node: one pass leaves each at its
        // root. A region joined across a border sums all its runs in row
        // order; a node left alone keeps its strip's sum.
        joined_.assign(size_t(nodeCount), 0);
        for (int32_t node = 0; node < nodeCount; ++node) {
            const int32_t root = nodeParents_[size_t(node)] = nodeParents_[size_t(nodeParents_[size_t(node)])];
            if (root != node) joined_[size_t(root)] = joined_[size_t(node)] = 1;
        }
        nodeSums_.assign(size_t(nodeCount), 0.0);
        nodeSizes_.assign(size_t(nodeCount), 0);
        for (size_t s = 0; s < strips_.size(); ++s) {
            for (const BorderRun& run : strips_[s].borderRuns) {
                const size_t root = size_t(nodeParents_[size_t(nodeBases_[s] + run.node)]);
                if (!joined_[root]) continue;
                nodeSums_[root] += run.sum;
                nodeSizes_[root] += run.size;
            }
        }
        for (size_t s = 0; s < strips_.size(); ++s) {
            Strip& strip = strips_[s];
            for (size_t node = 0; node < strip.borderRoots.size(); ++node) {
                const size_t root = size_t(nodeParents_[size_t(nodeBases_[s]) + node]);
                if (joined_[root])
                    strip.runs[size_t(strip.borderRoots[node])].mean =
                        float(nodeSums_[root] / double(nodeSizes_[root] + 1));
            }
        }
    }

    void accumulate(const Strip& strip) {
        for (int32_t y = strip.top; y < strip.bottom; ++y) {
            float* out = accumulator_.data() + size_t(y) * width_;
            const size_t row = size_t(y - strip.top);
            for (int32_t i = strip.rowStarts[row]; i < strip.rowStarts[row + 1]; ++i) {
                const Run& run = strip.runs[size_t(i)];
                const float mean = strip.runs[size_t(run.parent)].mean;
                for (int32_t x = run.start; x < run.end; ++x) out[x] += mean;
            }
        }
    }

    const float* pixels_;
    int32_t width_, height_, channels_, levels_;
    AdaptationMap& logL_;
    AdaptationMap& accumulator_;
    std::vector<Strip> strips_;
    float minimum_ = std::numeric_limits<float>::infinity();
    std::vector<int32_t> nodeBases_, nodeParents_;
    std::vector<char> joined_;
    std::vector<double> nodeSums_;
    std::vector<int64_t> nodeSizes_;
};

// A barrier for a fixed group of threads that runs a step on the last to
// arrive before it lets the others go. Waiters spin briefly, since the
// phases are short, then sleep.
template <typename Step>
class PhaseBarrier {
public:
    PhaseBarrier(int32_t threads, Step step) : expected_(threads), step_(step) {}

    void arriveAndWait() {
        std::unique_lock<std::mutex> lock(mutex_);
        const uint64_t generation = generation_.load();
        if (++arrived_ == expected_) {
            release(lock);
            return;
        }
        lock.unlock();
        for (int spin = 0; spin < 4000 && generation_.load() == generation; ++spin) std::this_thread::yield();
        lock.lock();
        released_.wait(lock, [&] { return generation_.load() != generation; });
    }

    // For threads that never came: the others no longer wait for them.
    void drop(int32_t threads) {
        std::unique_lock<std::mutex> lock(mutex_);
        expected_ -= threads;
        if (arrived_ > 0 && arrived_ == expected_) release(lock);
    }

private:
    void release(std::unique_lock<std::mutex>& lock) {
        step_();
        arrived_ = 0;
        generation_.store(generation_.load() + 1);
        lock.unlock();
        released_.notify_all();
    }

    std::mutex mutex_;
    std::condition_variable released_;
    std::atomic<uint64_t> generation_{0};
    int32_t arrived_ = 0;
    int32_t expected_;
    Step step_;
};

// Runs every phase of the labelling over its strips on `threads` threads
// (the caller's among them), with the step between phases on one of them.
// The first exception ends the work and is thrown on the caller's thread.
void runPhases(Labelling& labelling, int32_t threads) {
    const int32_t phases = labelling.phaseCount(), strips = labelling.stripCount();
    std::vector<std::atomic<int32_t>> next(static_cast<size_t>(phases));
    for (auto& counter : next) counter.store(0);
    std::mutex failureMutex;
    std::exception_ptr failure;
    std::atomic<bool> failed{false};
    const auto fail = [&] {
        const std::lock_guard<std::mutex> lock(failureMutex);
        if (!failed.exchange(true)) failure = std::current_exception();
    };
    int32_t phase = 0;
    PhaseBarrier barrier(threads, [&] {
        if (!failed.load()) {
            try {
                labelling.between(phase);
            } catch (...) {
                fail();
            }
        }
        ++phase;
    });
    const auto worker = [&] {
        for (int32_t p = 0; p < phases; ++p) {
            for (int32_t s; !failed.load() && (s = next[size_t(p)].fetch_add(1)) < strips;) {
                try {
                    labelling.work(p, s);
                } catch (...) {
                    fail();
                }
            }
            barrier.arriveAndWait();
        }
    };
    std::vector<std::thread> helpers;
    try {
        for (int32_t t = 1; t < threads; ++t) helpers.emplace_back(worker);
    } catch (...) {
        barrier.drop(threads - 1 - int32_t(helpers.size()));  // go on with the threads there are
    }
    worker();
    for (std::thread& helper : helpers) helper.join();
    if (failure) std::rethrow_exception(failure);
}

} // namespace

AdaptationMap computeLocalAdaptation(const float* pixels, int32_t width, int32_t height, int32_t channels,
                                     int32_t levels, int32_t threads) {
    if (channels == 2 || channels < 1 || levels < 1 || width <= 0 || height <= 0) return {};
    const size_t count = size_t(width) * size_t(height);

    // Both arrays are first written by the strips, in parallel.
    AdaptationMap logL, accumulator;
    try {
        logL.resize(count);
        accumulator.resize(count);
    } catch (const std::bad_alloc&) {
        return {};
    }

    // A thread for every quarter megapixel, up to one a processor: each
    // level costs every thread a wait at the barrier, which a small image
    // does not repay.
    if (threads <= 0) {
        const int64_t processors = std::max(1u, std::thread::hardware_concurrency());
        threads = int32_t(std::clamp<int64_t>(int64_t(count >> 18), 1, processors));
    }
    threads = std::min(threads, height);
    // Several strips a thread, so that a thread held up by the machine
    // leaves its share to the others; under 2^30 pixels a strip, so that
    // its run numbers fit their fields.
    const int64_t fewest = int64_t(count >> 30) + 1;
    const int64_t wanted = std::max<int64_t>(fewest, threads == 1 ? 1 : threads * 4);
    const int32_t strips = int32_t(std::min<int64_t>(height, wanted));
    Labelling labelling(pixels, width, height, channels, levels, strips, logL, accumulator);
    runPhases(labelling, threads);
    return accumulator;
}

} // namespace helioscribe::kesra
