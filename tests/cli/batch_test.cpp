// The batch runner: the order jobs start in, reports by input, worker counts.
#include "cli/batch.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <latch>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "files/file_writer.h"
#include "tests/support/bitmap_builder.h"
#include "tests/support/disk_snapshot.h"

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

// A writer that has written `bytes` for `path` whole, to be committed.
std::unique_ptr<FileWriter> WrittenFile(const std::string& path, const std::vector<uint8_t>& bytes,
                                        const WriteOptions& options = {}) {
    auto writer = std::make_unique<FileWriter>();
    EXPECT_TRUE(writer->Open(path, options).ok) << path;
    EXPECT_TRUE(writer->Write(bytes.data(), bytes.size()).ok) << path;
    return writer;
}

// Jobs that leave their files to the batch's commit: more jobs than one
// group holds, on several threads. Guards against a report delivered before
// its file is in place, a commit failure reported as a success or told for
// another file, a file that appeared meanwhile replaced when it may not be,
// a file cut short, and a temporary file left behind.
TEST(Batch, CommitsFilesTogetherAndReportsEachOnceItIsInPlace) {
    test::TempDir dir;
    constexpr size_t kJobs = 2 * kCommitGroup + 5;
    constexpr size_t kBlocked = kCommitGroup + 3;  // its name becomes a folder after its write
    constexpr size_t kPlanted = 7;  // may not replace; a file appears at its name after its write
    const std::vector<uint8_t> planted = {7, 7, 7};
    auto name = [&](size_t i) {
        // Appended piece by piece: GCC 12 warns falsely (-Wrestrict) on a chain of string sums here.
        std::string file = "f";
        file += std::to_string(i);
        file += ".jpg";
        return dir.File(file);
    };
    auto contents = [](size_t i) { return std::vector<uint8_t>(1000 + 37 * i, static_cast<uint8_t>(i)); };
    test::WriteFile(name(5), {9, 9});  // an old file that is replaced whole
    std::vector<size_t> delivered;
    RunBatch(
        kJobs,
        [&](size_t i) {
            JobReport report;
            auto writer = WrittenFile(name(i), contents(i), WriteOptions{.replace = i != kPlanted});
            if (i == kBlocked) std::filesystem::create_directory(name(i));
            if (i == kPlanted) test::WriteFile(name(i), planted);
            report.out = "written";
            report.pending = std::move(writer);
            report.committed = [](JobReport* done, const WriteStatus& status) {
                if (status.ok) return;
                done->ok = false;
                done->out.clear();
                done->err = status.targetExists ? "exists" : status.reason;
            };
            return report;
        },
        4,
        [&](size_t i, const JobReport& report) {
            delivered.push_back(i);
            EXPECT_FALSE(report.pending);
            if (i == kBlocked || i == kPlanted) {
                EXPECT_FALSE(report.ok);
                EXPECT_EQ(report.out, "");
                if (i == kBlocked) {
                    EXPECT_FALSE(report.err.empty() || report.err == "exists") << report.err;
                } else {
                    EXPECT_EQ(report.err, "exists");
                }
                return;
            }
            EXPECT_TRUE(report.ok) << i << ": " << report.err;
            EXPECT_EQ(report.out, "written");
            EXPECT_EQ(test::ReadFile(name(i)), contents(i)) << i << " is not in place when reported";
        },
        nullptr, "test");
    ASSERT_EQ(delivered.size(), kJobs);
    for (size_t i = 0; i < kJobs; ++i) EXPECT_EQ(delivered[i], i);
    const test::DiskSnapshot files = test::SnapshotOf(dir.path());
    for (const auto& [file, entry] : files) EXPECT_EQ(file.rfind("f", 0), 0u) << "left behind: " << file;
    EXPECT_TRUE(std::filesystem::is_directory(name(kBlocked)));
    EXPECT_EQ(test::ReadFile(name(kPlanted)), planted);  // kept: it may not be replaced
}

// Regression guard for the last jobs' commit: once no job is left to start,
// one thread commits what waits while the others end and leave their files
// to it. Jobs that all end at once (each waits for the others after its
// write) must each have their file committed and their report delivered, in
// order; a file left waiting when the committer stops would never be.
TEST(Batch, FilesOfJobsThatEndTogetherAreAllCommitted) {
    for (const unsigned workers : {3u, 12u}) {
        SCOPED_TRACE(workers);
        test::TempDir dir;
        constexpr size_t kJobs = 12;
        std::latch ended(workers);
        std::vector<size_t> delivered;
        auto name = [&](size_t i) {
            std::string file = "g";  // piece by piece: GCC 12 warns falsely on a chain of string sums
            file += std::to_string(i);
            file += ".jpg";
            return dir.File(file);
        };
        RunBatch(
            kJobs,
            [&](size_t i) {
                JobReport report;
                auto writer = WrittenFile(name(i), std::vector<uint8_t>(500 + i, static_cast<uint8_t>(i)));
                if (i < workers) ended.arrive_and_wait();  // the first round ends together
                report.pending = std::move(writer);
                return report;
            },
            workers,
            [&](size_t i, const JobReport& report) {
                delivered.push_back(i);
                EXPECT_TRUE(report.ok) << report.err;
                EXPECT_EQ(test::ReadFile(name(i)), std::vector<uint8_t>(500 + i, static_cast<uint8_t>(i)));
            },
            nullptr, "test");
        ASSERT_EQ(delivered.size(), kJobs);
        for (size_t i = 0; i < kJobs; ++i) EXPECT_EQ(delivered[i], i);
        EXPECT_EQ(test::SnapshotOf(dir.path()).size(), kJobs) << "a temporary file stayed";
    }
}

}  // namespace
}  // namespace tarnwell::cli
