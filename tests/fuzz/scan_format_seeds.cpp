/*
 * Writes small valid TIFF, GIF and WebP pictures to disk as starting inputs for fuzzing.
 * WriteScanFormatSeeds numbers the paths and hands each to a writer: libtiff and giflib write
 * their files directly, while WebP bytes are built in memory and then saved by WriteBytes. For
 * WebP, libwebp codes the pixels, its file header is cut off, and Chunk and Riff wrap the
 * remaining chunks again, so a still picture and an animation share the same steps. Pixel data
 * comes from fixed formulas, so nothing here depends on random input.
 */
#include "tests/fuzz/scan_format_seeds.h"

#include <gif_lib.h>
#include <tiffio.h>
#include <webp/encode.h>

#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {

using Bytes = std::vector<uint8_t>;

// The odd sides exercise padding: 11 pixels of 4 bits fill 5.5 bytes, so a row takes 6, and 7 rows
// in strips of 3 leave a last strip of one row.
constexpr uint32_t kWidth = 11, kHeight = 7;

// A ramp of `samples` 8-bit samples a pixel.
Bytes Ramp(int samples) {
    Bytes pixels(kWidth * kHeight * static_cast<size_t>(samples));
    // The cast keeps the low 8 bits, so the ramp wraps: k = 11 gives 253 + 1 = 254, and k = 12
    // gives 276 + 1 = 277, stored as 21.
    for (size_t k = 0; k < pixels.size(); ++k) pixels[k] = static_cast<uint8_t>(k * 23 + k / 7);
    return pixels;
}

// One row of the seed table, filled by position, so the order of the fields matters. The bits are
// per sample, not per pixel.
struct TiffKind {
    uint16_t compression, photometric, bits, samples;
    bool tiled;
    int pages;
};

bool WriteTiff(const std::string& path, const TiffKind& kind) {
    TIFF* tif = TIFFOpen(path.c_str(), "w");
    if (tif == nullptr) return false;
    bool ok = true;
    for (int page = 0; page < kind.pages && ok; ++page) {
        // The tags are set again for each page because TIFFWriteDirectory ends the current
        // directory and starts a fresh one.
        TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, kWidth);
        TIFFSetField(tif, TIFFTAG_IMAGELENGTH, kHeight);
        TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, kind.bits);
        TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, kind.samples);
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, kind.photometric);
        TIFFSetField(tif, TIFFTAG_COMPRESSION, kind.compression);
        TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
        // Two samples are grey and alpha, four are RGB and alpha. The extra sample has to be
        // declared, as the photometric value accounts only for the colours.
        if (kind.samples == 4 || kind.samples == 2) {
            const uint16_t extra = EXTRASAMPLE_UNASSALPHA;
            TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, 1, &extra);
        }
        // Three tables of 2^bits entries laid end to end: at 4 bits, 48 values, with red from 0,
        // green from 16 and blue from 32.
        std::vector<uint16_t> map(3u << kind.bits);
        if (kind.photometric == PHOTOMETRIC_PALETTE) {
            for (size_t i = 0; i < map.size(); ++i) map[i] = static_cast<uint16_t>(i * 4099);
            const size_t n = size_t{1} << kind.bits;
            TIFFSetField(tif, TIFFTAG_COLORMAP, map.data(), map.data() + n, map.data() + 2 * n);
        }
        const size_t rowBytes = (kWidth * kind.samples * kind.bits + 7) / 8;
        // The sample count is chosen only to get a buffer long enough for all rows. For 33-byte
        // rows it is 231 / 11 + 1 = 22, giving 1694 bytes where 231 are read.
        const Bytes pixels = Ramp(static_cast<int>(rowBytes * kHeight / kWidth + 1));
        if (kind.tiled) {
            // TIFF wants tile sides in multiples of 16, so a single tile covers the whole 11 by 7
            // picture. TIFFTileSize depends on the sides and sample layout set before it.
            TIFFSetField(tif, TIFFTAG_TILEWIDTH, 16);
            TIFFSetField(tif, TIFFTAG_TILELENGTH, 16);
            Bytes tile(static_cast<size_t>(TIFFTileSize(tif)));
            for (size_t k = 0; k < tile.size(); ++k) tile[k] = static_cast<uint8_t>(k * 7);
            ok = TIFFWriteEncodedTile(tif, 0, tile.data(), static_cast<tmsize_t>(tile.size())) >= 0;
        } else {
            TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 3);
            for (uint32_t y = 0; y < kHeight && ok; ++y) {
                ok = TIFFWriteScanline(tif, const_cast<uint8_t*>(pixels.data() + y * rowBytes), y, 0) >= 0;
            }
        }
        ok = ok && TIFFWriteDirectory(tif);
    }
    TIFFClose(tif);
    return ok;
}

