// libFuzzer target: the EXIF editing of picture/exif_edit.h on arbitrary
// TIFF structures. The first byte picks the changes, the rest is the TIFF
// behind "Exif\0\0". Whatever the input, a rewrite is one segment that reads
// again, with orientation 1 when it was asked to be upright and had one.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "picture/exif_edit.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > 65000) return 0;
    const uint8_t pick = data[0];
    std::vector<uint8_t> segment = {0xFF, 0xE1, static_cast<uint8_t>((size + 7) >> 8), static_cast<uint8_t>((size + 7) & 0xFF),
                                    'E', 'x', 'i', 'f', 0, 0};
    segment.insert(segment.end(), data + 1, data + size);
    const int before = tarnwell::ExifOrientation(segment);
    tarnwell::ExifChanges changes;
    changes.upright = (pick & 1) != 0;
    changes.dropGps = (pick & 2) != 0;
    changes.dropThumbnail = (pick & 4) != 0;
    if ((pick & 8) != 0) {
        changes.width = 1 + (pick >> 4) * 100;
        changes.height = 70000;
    }
    const std::optional<std::vector<uint8_t>> edited = tarnwell::EditExifSegment(segment, changes);
    if (!edited) return 0;
    const std::vector<uint8_t>& e = *edited;
    if (e.size() < 10 || e.size() > 65537 || e[0] != 0xFF || e[1] != 0xE1 || (size_t{e[2]} << 8 | e[3]) + 2 != e.size()) {
        std::abort();
    }
    const int after = tarnwell::ExifOrientation(e);
    if (changes.upright && before != 0 && after != 1) std::abort();
    if (!changes.upright && after != before) std::abort();
    return 0;
}
