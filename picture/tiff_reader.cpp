// TIFF decoding on libtiff. libtiff reads through procedures of ours over a
// ByteInput: a stream is read ahead as far as libtiff seeks, and every byte
// read is kept. A file's bytes in memory are read the same way, its length
// not told, so that a file and a stream of the same bytes are read alike and
// end alike when they are cut short. Its
// errors and warnings go to handlers of this file, one per decode, so that
// pictures decoded on several threads keep their messages apart.
#include "picture/tiff_reader.h"

#include <tiffio.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "picture/compose.h"
#include "picture/metadata_segments.h"
#include "picture/page_count.h"

namespace tarnwell {

namespace {

struct Source {
    ByteInput* input;
    uint64_t at = 0;
    bool ended = false;   // a read or seek went past the input's end
    bool inPixels = false;  // decoding pixels: a warning now means damaged data
    bool failed = false;  // an error, or a warning while decoding pixels
    char message[256] = {};
};

Source* SourceOf(thandle_t handle) { return static_cast<Source*>(handle); }

tmsize_t ReadProc(thandle_t handle, void* out, tmsize_t size) {
    Source* s = SourceOf(handle);
    if (size <= 0) return 0;
    const uint64_t want = static_cast<uint64_t>(size);
    if (!s->input->HoldsClaimed(s->at + want)) s->ended = true;
    const uint64_t known = s->input->Known();
    const uint64_t n = s->at < known ? std::min(want, known - s->at) : 0;
    if (n > 0) std::memcpy(out, s->input->Start() + s->at, static_cast<size_t>(n));
    s->at += n;
    return static_cast<tmsize_t>(n);
}

tmsize_t WriteProc(thandle_t, void*, tmsize_t) { return -1; }

toff_t SeekProc(thandle_t handle, toff_t offset, int whence) {
    Source* s = SourceOf(handle);
    if (whence == SEEK_SET) {
        s->at = offset;
    } else if (whence == SEEK_CUR) {
        s->at += offset;
    } else {
        return static_cast<toff_t>(-1);  // the end is not known before it is read to there
    }
    return s->at;
}

int CloseProc(thandle_t) { return 0; }

// A stream's length is not known before its end: libtiff is told the
// largest size, and reads past the real end come back short.
toff_t SizeProc(thandle_t) { return static_cast<toff_t>(INT64_MAX); }

int MapProc(thandle_t, void**, toff_t*) { return 0; }

void UnmapProc(thandle_t, void*, toff_t) {}

void Keep(Source* s, const char* module, const char* format, va_list args) {
    if (s->failed) return;  // the first message tells what went wrong
    char text[200];
    std::vsnprintf(text, sizeof text, format, args);
    (void)module;  // libtiff's function names say nothing to a user
    std::snprintf(s->message, sizeof s->message, "%s", text);
    s->failed = true;
}

int OnError(TIFF*, void* user, const char* module, const char* format, va_list args) {
    Keep(static_cast<Source*>(user), module, format, args);
    return 1;
}

// Warnings while the directory is read are about tags libtiff does without
// (unknown or odd ones); while pixels are decoded they mean missing or bad
// data that would come out as holes.
int OnWarning(TIFF*, void* user, const char* module, const char* format, va_list args) {
    Source* s = static_cast<Source*>(user);
    if (s->inPixels) Keep(s, module, format, args);
    return 1;
}

struct TiffHandle {
    TIFF* tif = nullptr;
    ~TiffHandle() {
        if (tif != nullptr) TIFFClose(tif);
    }
};

// Why libtiff stopped, in the tool's words.
ReadResult Stopped(const Source& s) {
    if (s.input->Failed()) return ReadResult::Refused(ReadFault::kCannotRead);
    if (s.ended) return ReadResult::Refused(ReadFault::kTiffCut);
    return ReadResult::Refused(ReadFault::kDamaged, {s.message[0] != '\0' ? s.message : "libtiff cannot read it"});
}

constexpr int kMostExtraSamples = 8;

// The page's layout, from its tags.
struct Layout {
    uint32_t width = 0, height = 0;
    uint16_t bits = 0, samples = 0, photometric = 0, planar = PLANARCONFIG_CONTIG, format = SAMPLEFORMAT_UINT;
    uint16_t compression = COMPRESSION_NONE;
    int alpha = -1;           // the sample that holds alpha, or -1
    bool associated = false;  // alpha premultiplied into the colours
    bool colour = false;      // RGB or a palette of colours; otherwise grey
    const uint16_t* map[3] = {};  // a palette's red, green and blue
    bool map8 = false;            // a palette written in 8-bit values, as some writers do
};

// Whether every entry of a palette is below 256: written as 8-bit values
// rather than the 16-bit ones TIFF asks for (libtiff's own test).
bool EightBitMap(const Layout& l) {
    const size_t n = size_t{1} << l.bits;
    for (int c = 0; c < 3; ++c) {
        for (size_t i = 0; i < n; ++i) {
            if (l.map[c][i] >= 256) return false;
        }
    }
    return true;
}

bool GreyMap(const Layout& l) {
    const size_t n = size_t{1} << l.bits;
    for (size_t i = 0; i < n; ++i) {
        if (l.map[0][i] != l.map[1][i] || l.map[1][i] != l.map[2][i]) return false;
    }
    return true;
}

// The page's layout, or the reason it is not read.
ReadResult ReadLayout(TIFF* tif, Layout* l) {
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &l->width);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &l->height);
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &l->bits);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &l->samples);
    TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &l->planar);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLEFORMAT, &l->format);
    TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &l->compression);
    if (!TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &l->photometric)) {
        l->photometric = l->samples >= 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK;
    }
    if (l->photometric == PHOTOMETRIC_SEPARATED) {
        return ReadResult::Refused(ReadFault::kTiffCmyk);
    }
    if (l->format == SAMPLEFORMAT_IEEEFP) {
        return ReadResult::Refused(ReadFault::kTiffFloat);
    }
    if (l->format != SAMPLEFORMAT_UINT) {
        return ReadResult::Refused(ReadFault::kTiffSigned);
    }
    if (l->photometric == PHOTOMETRIC_YCBCR && l->compression == COMPRESSION_JPEG) {
        // Its JPEG data is turned into RGB as it is decoded.
        TIFFSetField(tif, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
        l->photometric = PHOTOMETRIC_RGB;
    }
    const bool grey = l->photometric == PHOTOMETRIC_MINISBLACK || l->photometric == PHOTOMETRIC_MINISWHITE;
    const bool palette = l->photometric == PHOTOMETRIC_PALETTE;
    if (!grey && !palette && l->photometric != PHOTOMETRIC_RGB) {
        return ReadResult::Refused(ReadFault::kTiffColourSpace, {l->photometric});
    }
    const bool bitsRead = l->bits == 8 || l->bits == 16 || ((grey || palette) && (l->bits == 1 || l->bits == 2 || l->bits == 4)) || (palette && l->bits == 16);
    if (!bitsRead || (palette && l->bits > 8)) {
        return ReadResult::Refused(ReadFault::kTiffBits, {l->bits});
    }
    const int colours = l->photometric == PHOTOMETRIC_RGB ? 3 : 1;
    if (l->samples < colours) return ReadResult::Refused(ReadFault::kTiffFewSamples);
    // A few extra samples (alpha, masks) are usual; hundreds only a claim.
    if (l->samples > colours + kMostExtraSamples) {
        return ReadResult::Refused(ReadFault::kTiffManySamples, {l->samples, colours + kMostExtraSamples});
    }
    uint16_t extras = 0;
    uint16_t* kinds = nullptr;
    if (TIFFGetField(tif, TIFFTAG_EXTRASAMPLES, &extras, &kinds) && extras > 0 && kinds != nullptr &&
        (kinds[0] == EXTRASAMPLE_ASSOCALPHA || kinds[0] == EXTRASAMPLE_UNASSALPHA) && l->samples > colours) {
        l->alpha = colours;
        l->associated = kinds[0] == EXTRASAMPLE_ASSOCALPHA;
    }
    if (palette) {
        uint16_t *red = nullptr, *green = nullptr, *blue = nullptr;
        if (!TIFFGetField(tif, TIFFTAG_COLORMAP, &red, &green, &blue)) {
            return ReadResult::Refused(ReadFault::kTiffNoPalette);
        }
        l->map[0] = red;
        l->map[1] = green;
        l->map[2] = blue;
        l->map8 = EightBitMap(*l);
    }
    l->colour = l->photometric == PHOTOMETRIC_RGB || (palette && !GreyMap(*l));
    return ReadResult::Done();
}