bool WriteGif(const std::string& path, bool interlaced, bool transparent, int frames) {
    int error = 0;
    GifFileType* gif = EGifOpenFileName(path.c_str(), false, &error);
    if (gif == nullptr) return false;
    GifColorType colours[16];
    for (int i = 0; i < 16; ++i) colours[i] = {static_cast<uint8_t>(i * 16), static_cast<uint8_t>(255 - i * 9), static_cast<uint8_t>(i * 5)};
    ColorMapObject* map = GifMakeMapObject(16, colours);
    bool ok = map != nullptr && EGifPutScreenDesc(gif, kWidth, kHeight, 4, 0, map) == GIF_OK;
    for (int frame = 0; frame < frames && ok; ++frame) {
        // A single opaque frame goes without a control block. When there is one, it must precede
        // the image descriptor it applies to.
        if (transparent || frames > 1) {
            GraphicsControlBlock control{frame == 0 ? DISPOSE_BACKGROUND : DISPOSE_PREVIOUS, false, 10,
                                         transparent ? 3 : NO_TRANSPARENT_COLOR};
            GifByteType block[4];
            EGifGCBToExtension(&control, block);
            ok = EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, block) == GIF_OK;
        }
        // Each later frame moves one pixel right and down and shrinks by as much, so its far edges
        // stay on the screen's: frame 2 is 9 by 5 at (2, 2).
        const int left = frame, top = frame, width = static_cast<int>(kWidth) - frame, height = static_cast<int>(kHeight) - frame;
        ok = ok && EGifPutImageDesc(gif, left, top, width, height, interlaced, nullptr) == GIF_OK;
        Bytes line(static_cast<size_t>(width));
        for (int y = 0; y < height && ok; ++y) {
            // The remainder keeps each index within the 16 colours. With interlacing, giflib only
            // sets the flag and rows go out in loop order, so a reader puts the second line
            // written on row 4.
            for (int x = 0; x < width; ++x) line[static_cast<size_t>(x)] = static_cast<uint8_t>((x + y + frame) % 16);
            ok = EGifPutLine(gif, line.data(), width) == GIF_OK;
        }
    }
    EGifCloseFile(gif, &error);
    // giflib keeps its own copy of the map, so this one is freed separately, after a failure too.
    GifFreeMapObject(map);
    return ok;
}

void Little32(Bytes* out, uint32_t v) {
    for (int k = 0; k < 4; ++k) out->push_back(static_cast<uint8_t>(v >> (8 * k)));
}

void Little24(Bytes* out, uint32_t v) {
    for (int k = 0; k < 3; ++k) out->push_back(static_cast<uint8_t>(v >> (8 * k)));
}

// The size field leaves out the padding byte that keeps the next chunk at an even offset: a body
// of 5 bytes records 5 but takes 6.
void Chunk(Bytes* out, const char* tag, const Bytes& body) {
    out->insert(out->end(), tag, tag + 4);
    Little32(out, static_cast<uint32_t>(body.size()));
    out->insert(out->end(), body.begin(), body.end());
    if (body.size() % 2 != 0) out->push_back(0);
}

Bytes Riff(const Bytes& chunks) {
    Bytes out{'R', 'I', 'F', 'F'};
    // The RIFF size counts the "WEBP" tag and the chunks, but not the 8 bytes before them.
    Little32(&out, static_cast<uint32_t>(4 + chunks.size()));
    out.insert(out.end(), {'W', 'E', 'B', 'P'});
    out.insert(out.end(), chunks.begin(), chunks.end());
    return out;
}

// The chunks of a simple WebP file (behind "WEBP"): its one VP8 or VP8L chunk.
Bytes Encoded(bool lossless, bool alpha) {
    const Bytes pixels = Ramp(alpha ? 4 : 3);
    uint8_t* out = nullptr;
    const int stride = static_cast<int>(kWidth) * (alpha ? 4 : 3);
    size_t size = lossless ? (alpha ? WebPEncodeLosslessRGBA(pixels.data(), kWidth, kHeight, stride, &out)
                                    : WebPEncodeLosslessRGB(pixels.data(), kWidth, kHeight, stride, &out))
                           : (alpha ? WebPEncodeRGBA(pixels.data(), kWidth, kHeight, stride, 70, &out)
                                    : WebPEncodeRGB(pixels.data(), kWidth, kHeight, stride, 70, &out));
    // The copy is taken before libwebp's buffer is freed. A failed encoding has size 0 and ends as
    // an empty result.
    Bytes file(out, out + size);
    WebPFree(out);
    // Drops "RIFF", the size and "WEBP", 12 bytes in all. Lossy coding with alpha also puts VP8X
    // and ALPH chunks before the VP8 one, and they are kept.
    return size > 12 ? Bytes(file.begin() + 12, file.end()) : Bytes();
}

