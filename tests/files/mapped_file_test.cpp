// A mapped file holds the bytes the file had when it was mapped, lives as
// long as the buffers that share it, and a file cut shorter while mapped is
// told (Cut) instead of ending the program. On Windows the system refuses to
// cut a mapped file, which the test sees as the cut failing.
#include "files/mapped_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <system_error>
#include <vector>

#include "files/file_bytes.h"
#include "tests/support/bitmap_builder.h"

namespace tarnwell {
namespace {

std::vector<uint8_t> Pattern(size_t size) {
    std::vector<uint8_t> bytes(size);
    for (size_t k = 0; k < bytes.size(); ++k) bytes[k] = static_cast<uint8_t>(1 + k % 251);  // never 0
    return bytes;
}

// Every byte of the mapping read, as a reader would; the sum keeps the reads.
uint64_t SumOf(const MappedFile& mapping) {
    uint64_t sum = 0;
    for (size_t k = 0; k < mapping.Size(); ++k) sum += static_cast<const volatile uint8_t*>(mapping.Data())[k];
    return sum;
}

TEST(MappedFile, HoldsTheBytesAsLongAsABufferSharesThem) {
    test::TempDir dir;
    const std::string path = dir.File("bytes.bin");
    const std::vector<uint8_t> bytes = Pattern(200000);
    test::WriteFile(path, bytes);
    OwnedBytes shared;
    {
        FilePtr f = OpenForReading(path.c_str());
        ASSERT_TRUE(f);
        std::shared_ptr<MappedFile> mapping = MappedFile::Map(f.get(), bytes.size());
        ASSERT_TRUE(mapping);
        ASSERT_EQ(mapping->Size(), bytes.size());
        EXPECT_EQ(std::vector<uint8_t>(mapping->Data(), mapping->Data() + mapping->Size()), bytes);
        shared = MappedFile::Share(mapping, 1000);
        EXPECT_EQ(MappedFile::Of(shared), mapping.get());
    }
    // The mapping and the file are closed here; the shared bytes still read.
    ASSERT_TRUE(IsBorrowed(shared));
    EXPECT_EQ(std::vector<uint8_t>(shared.get(), shared.get() + 5000),
              std::vector<uint8_t>(bytes.begin() + 1000, bytes.begin() + 6000));
    // Writing to them changes this copy only, never the file.
    shared[0] = 0;
    EXPECT_EQ(test::ReadFile(path), bytes);
    EXPECT_FALSE(BytesCut(shared));
    // A buffer of its own put in their place is its own again.
    shared.reset(new uint8_t[4]);
    EXPECT_FALSE(IsBorrowed(shared));
    EXPECT_EQ(MappedFile::Of(shared), nullptr);
}

TEST(MappedFile, AFileGrownOrCutWhileMappedNeverEndsTheProgram) {
    test::TempDir dir;
    const std::string path = dir.File("bytes.bin");
    const std::vector<uint8_t> bytes = Pattern(300000);
    for (const bool grow : {true, false}) {
        SCOPED_TRACE(grow ? "grown" : "cut");
        test::WriteFile(path, bytes);
        FilePtr f = OpenForReading(path.c_str());
        ASSERT_TRUE(f);
        std::shared_ptr<MappedFile> mapping = MappedFile::Map(f.get(), bytes.size());
        ASSERT_TRUE(mapping);
        std::error_code error;
        std::filesystem::resize_file(path, grow ? 2 * bytes.size() : 100, error);
#ifndef _WIN32
        ASSERT_FALSE(error) << error.message();  // only Windows refuses the cut
#endif
        uint64_t expected = 0;
        for (uint8_t b : bytes) expected += b;
        if (grow || error) {
            // Grown, or not cut (Windows refuses to cut a mapped file): the
            // bytes as they were mapped.
            EXPECT_EQ(SumOf(*mapping), expected);
            EXPECT_FALSE(mapping->Cut());
            continue;
        }
        // Cut: the bytes it kept as they were, the rest zeros, and the cut told.
        const uint64_t sum = SumOf(*mapping);
        EXPECT_TRUE(mapping->Cut());
        uint64_t kept = 0;
        for (size_t k = 0; k < 100; ++k) kept += bytes[k];
        EXPECT_EQ(sum, kept);
        // A mapping made after it is a mapping of the file as it now is.
        std::shared_ptr<MappedFile> again = MappedFile::Map(f.get(), 100);
        ASSERT_TRUE(again);
        EXPECT_FALSE(again->Cut());
        EXPECT_EQ(SumOf(*again), kept);
    }
}

}  // namespace
}  // namespace tarnwell
