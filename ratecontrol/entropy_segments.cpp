// The entropy-coded segments of a coded stream, found by its markers.
#include "ratecontrol/entropy_segments.h"

namespace tarnwell {

bool SplitEntropySegments(const uint8_t* stream, size_t length, int32_t expected, int32_t* lengths) {
    size_t p = 2;  // past SOI
    for (;;) {     // marker segments up to and including SOS
        if (p + 4 > length || stream[p] != 0xFF) return false;
        const unsigned marker = stream[p + 1];
        p += 2 + ((static_cast<size_t>(stream[p + 2]) << 8) | stream[p + 3]);
        if (marker == 0xDA) break;
    }
    int32_t found = 0;
    size_t start = p;
    while (p + 1 < length) {
        if (stream[p] != 0xFF || stream[p + 1] == 0x00) {  // data byte, or a stuffed 0xFF
            p += stream[p] == 0xFF ? 2 : 1;
            continue;
        }
        const unsigned marker = stream[p + 1];
        const bool restart = marker >= 0xD0 && marker <= 0xD7;
        if (!restart && marker != 0xD9) return false;
        if (found == expected) return false;
        lengths[found++] = static_cast<int32_t>(p - start);
        if (!restart) return found == expected && p + 2 == length;
        p += 2;
        start = p;
    }
    return false;
}

}  // namespace tarnwell
