#include "picture/pnm_reader.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstring>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "files/file_bytes.h"

namespace tarnwell {

namespace {

// The header's numbers: whitespace and "#" comments between them.
struct HeaderScanner {
    const uint8_t* p;
    const uint8_t* end;
    bool Number(int64_t* value) {
        for (;;) {
            while (p < end && std::isspace(*p)) ++p;
            if (p < end && *p == '#') {
                while (p < end && *p != '\n' && *p != '\r') ++p;
                continue;
            }
            break;
        }
        if (p == end || !std::isdigit(*p)) return false;
        int64_t v = 0;
        while (p < end && std::isdigit(*p)) {
            v = v * 10 + (*p++ - '0');
            if (v > 1000000000) return false;
        }
        *value = v;
        return true;
    }
};

// The file's buffer as the picture's pixels, for samples that are their own
// bytes: the rows swapped in pairs where they lie, so that they go bottom-up,
// a colour pixel's samples put in blue, green, red order, and the rows moved
// in one piece to the buffer's front. A large picture is held once, not twice.
void AdoptRows(const PnmHeader& header, OwnedBytes* file, DecodedImage* image) {
    const int channels = header.colour ? 3 : 1;
    const size_t rowBytes = static_cast<size_t>(header.width) * static_cast<size_t>(channels);
    const size_t height = static_cast<size_t>(header.height);
    uint8_t* rows = file->get() + header.length;
    for (size_t y = 0; y < (height + 1) / 2; ++y) {
        uint8_t* top = rows + y * rowBytes;
        uint8_t* bottom = rows + (height - 1 - y) * rowBytes;
        if (!header.colour) {
            std::swap_ranges(top, top + rowBytes, bottom);  // the middle row with itself: unchanged
            continue;
        }
        for (size_t x = 0; x < rowBytes; x += 3) {
            const uint8_t r = top[x], g = top[x + 1], b = top[x + 2];
            top[x] = bottom[x + 2], top[x + 1] = bottom[x + 1], top[x + 2] = bottom[x];
            bottom[x] = b, bottom[x + 1] = g, bottom[x + 2] = r;  // the middle row: its own samples turned
        }
    }
    std::memmove(file->get(), rows, rowBytes * height);
    image->pixels = std::move(*file);
    image->width = static_cast<int32_t>(header.width);
    image->height = static_cast<int32_t>(header.height);
    image->components = channels;
}

// The samples from `p` on, of kBytes bytes each (big-endian) and kChannels a
// pixel, scaled through `scale` into the picture's rows: grey, colour, or
// colour made grey. False at the first sample above the maxval, whose value
// goes to `*above`. Made for each kind of sample, so that the loop for each
// pixel holds no test of the kind.
template <int kBytes, int kChannels>
bool ScaleRows(const uint8_t* p, const PnmHeader& header, const std::vector<uint8_t>& scale, DecodedImage* image,
               unsigned* above) {
    const unsigned maxval = static_cast<unsigned>(header.maxval);
    const bool grey = image->components == 1;
    for (int64_t y = 0; y < header.height; ++y) {
        uint8_t* out = image->TopRow(static_cast<int32_t>(y));
        for (int64_t x = 0; x < header.width; ++x, p += kBytes * kChannels) {
            unsigned v[kChannels];
            bool over = false;
            for (int k = 0; k < kChannels; ++k) {
                v[k] = kBytes == 2 ? (unsigned{p[2 * k]} << 8 | p[2 * k + 1]) : p[k];
                over |= v[k] > maxval;
            }
            if (over) {
                *above = *std::find_if(v, v + kChannels, [maxval](unsigned s) { return s > maxval; });
                return false;
            }
            if constexpr (kChannels == 1) {
                out[x] = scale[v[0]];
            } else if (grey) {
                out[x] = Luminance(scale[v[0]], scale[v[1]], scale[v[2]]);
            } else {
                out[3 * x] = scale[v[2]], out[3 * x + 1] = scale[v[1]], out[3 * x + 2] = scale[v[0]];
            }
        }
    }
    return true;
}

// Whether a stream's samples are read row by row straight into the picture
// rather than held first: the common file, whose bytes are its samples
// (maxval 255) in the picture's own kind (grey or colour).
bool RowsStreamed(const ByteInput& input, const PnmHeader& header, int components) {
    return input.IsStream() && header.maxval == 255 && components == (header.colour ? 3 : 1);
}

// Blue, green, red order for a row of colour pixels stored red first.
void TurnSamples(uint8_t* row, size_t rowBytes) {
    for (size_t x = 0; x < rowBytes; x += 3) std::swap(row[x], row[x + 2]);
}

// Pictures of this many sample bytes and more are read on several threads.
constexpr int64_t kThreadedBytes = int64_t{4} << 20;
constexpr unsigned kMostReadThreads = 8;

// The rows of a PGM/PPM file on disk, whose samples start at `start`, read
// at their offsets into their places, in bands of rows on several threads
// for a large picture: the system's copy of the file into the picture (and
// the picture's fresh pages) then takes a fraction of the time. The bytes
// the file holds of its samples: all of them (pixelBytes) unless it ends
// early.
int64_t ReadRowsAt(std::FILE* file, int64_t start, const PnmHeader& header, DecodedImage* image) {
    const size_t rowBytes = image->RowBytes();
    const int32_t rows = image->height;
    std::atomic<int64_t> held{header.pixelBytes};
    auto band = [&](int32_t first, int32_t end) {
        for (int32_t y = first; y < end; ++y) {
            const int64_t at = static_cast<int64_t>(y) * static_cast<int64_t>(rowBytes);
            const size_t got = ReadAtOffset(file, start + at, image->TopRow(y), rowBytes);
            if (got < rowBytes) {
                // Where the file ends: the least of what each band found short.
                int64_t seen = held.load();
                const int64_t here = at + static_cast<int64_t>(got);
                while (here < seen && !held.compare_exchange_weak(seen, here)) {
                }
                return;
            }
            if (header.colour) TurnSamples(image->TopRow(y), rowBytes);
        }
    };
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    const unsigned threads =
        header.pixelBytes < kThreadedBytes ? 1 : std::min({cores, kMostReadThreads, static_cast<unsigned>(rows)});
    std::vector<std::thread> helpers;
    for (unsigned k = 1; k < threads; ++k) {
        const int32_t first = static_cast<int32_t>(int64_t{rows} * k / threads);
        const int32_t end = static_cast<int32_t>(int64_t{rows} * (k + 1) / threads);
        try {
            helpers.emplace_back(band, first, end);
        } catch (const std::system_error&) {
            band(first, end);  // no thread to be had: this one reads the band
        }
    }
    band(0, static_cast<int32_t>(int64_t{rows} / threads));
    for (std::thread& helper : helpers) helper.join();
    return held.load();
}

// The rows of such a stream, each read into its place and a colour pixel's
// samples put in blue, green, red order there: no copy of the file is held.
// Refused as a file that holds too few samples is when the stream ends early.
ReadResult StreamRows(ByteInput& input, const PnmHeader& header, const ReadRequest& request, DecodedImage* image) {
    const int channels = header.colour ? 3 : 1;
    if (ReadResult made = AllocateImage(header.width, header.height, channels, request, image); !made.ok) return made;
    std::vector<uint8_t> skipped(header.length);
    input.Read(skipped.data(), skipped.size());
    const size_t rowBytes = image->RowBytes();
    int64_t held = header.pixelBytes;
    if (std::FILE* file = input.File()) {
        held = ReadRowsAt(file, static_cast<int64_t>(header.length), header, image);
    } else {
        for (int32_t y = 0; y < image->height && held == header.pixelBytes; ++y) {
            uint8_t* out = image->TopRow(y);
            const size_t got = input.ReadThrough(out, rowBytes);
            if (got < rowBytes) held = static_cast<int64_t>(y) * static_cast<int64_t>(rowBytes) + static_cast<int64_t>(got);
            if (header.colour) TurnSamples(out, rowBytes);
        }
    }
    if (held < header.pixelBytes) {
        image->pixels.reset();
        return ReadResult::Refused(ReadFault::kIncomplete, {held, header.pixelBytes});
    }
    return ReadResult::Done();
}

// A PNM header longer than this (comments without end) is not waited for.
constexpr size_t kMostPnmHeader = size_t{1} << 20;

// Makes sure `input` holds the picture, reading a stream no further than
// that: its header, read as far as it goes, and the samples it calls for;
// only the header when the picture's claimed size is refused, as the reader
// refuses it before looking at the samples.
void HoldPicture(ByteInput& input, const ReadRequest& request) {
    PnmHeader header;
    PnmHeaderState state;
    while ((state = ReadPnmHeader(input.Start(), static_cast<size_t>(input.Known()), &header)) ==
               PnmHeaderState::kNeedsMore &&
           input.Known() < kMostPnmHeader) {
        const uint64_t before = input.Known();
        if (!input.Holds(before + 4096) && input.Known() == before) break;  // the input ends inside the header
    }
    if (state != PnmHeaderState::kComplete) return;
    const int components = header.colour && !request.grayscale ? 3 : 1;
    if (header.maxval < 1 || header.maxval > 65535 || header.width <= 0 || header.height <= 0 ||
        !CheckImageSize(header.width, header.height, components, request).ok || RowsStreamed(input, header, components)) {
        return;
    }
    input.Holds(header.length + static_cast<uint64_t>(header.pixelBytes));
}

}  // namespace

PnmHeaderState ReadPnmHeader(const uint8_t* data, size_t size, PnmHeader* header) {
    if (size < 2) return size == 1 && data[0] == 'P' ? PnmHeaderState::kNeedsMore : PnmHeaderState::kDamaged;
    if (data[0] != 'P' || (data[1] != '5' && data[1] != '6')) return PnmHeaderState::kDamaged;
    header->colour = data[1] == '6';
    HeaderScanner scan{data + 2, data + size};
    if (!scan.Number(&header->width) || !scan.Number(&header->height) || !scan.Number(&header->maxval) ||
        scan.p == scan.end || !std::isspace(*scan.p)) {
        // Cut inside the header: more bytes may complete it.
        return scan.p == scan.end ? PnmHeaderState::kNeedsMore : PnmHeaderState::kDamaged;
    }
    header->length = static_cast<size_t>(scan.p + 1 - data);  // with the one whitespace byte before the samples
    const int64_t sampleBytes = header->maxval > 255 ? 2 : 1;
    header->pixelBytes = header->width * header->height * (header->colour ? 3 : 1) * sampleBytes;  // below 2^62
    return PnmHeaderState::kComplete;
}

ReadResult ReadPnmImage(const uint8_t* data, size_t size, const ReadRequest& request, DecodedImage* image,
                        OwnedBytes* file) {
    ByteInput input(data, size, file);
    return ReadPnmImage(input, request, image);
}

ReadResult ReadPnmImage(ByteInput& input, const ReadRequest& request, DecodedImage* image) {
    HoldPicture(input, request);
    const uint8_t* data = input.Start();
    const size_t size = static_cast<size_t>(input.Known());
    OwnedBytes* file = input.Owner();
    if (size < 2 || data[0] != 'P') return ReadResult::Refused(ReadFault::kPnmNotPortable);
    if (data[1] != '5' && data[1] != '6') return ReadResult::Refused(ReadFault::kPnmKind, {std::string(1, static_cast<char>(data[1]))});
    PnmHeader header;
    if (ReadPnmHeader(data, size, &header) != PnmHeaderState::kComplete) return ReadResult::Refused(ReadFault::kPnmHeader);
    const bool colour = header.colour;
    const int64_t width = header.width, height = header.height, maxval = header.maxval;
    if (maxval < 1 || maxval > 65535) return ReadResult::Refused(ReadFault::kPnmMaxval, {maxval});
    const int channels = colour ? 3 : 1;
    const int sampleBytes = maxval > 255 ? 2 : 1;
    if (width <= 0 || height <= 0) return ReadResult::Refused(ReadFault::kSideOfZero);
    // The size claimed is judged before the bytes held, so that a stream read
    // only as far as an acceptable picture's pixels is refused as its file is.
    const int components = colour && !request.grayscale ? 3 : 1;
    if (ReadResult sized = CheckImageSize(width, height, components, request); !sized.ok) return sized;
    if (RowsStreamed(input, header, components)) return StreamRows(input, header, request, image);
    const int64_t needed = header.pixelBytes;
    const int64_t held = static_cast<int64_t>(size - header.length);
    if (held < needed) return ReadResult::Refused(ReadFault::kIncomplete, {held, needed});
    // A mapped file's rows are copied once below: turning them in place would copy every page.
    if (maxval == 255 && components == channels && file != nullptr && file->get() == data && !IsBorrowed(*file)) {
        AdoptRows(header, file, image);
        return ReadResult::Done();
    }
    if (ReadResult made = AllocateImage(width, height, components, request, image); !made.ok) {
        return made;
    }
    std::vector<uint8_t> scale(static_cast<size_t>(maxval) + 1);
    for (int64_t v = 0; v <= maxval; ++v) scale[static_cast<size_t>(v)] = static_cast<uint8_t>((v * 255 + maxval / 2) / maxval);
    const uint8_t* p = data + header.length;
    if (maxval == 255 && (!colour || image->components == 3)) {
        // The common file: its bytes are the samples, only the order of a colour pixel's changes.
        for (int64_t y = 0; y < height; ++y, p += width * channels) {
            uint8_t* out = image->TopRow(static_cast<int32_t>(y));
            if (!colour) {
                std::memcpy(out, p, static_cast<size_t>(width));
                continue;
            }
            for (int64_t x = 0; x < width; ++x) {
                out[3 * x] = p[3 * x + 2], out[3 * x + 1] = p[3 * x + 1], out[3 * x + 2] = p[3 * x];
            }
        }
        return ReadResult::Done();
    }
    unsigned above = 0;
    const bool scaled = sampleBytes == 2 ? (colour ? ScaleRows<2, 3>(p, header, scale, image, &above)
                                                   : ScaleRows<2, 1>(p, header, scale, image, &above))
                                         : (colour ? ScaleRows<1, 3>(p, header, scale, image, &above)
                                                   : ScaleRows<1, 1>(p, header, scale, image, &above));
    if (!scaled) {
        image->pixels.reset();
        return ReadResult::Refused(ReadFault::kPnmSampleAboveMaxval, {above, maxval});
    }
    return ReadResult::Done();
}

}  // namespace tarnwell
