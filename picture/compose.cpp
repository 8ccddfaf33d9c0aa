/*
 * Blends each row's samples with the background by the pixel's alpha; rows without alpha take the
 * same path as fully opaque ones.
 */
#include "picture/compose.h"

namespace tarnwell {

namespace {

uint8_t Over(unsigned c, unsigned a, unsigned background) {
    // Adding 127 rounds to the nearest level: 200 at alpha 128 over 255 sums to 57985, plus 127 is
    // 58112, giving 227. Alpha 255 returns c unchanged.
    return static_cast<uint8_t>((c * a + background * (255 - a) + 127) / 255);
}

}  // namespace

void ComposeRow(const uint8_t* in, int channels, uint32_t width, const ReadRequest& request, int components,
                uint8_t* out) {
    const bool alpha = channels == 2 || channels == 4;
    const int colours = alpha ? channels - 1 : channels;
    const uint8_t* bg = request.background;  // red, green, blue
    const unsigned greyBackground = Luminance(bg[0], bg[1], bg[2]);
    for (uint32_t x = 0; x < width; ++x, in += channels) {
        const unsigned a = alpha ? in[colours] : 255;
        if (colours == 1) {
            if (components == 1) {
                out[x] = Over(in[0], a, greyBackground);
            } else {
                // The output is blue first but bg is red first, hence 2 - k; a coloured background
                // can tint a grey pixel here.
                for (int k = 0; k < 3; ++k) out[3 * x + k] = Over(in[0], a, bg[2 - k]);
            }
        } else if (components == 1) {
            // Colour into grey: the pixel over the background, then its luminance.
            out[x] = Luminance(Over(in[2], a, bg[0]), Over(in[1], a, bg[1]), Over(in[0], a, bg[2]));
        } else {
            for (int k = 0; k < 3; ++k) out[3 * x + k] = Over(in[k], a, bg[2 - k]);
        }
    }
}

bool GreyBackground(const ReadRequest& request) {
    return request.background[0] == request.background[1] && request.background[1] == request.background[2];
}

}  // namespace tarnwell
