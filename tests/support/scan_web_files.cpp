/*
 * Makes small image files with the real encoder libraries and returns their bytes. Tiff and Gif
 * write to a fixed name in the caller's directory, close the file and read it back, so a second
 * call there overwrites the first file; Webp encodes straight to memory. Samples are computed from
 * positions or constants, so equal arguments describe equal pictures. If the file can't be opened,
 * the test records a failure and the result is empty.
 */
#include "tests/support/scan_web_files.h"

#include <gif_lib.h>
#include <gtest/gtest.h>
#include <webp/encode.h>

#include <string>

namespace tarnwell::test {

using Bytes = std::vector<uint8_t>;

// Wraps modulo 256: x = 13, y = 2 gives 247 + 14 = 261, stored as 5.
static uint8_t Sample(uint32_t x, uint32_t y) { return static_cast<uint8_t>(x * 19 + y * 7); }

Bytes Tiff(const TempDir& dir, const std::vector<TiffPage>& pages) {
    const std::string path = dir.File("made.tif");
    TIFF* tif = TIFFOpen(path.c_str(), "w");
    EXPECT_NE(tif, nullptr);
    if (tif == nullptr) return {};
    for (const TiffPage& p : pages) {
        TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, p.width);
        TIFFSetField(tif, TIFFTAG_IMAGELENGTH, p.height);
        TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, p.bits);
        TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, p.samples);
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, p.photometric);
        TIFFSetField(tif, TIFFTAG_COMPRESSION, p.compression);
        TIFFSetField(tif, TIFFTAG_SAMPLEFORMAT, p.format);
        TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
        // Rounds up to whole bytes, as TIFF rows are padded: 13 one-bit samples take (13 + 7) / 8
        // = 2 bytes.
        const size_t rowBytes = (size_t{p.width} * p.samples * p.bits + 7) / 8;
        Bytes rows(rowBytes * p.height);
        for (uint32_t y = 0; y < p.height; ++y) {
            // k counts bytes, not pixels, so the pattern is the same for every sample size and
            // layout.
            for (size_t k = 0; k < rowBytes; ++k) rows[y * rowBytes + k] = Sample(static_cast<uint32_t>(k), y);
        }
        if (p.tile != 0) {
            TIFFSetField(tif, TIFFTAG_TILEWIDTH, p.tile);
            TIFFSetField(tif, TIFFTAG_TILELENGTH, p.tile);
            // The tile size comes from the tags, so they must be set first. Tiled pages hold this
            // constant byte instead of the row pattern, and edge tiles are written in full.
            Bytes tile(static_cast<size_t>(TIFFTileSize(tif)), 0x5A);
            for (uint32_t t = 0; t < TIFFNumberOfTiles(tif); ++t) {
                EXPECT_GE(TIFFWriteEncodedTile(tif, t, tile.data(), static_cast<tmsize_t>(tile.size())), 0);
            }
        } else {
            // With the defaults, 9 rows at 4 per strip make strips of 4, 4 and 1 rows.
            TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, p.rowsPerStrip);
            for (uint32_t y = 0; y < p.height; ++y) EXPECT_EQ(TIFFWriteScanline(tif, rows.data() + y * rowBytes, y, 0), 1);
        }
        // Ends this page and begins an empty directory, which is why the loop sets all the tags
        // again for each page.
        EXPECT_TRUE(TIFFWriteDirectory(tif));
    }
    TIFFClose(tif);
    return ReadFile(path);
}

Bytes Gif(const TempDir& dir, int frames, bool grey, bool transparent, bool interlaced) {
    const std::string path = dir.File("made.gif");
    int error = 0;
    GifFileType* gif = EGifOpenFileName(path.c_str(), false, &error);
    EXPECT_NE(gif, nullptr);
    if (gif == nullptr) return {};
    GifColorType colours[16];
    for (int i = 0; i < 16; ++i) {
        // Spreads the 16 entries over the full byte range: 15 * 17 = 255.
        const auto v = static_cast<uint8_t>(i * 17);
        colours[i] = grey ? GifColorType{v, v, v} : GifColorType{v, static_cast<uint8_t>(255 - v), static_cast<uint8_t>(i * 5)};
    }
    ColorMapObject* map = GifMakeMapObject(16, colours);
    EXPECT_EQ(EGifPutScreenDesc(gif, 10, 6, 4, 0, map), GIF_OK);
    for (int f = 0; f < frames; ++f) {
        // A graphics control block applies to the image that follows it, so it is written before
        // each image descriptor.
        GraphicsControlBlock control{DISPOSAL_UNSPECIFIED, false, 10, transparent ? 3 : NO_TRANSPARENT_COLOR};
        GifByteType block[4];
        EGifGCBToExtension(&control, block);
        EXPECT_EQ(EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, block), GIF_OK);
        // Later frames are 9 x 5 at offset (1, 1), so they exercise frames smaller than the
        // screen.
        const int inset = f == 0 ? 0 : 1;
        EXPECT_EQ(EGifPutImageDesc(gif, inset, inset, 10 - inset, 6 - inset, interlaced, nullptr), GIF_OK);
        GifPixelType line[10];
        for (int y = 0; y < 6 - inset; ++y) {
            // The remainder keeps indices inside the 16-entry map: x = 8, y = 4 in the second
            // frame gives 21 % 16 = 5.
            for (int x = 0; x < 10 - inset; ++x) line[x] = static_cast<GifPixelType>((x + 2 * y + 5 * f) % 16);
            EXPECT_EQ(EGifPutLine(gif, line, 10 - inset), GIF_OK);
        }
    }
    // Closing writes the trailer and flushes, so it has to come before the file is read back.
    EGifCloseFile(gif, &error);
    GifFreeMapObject(map);
    return ReadFile(path);
}

Bytes Webp(bool lossless) {
    Bytes rgb(21 * 11 * 3);
    // A row is 21 * 3 = 63 bytes, so k / 63 is the row number: k = 63 gives 819 + 1 = 820, stored
    // as 52.
    for (size_t k = 0; k < rgb.size(); ++k) rgb[k] = static_cast<uint8_t>(k * 13 + k / 63);
    uint8_t* out = nullptr;
    const size_t size = lossless ? WebPEncodeLosslessRGB(rgb.data(), 21, 11, 63, &out)
                                 : WebPEncodeRGB(rgb.data(), 21, 11, 63, 80, &out);
    // libwebp allocated the output, so it is copied here and released with WebPFree.
    Bytes file(out, out + size);
    WebPFree(out);
    return file;
}

}  // namespace tarnwell::test
