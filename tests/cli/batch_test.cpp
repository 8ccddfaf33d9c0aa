// The batch runner: the order jobs start in, reports by input, worker counts.
#include "cli/batch.h"

#include <gtest/gtest.h>

#include <mutex>
#include <vector>

namespace tarnwell::cli {
namespace {

TEST(Batch, StartsTheLargestFirstAndReportsByInput) {
    EXPECT_EQ(LargestFirst({5, 9, 0, 9, 7}), (std::vector<size_t>{1, 3, 4, 0, 2}));
    EXPECT_TRUE(LargestFirst({}).empty());
    std::vector<size_t> started;
    std::mutex lock;
    const std::vector<JobReport> reports = RunBatch(
        5,
        [&](size_t i) {
            std::lock_guard<std::mutex> hold(lock);
            started.push_back(i);
            return JobReport{std::to_string(i), "", i != 2};
        },
        1, nullptr, "test", LargestFirst({5, 9, 0, 9, 7}));
    EXPECT_EQ(started, (std::vector<size_t>{1, 3, 4, 0, 2}));
    ASSERT_EQ(reports.size(), 5u);
    for (size_t i = 0; i < reports.size(); ++i) {
        EXPECT_EQ(reports[i].out, std::to_string(i));
        EXPECT_EQ(reports[i].ok, i != 2);
    }
}

TEST(Batch, WorkerCountFollowsTheRequestAndTheJobs) {
    EXPECT_EQ(WorkerCount(10, 3), 3u);
    EXPECT_EQ(WorkerCount(2, 8), 2u);
    EXPECT_EQ(WorkerCount(0, 4), 1u);
    EXPECT_GE(WorkerCount(1000), 1u);
    EXPECT_EQ(WorkerCount(1), 1u);
}

}  // namespace
}  // namespace tarnwell::cli
