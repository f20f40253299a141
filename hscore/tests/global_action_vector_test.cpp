/*
 * Starts the global action pool for several processor counts, runs a batch where a pool exists,
 * and stops it again. Counts below two must leave the pointer null.
 */
#include "helioscribe/core/GlobalActionVector.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <vector>

using helioscribe::core::globalActionVector;
using helioscribe::core::startGlobalActionVector;
using helioscribe::core::stopGlobalActionVector;
using helioscribe::system::Action;
using helioscribe::system::FunctionAction;

TEST(GlobalActionVector, ExistsOnlyWithMoreThanOneProcessor) {
    const struct {
        int cpuCount;
        int workers; // 0: no pool
    } cases[] = {{-1, 0}, {0, 0}, {1, 0}, {2, 2}, {5, 5}};
    for (const auto& c : cases) {
        startGlobalActionVector(c.cpuCount);
        if (c.workers == 0) {
            EXPECT_EQ(globalActionVector, nullptr) << c.cpuCount;
        } else {
            ASSERT_NE(globalActionVector, nullptr) << c.cpuCount;
            EXPECT_EQ(globalActionVector->threadCount(), c.workers);
            // Atomic because actions on different workers may increment it at once.
            std::atomic<int> runs{0};
            std::vector<std::unique_ptr<FunctionAction>> work;
            // The batch holds bare pointers; work owns the actions and has to outlive execute.
            std::vector<Action*> batch;
            for (int i = 0; i < 20; ++i) {
                work.push_back(std::make_unique<FunctionAction>(
                    [](void* n) { ++*static_cast<std::atomic<int>*>(n); }, &runs));
                batch.push_back(work.back().get());
            }
            globalActionVector->execute(batch);
            // Read straight after execute, so execute may return only once all 20 actions have
            // run.
            EXPECT_EQ(runs.load(), 20);
        }
        // Stopping resets the pointer, so the next case's null check can't see this pool.
        stopGlobalActionVector();
        EXPECT_EQ(globalActionVector, nullptr);
    }
    // Stopping without a pool is harmless.
    stopGlobalActionVector();
}
