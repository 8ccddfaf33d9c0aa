// PNG decoding on libpng. Its errors unwind through png_jmpbuf into the
// functions that call it, whose frames hold only plain values, so longjmp
// skips no C++ destructor. libpng asks for the bytes as it needs them and
// stops at the end of the picture: a stream is read no further.
#include "picture/png_reader.h"

#include <png.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "picture/compose.h"
#include "picture/metadata_segments.h"

namespace tarnwell {

namespace {

// Deflate codes at most 258 bytes in a 1-bit-ish code and a few bits more:
// no stream inflates more than 1032-fold. A picture that would need more
// rows than that from the file's bytes cannot be held by it.
constexpr uint64_t kMostInflation = 1032;

// Once every row is read, libpng inflates what is left of the picture's
// data to find the end of its stream, however much that is: a few bytes in
// a whole file, a thousand times more inflated than that in a bomb whose
// small picture sits in front of gigabytes of zeros. It is asked for at most
// this many bytes of data there; asking for more, the file holds more than
// its picture and is refused before libpng inflates it.
constexpr uint64_t kMostDataAfterRows = 4096;
constexpr png_uint_32 kIdat = 0x49444154;  // "IDAT"

struct Source {
    ByteInput* input;
    char message[200];
    bool rowsBegun = false;  // png_read_image has been called
    png_uint_32 height = 0;
    bool interlaced = false;
    uint64_t dataAfterRows = 0;  // bytes of IDAT read once the rows were complete
    bool tooMuchData = false;    // more data than the rows: read after them, or told by libpng
};

// Whether libpng has read every row of the picture (and is past its last pass).
bool RowsComplete(png_structp png, const Source& s) {
    if (!s.rowsBegun) return false;
    return s.interlaced ? png_get_current_pass_number(png) >= 7 : png_get_current_row_number(png) >= s.height;
}

void ReadBytes(png_structp png, png_bytep out, size_t n) {
    Source* s = static_cast<Source*>(png_get_io_ptr(png));
    if (png_get_io_chunk_type(png) == kIdat && RowsComplete(png, *s)) {
        s->dataAfterRows += n;
        if (s->dataAfterRows > kMostDataAfterRows) {
            s->tooMuchData = true;
            png_error(png, "more data than its rows");
        }
    }
    if (s->input->Read(out, n) < n) png_error(png, "the file ends early");
}

void OnError(png_structp png, png_const_charp message) {
    Source* s = static_cast<Source*>(png_get_io_ptr(png));
    const size_t length = std::strlen(message);
    constexpr const char kCrcError[] = "CRC error";
    if (length >= sizeof kCrcError - 1 && std::strcmp(message + length - (sizeof kCrcError - 1), kCrcError) == 0) {
        // Every chunk, critical or not, is refused when it fails its CRC.
        const png_uint_32 type = png_get_io_chunk_type(png);
        char name[5];
        for (int k = 0; k < 4; ++k) {
            const char c = static_cast<char>(type >> (24 - 8 * k));
            name[k] = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ? c : '?';
        }
        name[4] = '\0';
        std::snprintf(s->message, sizeof s->message, "its %s chunk fails its check", name);
    } else {
        std::snprintf(s->message, sizeof s->message, "%s", message);
    }
    png_longjmp(png, 1);
}

// libpng's warnings are of what it leaves out or puts right; the data
// going on past the picture's rows (compressed or inflated) it only warns
// of, and that is a file damaged.
void OnWarning(png_structp png, png_const_charp message) {
    if (std::strstr(message, "Too much image data") != nullptr ||
        std::strstr(message, "Extra compressed data") != nullptr) {
        static_cast<Source*>(png_get_io_ptr(png))->tooMuchData = true;
    }
}

// Why libpng stopped: the input that could not be read, or what it found.
ReadResult Damaged(const Source& source, png_uint_32 width) {
    if (source.input->Failed()) return ReadResult::Refused(ReadFault::kCannotRead);
    if (source.tooMuchData) {
        return ReadResult::Refused(ReadFault::kPngDataPastRows, {width, source.height});
    }
    return ReadResult::Refused(ReadFault::kDamaged, {source.message});
}

// The fewest bytes a PNG of these sides can be: its rows inflated, each a
// filter byte and its samples, come from at most kMostInflation times as
// many bytes. In 64 bits without overflow for sides below 2^31.
uint64_t FewestBytes(uint64_t width, uint64_t height, int samples, int bitDepth) {
    const uint64_t rowBytes = (width * static_cast<uint64_t>(samples) * static_cast<uint64_t>(bitDepth) + 7) / 8 + 1;
    if (height != 0 && rowBytes > UINT64_MAX / height) return UINT64_MAX;
    return (rowBytes * height + kMostInflation - 1) / kMostInflation;
}

struct Info {
    png_uint_32 width, height;
    int bitDepth, colorType, interlace;
    bool hasTransparency;
    bool grey;     // grey samples, and no transparency that would show a coloured background
    int channels;  // of the rows libpng hands back: grey or BGR, with alpha when transparent
    png_bytep profile;
    png_uint_32 profileLength;
    Density density;  // pHYs
    std::string xmp;  // the iTXt chunk "XML:com.adobe.xmp"
};

// The XMP packet among the text chunks libpng has read so far: those before
// the picture's data, and after png_read_end those behind it too.
void ReadXmp(png_structp png, png_infop info, Info* out) {
    png_textp texts = nullptr;
    const int count = png_get_text(png, info, &texts, nullptr);
    for (int i = 0; i < count; ++i) {
        if (std::strcmp(texts[i].key, "XML:com.adobe.xmp") != 0 || texts[i].text == nullptr) continue;
        out->xmp.assign(texts[i].text, texts[i].compression >= PNG_ITXT_COMPRESSION_NONE ? texts[i].itxt_length : texts[i].text_length);
    }
}

// Reads the header chunks up to the picture's data; false on an error.
bool ReadInfo(png_structp png, png_infop info, Info* out) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_read_info(png, info);
    png_get_IHDR(png, info, &out->width, &out->height, &out->bitDepth, &out->colorType, &out->interlace, nullptr,
                 nullptr);
    out->hasTransparency = (out->colorType & PNG_COLOR_MASK_ALPHA) != 0 || png_get_valid(png, info, PNG_INFO_tRNS);
    png_charp name = nullptr;
    int compression = 0;
    out->profile = nullptr;
    out->profileLength = 0;
    if (png_get_valid(png, info, PNG_INFO_iCCP)) {
        png_get_iCCP(png, info, &name, &compression, &out->profile, &out->profileLength);
    }
    png_uint_32 x = 0, y = 0;
    int unit = 0;
    if (png_get_pHYs(png, info, &x, &y, &unit)) out->density = PngDensity(x, y, unit == PNG_RESOLUTION_METER);
    ReadXmp(png, info, out);
    return true;
}

// Asks for the rows as the picture takes them. libpng allocates its row
// buffers here, so it comes only after the sides are checked.
bool SetTransforms(png_structp png, png_infop info, Info* out) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_set_expand(png);  // palettes, grey under 8 bits and tRNS: 8-bit samples, alpha
    png_set_scale_16(png);
    if (!out->grey) png_set_gray_to_rgb(png);
    png_set_bgr(png);
    if (out->interlace != PNG_INTERLACE_NONE) png_set_interlace_handling(png);
    png_read_update_info(png, info);
    out->channels = png_get_channels(png, info);
    return true;
}

