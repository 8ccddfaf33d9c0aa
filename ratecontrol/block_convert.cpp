/*
 * Turns a bottom-up picture of blue, green, red bytes into padded Y, Cb and Cr planes.
 * ColourPlanes sizes the planes first, since ColourRows writes into them through raw pointers.
 * ColourRows then converts two picture rows at a time, giving two Y rows and one row each of Cb
 * and Cr. FillBottom runs last, because it copies each plane's last converted row.
 */
#include "ratecontrol/block_convert.h"

#include <algorithm>
#include <cstring>

namespace tarnwell {

const ColourTables& Colour() {
    static const ColourTables tables;
    return tables;
}

namespace {

// Replicates row `last` of `plane` into every row below it.
void FillBottom(Plane* plane, size_t last) {
    for (size_t r = last + 1; r < plane->rows; ++r) {
        std::memcpy(plane->samples.data() + r * plane->stride, plane->samples.data() + last * plane->stride,
                    plane->stride);
    }
}

// Rows pairs [firstPair, endPair) of ColourPlanes; the planes are already sized.
void ColourRows(const uint8_t* pixels, size_t width, size_t height, size_t firstPair, size_t endPair, Plane planes[3]) {
    const ColourTables& c = Colour();
    const size_t chromaWidth = planes[1].stride;
    // Chroma is padded before averaging: width 17 gives a chroma stride of 16, so 32 samples a row
    // here, while the Y stride is 24.
    const size_t wide = chromaWidth * 2;  // converted samples per row before averaging
    std::vector<uint8_t> cb(wide * 2), cr(wide * 2);
    for (size_t pair = firstPair; pair < endPair; ++pair) {
        for (size_t half = 0; half < 2; ++half) {
            // A missing last row of an odd height repeats the row above it.
            const size_t y = std::min(pair * 2 + half, height - 1);
            // Row 0 of the planes is the last row stored in `pixels`.
            const uint8_t* in = pixels + (height - 1 - y) * width * 3;
            uint8_t* yOut = planes[0].samples.data() + y * planes[0].stride;
            uint8_t* cbRow = cb.data() + half * wide;
            uint8_t* crRow = cr.data() + half * wide;
            for (size_t x = 0; x < width; ++x, in += 3) ConvertPixel(c, in, yOut + x, cbRow + x, crRow + x);
            // Reads sample width - 1, so the width must be at least 1.
            std::memset(yOut + width, yOut[width - 1], planes[0].stride - width);
            std::memset(cbRow + width, cbRow[width - 1], wide - width);
            std::memset(crRow + width, crRow[width - 1], wide - width);
        }
        for (int k = 1; k < 3; ++k) {
            const uint8_t* in = (k == 1 ? cb : cr).data();
            uint8_t* out = planes[k].samples.data() + pair * chromaWidth;
            // The bias restarts at 1 in each row and alternates with 2: four samples summing to 2
            // give 0 in even columns, 1 in odd ones.
            int bias = 1;
            for (size_t x = 0; x < chromaWidth; ++x) {
                out[x] = static_cast<uint8_t>((in[2 * x] + in[2 * x + 1] + in[wide + 2 * x] + in[wide + 2 * x + 1] + bias) >> 2);
                bias ^= 3;
            }
        }
    }
}

}  // namespace

void ColourPlanes(const uint8_t* pixels, size_t width, size_t height, Plane planes[3]) {
    const size_t chromaHeight = (height + 1) / 2;
    planes[0].stride = RoundUp(width, 8);
    planes[0].rows = RoundUp(height, 8);
    planes[0].samples.resize(planes[0].stride * planes[0].rows);
    for (int k = 1; k < 3; ++k) {
        planes[k].stride = RoundUp((width + 1) / 2, 8);
        planes[k].rows = RoundUp(chromaHeight, 8);
        planes[k].samples.resize(planes[k].stride * planes[k].rows);
    }
    ColourRows(pixels, width, height, 0, chromaHeight, planes);
    // With height 17, Y fills rows 17 to 23 from row 16, and chroma rows 9 to 15 from row 8.
    FillBottom(&planes[0], height - 1);
    FillBottom(&planes[1], chromaHeight - 1);
    FillBottom(&planes[2], chromaHeight - 1);
}

}  // namespace tarnwell