// An animation of two frames, the second smaller and blended over the first.
Bytes Animation() {
    Bytes vp8x{0x12, 0, 0, 0};  // animation and alpha
    // WebP stores the canvas sides less one, so 11 by 7 is written as 10 and 6.
    Little24(&vp8x, kWidth - 1);
    Little24(&vp8x, kHeight - 1);
    Bytes anim{255, 255, 255, 255, 0, 0};
    Bytes chunks;
    Chunk(&chunks, "VP8X", vp8x);
    Chunk(&chunks, "ANIM", anim);
    for (int frame = 0; frame < 2; ++frame) {
        Bytes anmf;
        Little24(&anmf, static_cast<uint32_t>(frame));  // x / 2
        Little24(&anmf, static_cast<uint32_t>(frame));  // y / 2
        Little24(&anmf, kWidth - 1);
        Little24(&anmf, kHeight - 1);
        Little24(&anmf, 100);
        // Bit 0 has the first frame's area cleared to the background after it is shown; bit 1 left
        // at zero means alpha blending.
        anmf.push_back(frame == 0 ? 1 : 0);  // disposal, blending
        // Lossless coding holds alpha inside its one VP8L chunk, so no VP8X chunk, which belongs
        // only at file level, ends up inside the frame.
        const Bytes image = Encoded(true, true);
        anmf.insert(anmf.end(), image.begin(), image.end());
        Chunk(&chunks, "ANMF", anmf);
    }
    return Riff(chunks);
}

bool WriteBytes(const std::string& path, const Bytes& bytes) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // fclose comes first so that the file is closed even after a short write, and an error in
    // flushing the last bytes counts as a failure.
    return std::fclose(f) == 0 && ok;
}

}  // namespace

bool WriteScanFormatSeeds(const std::string& folder, const std::string& format, const std::string& prefix) {
    int index = 0;
    // One counter runs through all formats: with an empty format, TIFF takes 0 to 7, GIF 8 to 10
    // and WebP 11 to 15. A format that matches none writes nothing and returns true.
    const auto next = [&] { return folder + "/" + prefix + std::to_string(index++); };
    bool ok = true;
    if (format.empty() || format == "tiff") {
        const TiffKind kinds[] = {
            {COMPRESSION_NONE, PHOTOMETRIC_RGB, 8, 3, false, 1},      {COMPRESSION_LZW, PHOTOMETRIC_RGB, 8, 4, false, 1},
            {COMPRESSION_ADOBE_DEFLATE, PHOTOMETRIC_MINISBLACK, 16, 1, false, 1},
            {COMPRESSION_PACKBITS, PHOTOMETRIC_PALETTE, 4, 1, false, 1},
            {COMPRESSION_CCITTFAX4, PHOTOMETRIC_MINISWHITE, 1, 1, false, 1},
            {COMPRESSION_CCITTFAX3, PHOTOMETRIC_MINISWHITE, 1, 1, false, 1},
            {COMPRESSION_ADOBE_DEFLATE, PHOTOMETRIC_RGB, 16, 3, true, 1}, {COMPRESSION_LZW, PHOTOMETRIC_MINISBLACK, 8, 2, false, 2},
        };
        // The writer stands before "&& ok" so that one failure doesn't stop the later seeds from
        // being written or shift their numbers.
        for (const TiffKind& kind : kinds) ok = WriteTiff(next(), kind) && ok;
    }
    if (format.empty() || format == "gif") {
        ok = WriteGif(next(), false, false, 1) && ok;
        ok = WriteGif(next(), true, true, 1) && ok;
        ok = WriteGif(next(), false, true, 3) && ok;
    }
    if (format.empty() || format == "webp") {
        for (const bool lossless : {false, true}) {
            for (const bool alpha : {false, true}) ok = WriteBytes(next(), Riff(Encoded(lossless, alpha))) && ok;
        }
        ok = WriteBytes(next(), Animation()) && ok;
    }
    return ok;
}
