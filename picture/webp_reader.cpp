// WebP decoding on libwebp. The whole file is needed before decoding starts
// (libwebp's demuxer and decoders take it in memory): a stream is read as
// far as its RIFF header says the file goes, and no further.
#include "picture/webp_reader.h"

#include <webp/decode.h>
#include <webp/demux.h>

#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "picture/compose.h"
#include "picture/metadata_segments.h"
#include "picture/page_count.h"

namespace tarnwell {

namespace {

// RIFF's own header ("RIFF", the length of what follows, "WEBP").
constexpr size_t kRiffHeader = 12;

uint32_t Little32(const uint8_t* p) {
    return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

struct Demuxer {
    WebPDemuxer* demux = nullptr;
    ~Demuxer() { WebPDemuxDelete(demux); }
};

struct AnimDecoder {
    WebPAnimDecoder* decoder = nullptr;
    ~AnimDecoder() { WebPAnimDecoderDelete(decoder); }
};

ReadResult Refusal(VP8StatusCode status) {
    switch (status) {
        case VP8_STATUS_NOT_ENOUGH_DATA: return ReadResult::Refused(ReadFault::kWebpDataShort);
        case VP8_STATUS_OUT_OF_MEMORY: return ReadResult::Refused(ReadFault::kWebpDecoderMemory);
        case VP8_STATUS_UNSUPPORTED_FEATURE: return ReadResult::Refused(ReadFault::kWebpFeature);
        default: return ReadResult::Refused(ReadFault::kWebpUndecodable);
    }
}

// The file's ICC, EXIF and XMP chunks as the JPEG segments that carry them.
std::vector<std::vector<uint8_t>> MetadataSegments(WebPDemuxer* demux, bool colourKept) {
    std::vector<std::vector<uint8_t>> segments;
    WebPChunkIterator chunk;
    if (WebPDemuxGetChunk(demux, "EXIF", 1, &chunk)) {
        // Some writers put EXIF's own JPEG prefix in the chunk too: ExifSegment keeps one.
        if (auto s = ExifSegment(chunk.chunk.bytes, chunk.chunk.size); !s.empty()) segments.push_back(std::move(s));
        WebPDemuxReleaseChunkIterator(&chunk);
    }
    if (colourKept && WebPDemuxGetChunk(demux, "ICCP", 1, &chunk)) {
        for (auto& s : IccProfileSegments(chunk.chunk.bytes, chunk.chunk.size)) segments.push_back(std::move(s));
        WebPDemuxReleaseChunkIterator(&chunk);
    }
    if (WebPDemuxGetChunk(demux, "XMP ", 1, &chunk)) {
        if (auto s = XmpSegment(chunk.chunk.bytes, chunk.chunk.size); !s.empty()) {
            segments.push_back(std::move(s));
        }
        WebPDemuxReleaseChunkIterator(&chunk);
    }
    return segments;
}

// Blue, green, red and alpha rows, top first, into the picture.
void ComposeCanvas(const uint8_t* bgra, const ReadRequest& request, DecodedImage* image) {
    const size_t stride = static_cast<size_t>(image->width) * 4;
    for (int32_t y = 0; y < image->height; ++y) {
        ComposeRow(bgra + static_cast<size_t>(y) * stride, 4, static_cast<uint32_t>(image->width), request,
                   image->components, image->TopRow(y));
    }
}

// A picture of one frame: without alpha decoded straight into the picture's
// rows, bottom row first; with alpha through a buffer of its own.
ReadResult DecodeStill(const uint8_t* data, size_t size, bool alpha, const ReadRequest& request, DecodedImage* image) {
    WebPDecoderConfig config;
    if (!WebPInitDecoderConfig(&config)) return ReadResult::Refused(ReadFault::kWebpNoDecoder);
    std::vector<uint8_t> buffer;
    const bool direct = !alpha && image->components == 3;
    try {
        if (!direct) buffer.resize(static_cast<size_t>(image->width) * static_cast<size_t>(image->height) * 4);
    } catch (const std::bad_alloc&) {
        return ReadResult::Refused(ReadFault::kWebpDecoderMemory);
    }
    config.output.colorspace = direct ? MODE_BGR : MODE_BGRA;
    config.output.is_external_memory = 1;
    config.output.u.RGBA.rgba = direct ? image->pixels.get() : buffer.data();
    config.output.u.RGBA.stride = direct ? static_cast<int>(image->RowBytes()) : image->width * 4;
    config.output.u.RGBA.size = direct ? image->RowBytes() * static_cast<size_t>(image->height) : buffer.size();
    config.options.flip = direct ? 1 : 0;
    const VP8StatusCode status = WebPDecode(data, size, &config);
    WebPFreeDecBuffer(&config.output);
    if (status != VP8_STATUS_OK) return Refusal(status);
    if (!direct) ComposeCanvas(buffer.data(), request, image);
    return ReadResult::Done();
}

// Frame `page` of an animation, as it shows once the frames before it have
// been drawn.
ReadResult DecodeFrame(const WebPData& data, const ReadRequest& request, DecodedImage* image) {
    WebPAnimDecoderOptions options;
    if (!WebPAnimDecoderOptionsInit(&options)) return ReadResult::Refused(ReadFault::kWebpNoDecoder);
    options.color_mode = MODE_BGRA;
    AnimDecoder d;
    d.decoder = WebPAnimDecoderNew(&data, &options);
    if (d.decoder == nullptr) return ReadResult::Refused(ReadFault::kWebpFrames);
    uint8_t* canvas = nullptr;
    for (int32_t frame = 0; frame < request.page; ++frame) {
        int timestamp = 0;
        if (!WebPAnimDecoderGetNext(d.decoder, &canvas, &timestamp)) {
            return ReadResult::Refused(ReadFault::kWebpFrame, {frame + 1});
        }
    }
    ComposeCanvas(canvas, request, image);
    return ReadResult::Done();
}

}  // namespace

ReadResult ReadWebpImage(ByteInput& input, const ReadRequest& request, DecodedImage* image) {
    if (!input.Holds(kRiffHeader)) return ReadResult::Refused(ReadFault::kWebpHeaderCut);
    const uint64_t length = uint64_t{8} + Little32(input.Start() + 4);
    if (!input.HoldsClaimed(length)) {
        if (input.Failed()) return ReadResult::Refused(ReadFault::kCannotRead);
        return ReadResult::Refused(ReadFault::kWebpCut, {input.Known(), length});
    }
    const WebPData data{input.Start(), static_cast<size_t>(length)};
    Demuxer m;
    m.demux = WebPDemux(&data);
    if (m.demux == nullptr) return ReadResult::Refused(ReadFault::kWebpChunks);
    const uint32_t width = WebPDemuxGetI(m.demux, WEBP_FF_CANVAS_WIDTH);
    const uint32_t height = WebPDemuxGetI(m.demux, WEBP_FF_CANVAS_HEIGHT);
    const uint32_t flags = WebPDemuxGetI(m.demux, WEBP_FF_FORMAT_FLAGS);
    const uint32_t frames = WebPDemuxGetI(m.demux, WEBP_FF_FRAME_COUNT);
    if (request.page > static_cast<int32_t>(frames) && frames > 0) return PageMissing(request.page, frames);
    const int components = request.grayscale ? 1 : 3;
    if (ReadResult made = AllocateImage(width, height, components, request, image); !made.ok) return made;
    const ReadResult decoded = (flags & ANIMATION_FLAG) != 0
                                   ? DecodeFrame(data, request, image)
                                   : DecodeStill(data.bytes, data.size, (flags & ALPHA_FLAG) != 0, request, image);
    if (!decoded.ok) {
        image->pixels.reset();
        return decoded;
    }
    if (request.keepMetadata) image->segments = MetadataSegments(m.demux, components == 3);
    return ReadResult::Done();
}

}  // namespace tarnwell
