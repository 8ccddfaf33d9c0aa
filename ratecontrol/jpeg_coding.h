// How a JPEG's entropy coding and colour sampling are laid out. The default
// is the baseline file with the standard Huffman tables and 4:2:0 colour,
// which the window always writes; the tool may ask for the others.
#pragma once

namespace tarnwell {

// Chroma sampling of a colour picture, as cjpeg's -sample names it: 2x2
// (4:2:0), 2x1 (4:2:2) or 1x1 (4:4:4). A grey picture has no chroma.
enum class ChromaSampling { k2x2, k2x1, k1x1 };

struct JpegCoding {
    bool optimize = false;     // Huffman tables made for the picture (still baseline)
    bool progressive = false;  // libjpeg's standard progressive script (its tables optimized)
    ChromaSampling sampling = ChromaSampling::k2x2;

    bool IsDefault() const { return !optimize && !progressive && sampling == ChromaSampling::k2x2; }
    bool operator==(const JpegCoding&) const = default;
};

// The coding's name as reports give it: "baseline" (standard tables),
// "optimized" (baseline, tables made for the picture) or "progressive".
inline const char* CodingName(const JpegCoding& coding) {
    return coding.progressive ? "progressive" : coding.optimize ? "optimized" : "baseline";
}

// "2x2", "2x1" or "1x1", as cjpeg's -sample names the sampling.
inline const char* SamplingName(ChromaSampling sampling) {
    switch (sampling) {
        case ChromaSampling::k2x2: return "2x2";
        case ChromaSampling::k2x1: return "2x1";
        case ChromaSampling::k1x1: return "1x1";
    }
    return "";
}

}  // namespace tarnwell