uint8_t Scale16(unsigned v) { return static_cast<uint8_t>((v + 128) / 257); }

// Sample `k` of pixel `x` of a row of `samples` samples of `bits` bits
// (bits below 8 packed from the high bit down, 16 in the machine's order).
unsigned SampleAt(const uint8_t* row, uint32_t x, int k, int samples, int bits) {
    const uint64_t index = uint64_t{x} * static_cast<uint64_t>(samples) + static_cast<uint64_t>(k);
    if (bits == 8) return row[index];
    if (bits == 16) {
        uint16_t v;
        std::memcpy(&v, row + 2 * index, 2);
        return v;
    }
    const uint64_t bit = index * static_cast<uint64_t>(bits);
    return (row[bit / 8] >> (8 - bits - bit % 8)) & ((1u << bits) - 1);
}

// A sample of `bits` bits as an 8-bit level.
uint8_t Level(unsigned v, int bits) {
    if (bits == 8) return static_cast<uint8_t>(v);
    if (bits == 16) return Scale16(v);
    return static_cast<uint8_t>(v * 255 / ((1u << bits) - 1));
}

uint8_t MapLevel(const Layout& l, int c, unsigned index) {
    const unsigned v = l.map[c][index];
    return l.map8 ? static_cast<uint8_t>(v) : Scale16(v);
}

