#include "picture/bitmap_stream.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "picture/pixel_buffer.h"

namespace tarnwell {

namespace {

constexpr size_t kChunkBytes = 1 << 16;
constexpr int64_t kFirstPixelBytes = 1 << 20;
constexpr int64_t kColorMaskOffset = kHeadersBytes;  // 16-bit colour masks behind the first 40 header bytes
constexpr int64_t kColorMaskBytes = 12;

// Reads the stream in order, keeping its position and copying what passes
// into windows of the file's byte positions.
class Reader {
public:
    explicit Reader(std::FILE* in) : in_(in) {}

    int64_t position() const { return position_; }
    bool ended() const { return ended_; }
    int error() const { return error_; }

    // Reads up to `count` bytes into `out` (null: read and drop them); fewer
    // only at the end of the stream.
    size_t Read(uint8_t* out, size_t count) {
        size_t done = 0;
        while (done < count && !ended_) {
            const size_t want = std::min(count - done, kChunkBytes);
            uint8_t* to = out != nullptr ? out + done : scratch_;
            const size_t got = std::fread(to, 1, want, in_);
            Copy(to, got);
            done += got;
            position_ += static_cast<int64_t>(got);
            if (got < want) {
                ended_ = true;
                if (std::ferror(in_) != 0) error_ = errno != 0 ? errno : EIO;
            }
        }
        return done;
    }

    // Drops bytes until `position` is reached or the stream ends.
    void SkipTo(int64_t position) {
        while (position_ < position && !ended_) {
            Read(nullptr, static_cast<size_t>(std::min<int64_t>(position - position_, kChunkBytes)));
        }
    }

    // Bytes from `start` on, as many as `out` holds, are copied there as they pass.
    void Keep(int64_t start, uint8_t* out, int64_t count) { windows_[windowCount_++] = {start, out, count}; }

private:
    struct Window {
        int64_t start;
        uint8_t* out;
        int64_t count;
    };

    void Copy(const uint8_t* bytes, size_t got) {
        const int64_t from = position_, to = position_ + static_cast<int64_t>(got);
        for (int i = 0; i < windowCount_; ++i) {
            const Window& w = windows_[i];
            const int64_t begin = std::max(from, w.start), end = std::min(to, w.start + w.count);
            if (begin < end) std::memcpy(w.out + (begin - w.start), bytes + (begin - from), static_cast<size_t>(end - begin));
        }
    }

