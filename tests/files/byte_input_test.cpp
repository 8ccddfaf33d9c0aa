// A stream read through ByteInput gives its bytes in order, whatever the
// decoder's mix of reads and look-aheads, and tells its length as a file's
// bytes in memory do.
#include "files/byte_input.h"

#include <gtest/gtest.h>

#include <vector>

#include "files/file_bytes.h"

namespace tarnwell {
namespace {

TEST(ByteInput, AStreamReadsAsTheSameBytesInMemory) {
    std::vector<uint8_t> bytes(300000);
    for (size_t k = 0; k < bytes.size(); ++k) bytes[k] = static_cast<uint8_t>(k * 7 + k / 251);
    // Steps: a positive number reads that many bytes, a negative one asks
    // whether the input holds that many from its start.
    const std::vector<std::vector<long>> plans = {
        {-24, 33, 100000, -250000, 70000, 200000},  // a look-ahead past what was read, as the PNG check does
        {-299999, -300000, -300001, 300000, 1},      // a look-ahead to the end and past it
        {70000, -70001, 65536, 65536, -300000, 99999},  // a look-ahead when all that was read is passed by
        {5, 300000},
    };
    for (const std::vector<long>& plan : plans) {
        SCOPED_TRACE(plan.front());
        FilePtr stream = OpenBytesForReading(bytes);
        ASSERT_TRUE(stream);
        std::vector<uint8_t> first(54);
        ASSERT_EQ(std::fread(first.data(), 1, first.size(), stream.get()), first.size());
        ByteInput fromStream(stream.get(), first);
        ByteInput inMemory(bytes.data(), bytes.size());
        std::vector<uint8_t> readFromStream, readInMemory;
        for (const long step : plan) {
            if (step < 0) {
                const bool holds = static_cast<size_t>(-step) <= bytes.size();
                EXPECT_EQ(fromStream.Holds(static_cast<uint64_t>(-step)), holds) << step;
                EXPECT_EQ(inMemory.Holds(static_cast<uint64_t>(-step)), holds) << step;
                continue;
            }
            for (auto [input, out] : {std::pair{&fromStream, &readFromStream}, std::pair{&inMemory, &readInMemory}}) {
                const size_t before = out->size();
                out->resize(before + static_cast<size_t>(step));
                out->resize(before + input->Read(out->data() + before, static_cast<size_t>(step)));
            }
        }
        EXPECT_EQ(readFromStream, readInMemory);
        EXPECT_EQ(readFromStream, std::vector<uint8_t>(bytes.begin(), bytes.begin() + readFromStream.size()));
        EXPECT_FALSE(fromStream.Failed());
    }
}

// A PGM/PPM's rows read straight through (ReadThrough) after a look-ahead
// and small reads: the same bytes in the same order as from memory, and the
// end told the same way.
TEST(ByteInput, ReadingThroughGivesTheBytesInOrder) {
    std::vector<uint8_t> bytes(300000);
    for (size_t k = 0; k < bytes.size(); ++k) bytes[k] = static_cast<uint8_t>(k * 5 + k / 97);
    FilePtr stream = OpenBytesForReading(bytes);
    ASSERT_TRUE(stream);
    ByteInput fromStream(stream.get(), {});
    ByteInput inMemory(bytes.data(), bytes.size());
    for (ByteInput* input : {&fromStream, &inMemory}) {
        std::vector<uint8_t> out(bytes.size() + 10);
        ASSERT_TRUE(input->Holds(5000));  // the header's look-ahead
        size_t at = input->Read(out.data(), 17);
        at += input->ReadThrough(out.data() + at, 100000);  // partly from what was looked ahead
        at += input->Read(out.data() + at, 3);
        at += input->ReadThrough(out.data() + at, 150000);
        at += input->ReadThrough(out.data() + at, out.size() - at);  // past the end: only what there is
        EXPECT_EQ(at, bytes.size());
        out.resize(at);
        EXPECT_EQ(out, bytes);
        EXPECT_EQ(input->Consumed(), bytes.size());
        EXPECT_EQ(input->Known(), bytes.size());
        EXPECT_FALSE(input->Failed());
    }
}

}  // namespace
}  // namespace tarnwell