// One decoded row (all samples of a pixel together) as 8-bit grey or blue,
// green, red, followed by alpha when the page has it: `channels` a pixel.
void Unpack(const Layout& l, const uint8_t* row, int channels, uint8_t* out) {
    const int samples = l.samples, bits = l.bits;
    for (uint32_t x = 0; x < l.width; ++x, out += channels) {
        if (l.photometric == PHOTOMETRIC_PALETTE) {
            const unsigned index = SampleAt(row, x, 0, samples, bits);
            if (l.colour) {
                for (int c = 0; c < 3; ++c) out[2 - c] = MapLevel(l, c, index);
            } else {
                out[0] = MapLevel(l, 0, index);
            }
        } else if (l.photometric == PHOTOMETRIC_RGB) {
            for (int c = 0; c < 3; ++c) out[2 - c] = Level(SampleAt(row, x, c, samples, bits), bits);
        } else {
            const uint8_t v = Level(SampleAt(row, x, 0, samples, bits), bits);
            out[0] = l.photometric == PHOTOMETRIC_MINISWHITE ? static_cast<uint8_t>(255 - v) : v;
        }
        if (l.alpha >= 0) {
            const uint8_t a = Level(SampleAt(row, x, l.alpha, samples, bits), bits);
            const int colours = channels - 1;
            if (l.associated && a > 0) {
                // Premultiplied colours back to straight ones, as ComposeRow takes them.
                for (int c = 0; c < colours; ++c) out[c] = static_cast<uint8_t>(std::min(255, (out[c] * 255 + a / 2) / a));
            }
            out[colours] = a;
        }
    }
}