    std::FILE* in_;
    int64_t position_ = 0;
    bool ended_ = false;
    int error_ = 0;
    Window windows_[3]{};
    int windowCount_ = 0;
    uint8_t scratch_[kChunkBytes];
};

// The faults the headers alone decide, in the order the check and the load
// find them; kNone when the rest of the stream must be read to tell.
BitmapFault FaultOfHeaders(const BITMAPFILEHEADER& file, const BITMAPINFOHEADER& info) {
    if (file.bfType != kBitmapFileType) return BitmapFault::kNotBitmap;
    if (info.biWidth != info.biHeight || info.biWidth < 0 || info.biWidth % 8 != 0) return BitmapFault::kNotSquare;
    if (!IsUncompressedPixelArray(info)) return BitmapFault::kCompressed;
    if (!IsReadableBitCount(info.biBitCount)) return BitmapFault::kBitCount;
    const int64_t sizeImage = PixelArrayBytes(info);
    if (sizeImage > MaxPixelArrayBytes()) return BitmapFault::kTooLarge;
    if (sizeImage == 0) return BitmapFault::kNoPixels;
    return BitmapFault::kNone;
}

// A layout for a stream refused on its headers: the fault, and the sizes the
// messages name.
BitmapLayout RefusedLayout(BitmapFault fault, const BITMAPINFOHEADER& info, int64_t bytesRead) {
    BitmapLayout layout;
    layout.fault = fault;
    layout.fileSize = bytesRead;
    layout.headerEnd = InfoHeaderEnd(info);
    layout.sizeImage = PixelArrayBytes(info);
    layout.bitCount = info.biBitCount;
    return layout;
}

}  // namespace

StreamedBitmap ReadBitmapStream(std::FILE* in) {
    StreamedBitmap bitmap;
    auto reader = std::make_unique<Reader>(in);
    uint8_t headers[kHeadersBytes] = {};
    reader->Read(headers, sizeof headers);
    std::memcpy(&bitmap.fileHeader, headers, sizeof bitmap.fileHeader);
    std::memcpy(&bitmap.infoHeader, headers + sizeof bitmap.fileHeader, sizeof bitmap.infoHeader);
    const BITMAPFILEHEADER& file = bitmap.fileHeader;
    const BITMAPINFOHEADER& info = bitmap.infoHeader;

    const BitmapFault early = reader->ended() ? BitmapFault::kNone : FaultOfHeaders(file, info);
    if (early != BitmapFault::kNone) {
        // Nothing more is read: what follows could not make a picture.
        bitmap.checked = bitmap.loaded = RefusedLayout(early, info, reader->position());
        // The check lets bit counts and empty pictures through for the load to refuse.
        if (early == BitmapFault::kNoPixels || early == BitmapFault::kBitCount) bitmap.checked.fault = BitmapFault::kNone;
        bitmap.readError = reader->error();
        return bitmap;
    }

    const int64_t headerEnd = InfoHeaderEnd(info);
    const int64_t tableEnd = ColorTableEnd(info, headerEnd);
    const int64_t sizeImage = PixelArrayBytes(info);
    if (info.biBitCount == 8) {
        reader->Keep(headerEnd, bitmap.colorEntries, kColorTableBytes);
    } else if (info.biBitCount == 16 && info.biCompression == kCompressionBitFields) {
        reader->Keep(kColorMaskOffset, bitmap.colorEntries, kColorMaskBytes);
    }
    // The colour entries may reach into the pixel array (a short table):
    // they are copied as they pass, whichever part of the stream they are in.
    if (!reader->ended()) reader->SkipTo(tableEnd);

    // From the end of the colour entries on, the latest sizeImage bytes stay
    // in the pixel buffer, used as a ring; the read stops once the array at
    // bfOffBits is whole.
    // From the end of the colour entries on, the latest sizeImage bytes stay
    // in the pixel buffer, used as a ring; the read stops once the array at
    // bfOffBits is whole. The first bytes go into a small buffer: the whole
    // one is taken only once the stream has shown that it holds more.
    std::unique_ptr<uint8_t[]> ring;
    int64_t ringStart = tableEnd;  // stream position of the ring's first byte
    if (!reader->ended() && sizeImage > 0) {
        int64_t have = std::min<int64_t>(sizeImage, kFirstPixelBytes);
        ring = NewPixelBuffer(static_cast<size_t>(have));
        const bool offBitsAhead = file.bfOffBits >= tableEnd;
        const int64_t stopAt = offBitsAhead ? int64_t{file.bfOffBits} + sizeImage : INT64_MAX;
        int64_t written = 0;  // bytes put in the ring so far
        while (ring != nullptr && !reader->ended() && reader->position() < stopAt) {
            if (written == have && have < sizeImage) {
                std::unique_ptr<uint8_t[]> whole = NewPixelBuffer(static_cast<size_t>(sizeImage));
                if (whole != nullptr) std::memcpy(whole.get(), ring.get(), static_cast<size_t>(have));
                ReleasePixelBuffer(std::move(ring));
                ring = std::move(whole);
                have = sizeImage;
                continue;
            }
            const int64_t at = written % sizeImage;  // below `have`: the small buffer never goes round
            const int64_t room = std::min<int64_t>({have - at, stopAt - reader->position(), kChunkBytes});
            written += static_cast<int64_t>(reader->Read(ring.get() + at, static_cast<size_t>(room)));
        }
        if (ring == nullptr) {
            bitmap.checked = RefusedLayout(BitmapFault::kNone, info, reader->position());
            bitmap.loaded = RefusedLayout(BitmapFault::kOutOfMemory, info, reader->position());
            return bitmap;
        }
        if (written > sizeImage) {
            // The ring went round: its oldest byte is where the next would go.
            std::rotate(ring.get(), ring.get() + written % sizeImage, ring.get() + sizeImage);
            ringStart = reader->position() - sizeImage;
        }
    }

    // What a file of the bytes read would give; when the read stopped early,
    // the bytes after it would change nothing of this.
    const int64_t length = reader->position();
    bitmap.readError = reader->error();
    bitmap.checked = InspectBitmap(file, info, length);
    bitmap.loaded = InspectForLoad(file, info, length);
    // A whole array is always the ring's content: at bfOffBits, where the
    // read stopped, or the last sizeImage bytes of the stream.
    if (bitmap.loaded.fault == BitmapFault::kNone && ring != nullptr && bitmap.loaded.pixelOffset == ringStart) {
        bitmap.pixels = std::move(ring);
    } else if (bitmap.loaded.fault == BitmapFault::kNone) {
        bitmap.loaded.fault = BitmapFault::kIncomplete;  // not reached: the rules name no other bytes
    }
    ReleasePixelBuffer(std::move(ring));
    return bitmap;
}

}  // namespace tarnwell
