// The worker's lifecycle on jobs of the test's own: a stop request reaches the
// job between its steps, the owner always waits for the thread, and one job
// ends before the next starts. Built and run under ThreadSanitizer as well.
#include "picture/curve_worker.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace tarnwell::test {
namespace {

constexpr int kSteps = 10;

// Counts its steps; after step `holdAfter` it holds until it is asked to
// stop, as a long measurement of a large picture would.
struct CountingJob {
    std::atomic<int> steps{0};
    std::atomic<bool> ended{false};
    int holdAfter = 0;  // 0: never holds

    CurveWorker::Job Job() {
        return [this](const std::atomic<bool>& stop) {
            for (int k = 1; k <= kSteps && !stop.load(); ++k) {
                steps.store(k);
                if (k == holdAfter) {
                    while (!stop.load()) std::this_thread::yield();
                }
            }
            ended.store(true);
        };
    }
};

TEST(CurveWorker, StopReachesTheJobBetweenStepsAndWaitsForIt) {
    CountingJob job;
    job.holdAfter = 3;
    CurveWorker worker;
    ASSERT_TRUE(worker.Start(job.Job()));
    EXPECT_TRUE(worker.running());
    while (job.steps.load() < 3) std::this_thread::yield();
    worker.Stop();
    EXPECT_TRUE(job.ended.load()) << "Stop returns only after the job has ended";
    EXPECT_EQ(job.steps.load(), 3) << "no step after the request";
    EXPECT_FALSE(worker.running());
    worker.Stop();  // nothing runs: returns at once
}

// Guards against a worker left running behind its owner: closing a picture
// while its curve is measured must not return before the thread has ended.
TEST(CurveWorker, GoingAwayStopsTheJobAndWaitsForIt) {
    CountingJob job;
    job.holdAfter = 1;
    {
        CurveWorker worker;
        ASSERT_TRUE(worker.Start(job.Job()));
        while (job.steps.load() < 1) std::this_thread::yield();
    }
    EXPECT_TRUE(job.ended.load());
    EXPECT_EQ(job.steps.load(), 1);
}

TEST(CurveWorker, WaitLetsTheJobFinishAndAStartWaitsForThePreviousJob) {
    CountingJob first, second;
    std::atomic<bool> firstEndedBeforeSecond{false};
    CurveWorker worker;
    ASSERT_TRUE(worker.Start(first.Job()));
    ASSERT_TRUE(worker.Start([&](const std::atomic<bool>& stop) {
        firstEndedBeforeSecond.store(first.ended.load());
        second.Job()(stop);
    }));
    worker.Wait();
    EXPECT_TRUE(firstEndedBeforeSecond.load());
    EXPECT_EQ(first.steps.load(), kSteps);
    EXPECT_EQ(second.steps.load(), kSteps);
    EXPECT_FALSE(worker.running());
    // A job started after a stop is not stopped by the earlier request.
    worker.Stop();
    CountingJob third;
    ASSERT_TRUE(worker.Start(third.Job()));
    worker.Wait();
    EXPECT_EQ(third.steps.load(), kSteps);
}

}  // namespace
}  // namespace tarnwell::test