// The rows of one band of the page (a strip, or a row of tiles) decoded into
// `band`: rows of all samples of each pixel together. Planes stored apart
// are interleaved here.
class BandReader {
public:
    BandReader(TIFF* tif, const Layout& l) : tif_(tif), l_(l) {
        tiled_ = TIFFIsTiled(tif) != 0;
        if (tiled_) {
            TIFFGetField(tif, TIFFTAG_TILEWIDTH, &tileWidth_);
            TIFFGetField(tif, TIFFTAG_TILELENGTH, &bandRows_);
            bandRowsClaimed_ = bandRows_;
        } else {
            TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &bandRows_);
        }
        bandRows_ = std::clamp<uint32_t>(bandRows_, 1, l.height);
        planes_ = l.planar == PLANARCONFIG_SEPARATE ? l.samples : 1;
        rowBytes_ = (uint64_t{l.width} * static_cast<uint64_t>(l.samples) * l.bits + 7) / 8;
    }
    uint32_t Rows() const { return bandRows_; }
    uint64_t RowBytes() const { return rowBytes_; }
    // A tile may be larger than the picture (writers use one tile size for
    // all), but one far larger is a claim no file needs.
    bool TilesFit() const {
        const uint64_t pixels = uint64_t{l_.width} * l_.height;
        return !tiled_ || uint64_t{tileWidth_} * bandRowsClaimed_ <= std::max<uint64_t>(4 * pixels, uint64_t{1} << 20);
    }
    bool Allocate() {
        try {
            band_.resize(static_cast<size_t>(rowBytes_ * bandRows_));
            const tmsize_t part = tiled_ ? TIFFTileSize(tif_) : TIFFStripSize(tif_);
            if (part <= 0) return false;
            part_.resize(static_cast<size_t>(part));
        } catch (const std::bad_alloc&) {
            return false;
        }
        return true;
    }
    // Decodes the band whose first row is `y0`; false when libtiff fails.
    bool Read(uint32_t y0) {
        const uint32_t rows = std::min(bandRows_, l_.height - y0);
        for (uint16_t p = 0; p < planes_; ++p) {
            if (tiled_) {
                for (uint32_t x0 = 0; x0 < l_.width; x0 += tileWidth_) {
                    if (!ReadPart(TIFFComputeTile(tif_, x0, y0, 0, p), tileWidth_, rows, x0, p)) return false;
                }
            } else if (!ReadPart(TIFFComputeStrip(tif_, y0, p), l_.width, rows, 0, p)) {
                return false;
            }
        }
        return true;
    }
    const uint8_t* Row(uint32_t r) const { return band_.data() + r * rowBytes_; }

private:
    // One strip or tile, `partWidth` pixels wide, copied into the band at
    // pixel `x0`, its samples into plane `p`'s places.
    bool ReadPart(uint32_t index, uint32_t partWidth, uint32_t rows, uint32_t x0, uint16_t p) {
        const tmsize_t got = tiled_ ? TIFFReadEncodedTile(tif_, index, part_.data(), static_cast<tmsize_t>(part_.size()))
                                    : TIFFReadEncodedStrip(tif_, index, part_.data(), static_cast<tmsize_t>(part_.size()));
        const int partSamples = planes_ > 1 ? 1 : l_.samples;
        const uint64_t partRow = (uint64_t{partWidth} * static_cast<uint64_t>(partSamples) * l_.bits + 7) / 8;
        if (got < 0 || static_cast<uint64_t>(got) < partRow * (tiled_ ? bandRows_ : rows)) return false;
        const uint32_t width = std::min(partWidth, l_.width - x0);
        for (uint32_t r = 0; r < rows; ++r) {
            const uint8_t* from = part_.data() + r * partRow;
            uint8_t* to = band_.data() + r * rowBytes_;
            if (planes_ == 1) {
                const uint64_t at = uint64_t{x0} * static_cast<uint64_t>(l_.samples) * l_.bits;
                if (at % 8 == 0) {
                    std::memcpy(to + at / 8, from, static_cast<size_t>((uint64_t{width} * l_.samples * l_.bits + 7) / 8));
                } else {
                    CopyBits(from, 0, to, at, uint64_t{width} * l_.samples * l_.bits);
                }
            } else {
                // Planes apart are 8 or 16 bits a sample here (bits below 8 are grey or palettes: one plane).
                const size_t bytes = l_.bits / 8;
                for (uint32_t x = 0; x < width; ++x) {
                    std::memcpy(to + ((uint64_t{x0} + x) * l_.samples + p) * bytes, from + uint64_t{x} * bytes, bytes);
                }
            }
        }
        return true;
    }
    // Bits from `from` at bit `a` to `to` at bit `b`, `count` of them, high bit first.
    static void CopyBits(const uint8_t* from, uint64_t a, uint8_t* to, uint64_t b, uint64_t count) {
        for (uint64_t i = 0; i < count; ++i, ++a, ++b) {
            const unsigned bit = (from[a / 8] >> (7 - a % 8)) & 1u;
            to[b / 8] = static_cast<uint8_t>((to[b / 8] & ~(0x80u >> (b % 8))) | (bit << (7 - b % 8)));
        }
    }

    TIFF* tif_;
    const Layout& l_;
    bool tiled_ = false;
    uint32_t tileWidth_ = 0, bandRows_ = 0, bandRowsClaimed_ = 0;
    uint16_t planes_ = 1;
    uint64_t rowBytes_ = 0;
    std::vector<uint8_t> band_, part_;
};