// Reads every row into `rows` (pointers given top row first), then the
// chunks behind them, where an XMP packet may also lie; false on an error.
bool ReadRows(png_structp png, png_infop info, png_bytepp rows, Info* out) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_read_image(png, rows);
    png_read_end(png, info);
    ReadXmp(png, info, out);
    return true;
}

struct PngHandles {
    png_structp png = nullptr;
    png_infop info = nullptr;
    ~PngHandles() { png_destroy_read_struct(&png, info ? &info : nullptr, nullptr); }
};

}  // namespace

ReadResult ReadPngImage(const uint8_t* data, size_t size, const ReadRequest& request, DecodedImage* image) {
    ByteInput input(data, size);
    return ReadPngImage(input, request, image);
}

ReadResult ReadPngImage(ByteInput& input, const ReadRequest& request, DecodedImage* image) {
    // Sides past JPEG's are refused from the header's bytes, before libpng
    // judges them (a 32-bit libpng calls sides near 2^31 invalid).
    if (input.Holds(24) && std::memcmp(input.Start() + 12, "IHDR", 4) == 0) {
        const uint8_t* data = input.Start();
        const auto big32 = [data](size_t at) {
            return int64_t{data[at]} << 24 | int64_t{data[at + 1]} << 16 | int64_t{data[at + 2]} << 8 | data[at + 3];
        };
        const int64_t width = big32(16), height = big32(20);
        if (width > kMaxImageSide || height > kMaxImageSide) return CheckImageSize(width, height, 1, request);
    }
    Source source{&input, {}};
    PngHandles h;
    h.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, OnError, OnWarning);
    if (h.png == nullptr) return ReadResult::Refused(ReadFault::kReaderMemory);
    h.info = png_create_info_struct(h.png);
    if (h.info == nullptr) return ReadResult::Refused(ReadFault::kReaderMemory);
    png_set_read_fn(h.png, &source, ReadBytes);
    png_set_user_limits(h.png, 0x7FFFFFFF, 0x7FFFFFFF);  // the sides are checked below, against JPEG's
    // A chunk that fails its CRC is an error, critical or not (libpng would drop an ancillary one, or keep it).
    png_set_crc_action(h.png, PNG_CRC_ERROR_QUIT, PNG_CRC_ERROR_QUIT);
    Info info{};
    if (!ReadInfo(h.png, h.info, &info)) return Damaged(source, info.width);
    source.height = info.height;
    source.interlaced = info.interlace != PNG_INTERLACE_NONE;
    info.grey = (info.colorType & PNG_COLOR_MASK_COLOR) == 0 && (GreyBackground(request) || !info.hasTransparency);
    const bool grey = info.grey;
    const int components = grey || request.grayscale ? 1 : 3;
    // What the rows need inflated: a filter byte and the samples of each row,
    // each pass of an interlaced picture adding a little; far more than the
    // file can hold is a bomb or a cut file, refused before anything is
    // allocated. A stream is read ahead as far as that takes (a few MB at
    // the most) to tell, as a file's length tells at once.
    const int samples = (info.colorType & PNG_COLOR_MASK_PALETTE) ? 1
                        : ((info.colorType & PNG_COLOR_MASK_COLOR) ? 3 : 1) + ((info.colorType & PNG_COLOR_MASK_ALPHA) ? 1 : 0);
    if (!input.Holds(FewestBytes(info.width, info.height, samples, info.bitDepth))) {
        if (input.Failed()) return ReadResult::Refused(ReadFault::kCannotRead);
        return ReadResult::Refused(ReadFault::kHeaderClaimsTooMuch, {input.Known(), info.width, info.height});
    }
    if (ReadResult sized = CheckImageSize(info.width, info.height, grey ? 1 : 3, request); !sized.ok) return sized;
    if (!SetTransforms(h.png, h.info, &info)) return Damaged(source, info.width);
    if (ReadResult made = AllocateImage(info.width, info.height, grey ? 1 : 3, request, image); !made.ok) return made;
    const size_t inRow = size_t{info.width} * static_cast<size_t>(info.channels);
    const bool direct = info.channels == image->components;
    // Without transparency libpng writes straight into the picture; otherwise
    // into a buffer of rows with alpha, composed into the picture afterwards.
    std::vector<uint8_t> buffer;
    std::vector<png_bytep> rows(info.height);
    try {
        if (!direct) buffer.resize(inRow * info.height);
    } catch (const std::bad_alloc&) {
        image->pixels.reset();
        return ReadResult::Refused(ReadFault::kPngAlphaMemory);
    }
    for (png_uint_32 y = 0; y < info.height; ++y) {
        rows[y] = direct ? image->TopRow(static_cast<int32_t>(y)) : buffer.data() + y * inRow;
    }
    source.rowsBegun = true;
    if (!ReadRows(h.png, h.info, rows.data(), &info) || source.tooMuchData) {
        image->pixels.reset();
        return Damaged(source, info.width);
    }
    if (!direct) {
        for (png_uint_32 y = 0; y < info.height; ++y) {
            ComposeRow(rows[y], info.channels, info.width, request, image->components,
                       image->TopRow(static_cast<int32_t>(y)));
        }
    }
    if (components == 1) ConvertToGrey(image);
    // A colour profile does not describe the grey a colour picture is made into.
    if (request.keepMetadata && info.profile != nullptr && (grey || components == 3)) image->segments = IccProfileSegments(info.profile, info.profileLength);
    if (request.keepMetadata) {
        image->density = info.density;
        if (std::vector<uint8_t> xmp = XmpSegment(info.xmp); !xmp.empty()) image->segments.push_back(std::move(xmp));
    }
    return ReadResult::Done();
}

}  // namespace tarnwell
