// Pixel buffers kept for the next picture on a thread that asks for reuse.
#include "picture/pixel_buffer.h"

#include <gtest/gtest.h>

#include <thread>

namespace tarnwell::test {
namespace {

TEST(PixelBuffer, ReusedOnlyWhileAskedAndLargeEnough) {
    {
        // Without reuse each buffer is new and a released one is freed.
        std::unique_ptr<uint8_t[]> a = NewPixelBuffer(1 << 20);
        ASSERT_TRUE(a);
        ReleasePixelBuffer(std::move(a));
    }
    PixelBufferReuse reuse;
    std::unique_ptr<uint8_t[]> first = NewPixelBuffer(1 << 20);
    const uint8_t* address = first.get();
    ReleasePixelBuffer(std::move(first));
    std::unique_ptr<uint8_t[]> smaller = NewPixelBuffer(1 << 19);  // the spare serves a smaller picture
    EXPECT_EQ(smaller.get(), address);
    smaller[(1 << 19) - 1] = 7;
    ReleasePixelBuffer(std::move(smaller));
    std::unique_ptr<uint8_t[]> again = NewPixelBuffer(1 << 20);  // and, back, a picture of the first size
    EXPECT_EQ(again.get(), address);
    std::unique_ptr<uint8_t[]> larger = NewPixelBuffer((1 << 20) + 1);  // no spare left: a new one
    ASSERT_TRUE(larger);
    EXPECT_NE(larger.get(), address);
    larger[1 << 20] = 1;
    const uint8_t* largerAddress = larger.get();
    ReleasePixelBuffer(std::move(again));  // not the latest handed out: freed, not kept
    ReleasePixelBuffer(std::move(larger));
    std::unique_ptr<uint8_t[]> big = NewPixelBuffer(1 << 20);
    EXPECT_EQ(big.get(), largerAddress);
    big[(1 << 20) - 1] = 1;
    // Another thread has spares of its own.
    std::thread([] {
        std::unique_ptr<uint8_t[]> other = NewPixelBuffer(16);
        ASSERT_TRUE(other);
        ReleasePixelBuffer(std::move(other));
    }).join();
}

}  // namespace
}  // namespace tarnwell::test