// The page's rows decoded into `image`, composed over the background where
// they carry alpha.
ReadResult ReadPixels(TIFF* tif, Source* source, const Layout& l, const ReadRequest& request, DecodedImage* image) {
    BandReader bands(tif, l);
    const int channels = (l.colour ? 3 : 1) + (l.alpha >= 0 ? 1 : 0);
    std::vector<uint8_t> unpacked;
    try {
        unpacked.resize(size_t{l.width} * static_cast<size_t>(channels));
    } catch (const std::bad_alloc&) {
        return ReadResult::Refused(ReadFault::kReaderMemory);
    }
    if (!bands.TilesFit()) return ReadResult::Refused(ReadFault::kTiffHugeTiles);
    if (!bands.Allocate()) return source->failed ? Stopped(*source) : ReadResult::Refused(ReadFault::kReaderMemory);
    source->inPixels = true;
    for (uint32_t y0 = 0; y0 < l.height; y0 += bands.Rows()) {
        if (!bands.Read(y0) || source->failed) return Stopped(*source);
        const uint32_t rows = std::min(bands.Rows(), l.height - y0);
        for (uint32_t r = 0; r < rows; ++r) {
            Unpack(l, bands.Row(r), channels, unpacked.data());
            ComposeRow(unpacked.data(), channels, l.width, request, image->components,
                       image->TopRow(static_cast<int32_t>(y0 + r)));
        }
    }
    return ReadResult::Done();
}

// The most that one byte of data can decode to, by compression: run-length
// codes of 128 bytes in 2, Deflate's 1032-fold, LZW codes of at most 4096
// bytes in 12 bits, JPEG's blocks of 64 samples in a bit at the least, and
// for the other codings a bound no real file comes near. (The fax codings
// are checked by their rows instead.)
uint64_t MostInflation(uint16_t compression) {
    switch (compression) {
        case COMPRESSION_NONE: return 1;
        case COMPRESSION_PACKBITS: return 64;
        case COMPRESSION_ADOBE_DEFLATE:
        case COMPRESSION_DEFLATE: return 1032;
        case COMPRESSION_LZW: return 2731;
        case COMPRESSION_JPEG: return 512;
        default: return 65536;  // old JPEG and the rest: a bound no real file comes near
    }
}

// Before the picture's buffer is made: the page's strips or tiles lie within
// the input (a stream is read that far, as the decoding would read it), and
// their bytes can hold the pixels claimed. A file of a few bytes claiming
// 60000 x 60000 pixels is refused here, not after gigabytes are allocated.
ReadResult CheckDataHeld(TIFF* tif, Source* source, const Layout& l) {
    const bool tiled = TIFFIsTiled(tif) != 0;
    uint64_t* offsets = nullptr;
    uint64_t* counts = nullptr;
    const uint32_t parts = tiled ? TIFFNumberOfTiles(tif) : TIFFNumberOfStrips(tif);
    if (!TIFFGetField(tif, tiled ? TIFFTAG_TILEOFFSETS : TIFFTAG_STRIPOFFSETS, &offsets) ||
        !TIFFGetField(tif, tiled ? TIFFTAG_TILEBYTECOUNTS : TIFFTAG_STRIPBYTECOUNTS, &counts) || offsets == nullptr ||
        counts == nullptr) {
        return source->failed ? Stopped(*source) : ReadResult::Refused(ReadFault::kTiffNoOffsets);
    }
    uint64_t end = 0, held = 0;
    for (uint32_t i = 0; i < parts; ++i) {
        end = std::max(end, offsets[i] + counts[i]);
        held += counts[i];
    }
    if (!source->input->HoldsClaimed(end)) {
        if (source->input->Failed()) return ReadResult::Refused(ReadFault::kCannotRead);
        return ReadResult::Refused(ReadFault::kTiffCut);
    }
    const uint64_t planes = l.planar == PLANARCONFIG_SEPARATE ? l.samples : 1;
    const uint64_t needed = (uint64_t{l.width} * l.samples * l.bits / planes + 7) / 8 * planes * l.height;
    const bool ccitt = l.compression == COMPRESSION_CCITTRLE || l.compression == COMPRESSION_CCITTFAX3 ||
                       l.compression == COMPRESSION_CCITTFAX4 || l.compression == COMPRESSION_CCITTRLEW;
    // Fax codings spend a bit on a row at the least.
    if (ccitt ? uint64_t{l.height} > 8 * held : held < needed / MostInflation(l.compression)) {
        return ReadResult::Refused(ReadFault::kTiffDataShort, {held, l.width, l.height});
    }
    return ReadResult::Done();
}

