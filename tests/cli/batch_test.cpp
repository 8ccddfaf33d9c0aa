// The batch runner: the order jobs start in, reports by input, worker counts.
#include "cli/batch.h"

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

namespace tarnwell::cli {
namespace {

TEST(Batch, StartsTheLargestFirstAndReportsByInput) {
    EXPECT_EQ(LargestFirst({5, 9, 0, 9, 7}), (std::vector<size_t>{1, 3, 4, 0, 2}));
    EXPECT_TRUE(LargestFirst({}).empty());
    std::vector<size_t> started, delivered;
    std::mutex lock;
    RunBatch(
        5,
        [&](size_t i) {
            std::lock_guard<std::mutex> hold(lock);
            started.push_back(i);
            JobReport report;
            report.out = std::to_string(i);
            report.ok = i != 2;
            return report;
        },
        1,
        [&](size_t i, const JobReport& report) {
            EXPECT_EQ(report.out, std::to_string(i));
            EXPECT_EQ(report.ok, i != 2);
            delivered.push_back(i);
        },
        nullptr, "test", LargestFirst({5, 9, 0, 9, 7}));
    EXPECT_EQ(started, (std::vector<size_t>{1, 3, 4, 0, 2}));
    EXPECT_EQ(delivered, (std::vector<size_t>{0, 1, 2, 3, 4}));  // still in the order of the inputs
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