// Goes to the request's page (counted from 1); the reason when there is none.
ReadResult GoToPage(TIFF* tif, const ReadRequest& request, Source* source) {
    if (request.page <= 1) return ReadResult::Done();
    if (TIFFSetDirectory(tif, static_cast<tdir_t>(request.page - 1))) return ReadResult::Done();
    if (source->ended || source->input->Failed()) return Stopped(*source);
    source->failed = false;
    return PageMissing(request.page, TIFFNumberOfDirectories(tif));
}

}  // namespace

ReadResult ReadTiffImage(ByteInput& input, const ReadRequest& request, DecodedImage* image) {
    Source source{&input};
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    if (options == nullptr) return ReadResult::Refused(ReadFault::kReaderMemory);
    TIFFOpenOptionsSetErrorHandlerExtR(options, OnError, &source);
    TIFFOpenOptionsSetWarningHandlerExtR(options, OnWarning, &source);
    TiffHandle h;
    h.tif = TIFFClientOpenExt("input", "r", &source, ReadProc, WriteProc, SeekProc, CloseProc, SizeProc, MapProc,
                              UnmapProc, options);
    TIFFOpenOptionsFree(options);
    if (h.tif == nullptr) return Stopped(source);
    if (ReadResult page = GoToPage(h.tif, request, &source); !page.ok) return page;
    Layout l;
    if (ReadResult laid = ReadLayout(h.tif, &l); !laid.ok) return laid;
    const bool grey = !l.colour && (l.alpha < 0 || GreyBackground(request));
    if (ReadResult sized = CheckImageSize(l.width, l.height, grey || request.grayscale ? 1 : 3, request); !sized.ok) {
        return sized;
    }
    if (ReadResult held = CheckDataHeld(h.tif, &source, l); !held.ok) return held;
    if (ReadResult made = AllocateImage(l.width, l.height, grey || request.grayscale ? 1 : 3, request, image);
        !made.ok) {
        return made;
    }
    if (ReadResult read = ReadPixels(h.tif, &source, l, request, image); !read.ok) {
        image->pixels.reset();
        return read;
    }
    // The page's own orientation tag, which the output shaping turns upright
    // (a JPEG output carries no TIFF tags to say it).
    uint16_t orientation = ORIENTATION_TOPLEFT;
    if (TIFFGetField(h.tif, TIFFTAG_ORIENTATION, &orientation) && orientation <= 8) image->orientation = orientation;
    uint32_t profileLength = 0;
    void* profile = nullptr;
    // A colour profile does not describe the grey a colour picture is made into.
    if (request.keepMetadata && (grey || !request.grayscale) &&
        TIFFGetField(h.tif, TIFFTAG_ICCPROFILE, &profileLength, &profile) && profile != nullptr) {
        image->segments = IccProfileSegments(static_cast<const uint8_t*>(profile), profileLength);
    }
    float x = 0, y = 0;
    uint16_t unit = RESUNIT_INCH;
    if (request.keepMetadata && TIFFGetField(h.tif, TIFFTAG_XRESOLUTION, &x) && TIFFGetField(h.tif, TIFFTAG_YRESOLUTION, &y) &&
        TIFFGetFieldDefaulted(h.tif, TIFFTAG_RESOLUTIONUNIT, &unit)) image->density = TiffDensity(x, y, unit);
    return ReadResult::Done();
}

}  // namespace tarnwell
