/*
 * Encodes synthetic pictures with libjpeg and edits finished files at the byte level. BuildJpeg
 * turns a recipe into a whole file in memory; the other functions take such bytes and return a
 * count or a changed copy. ScanCount and CutAfterScan both rest on ScanStarts, whose list ends
 * with the end-of-image marker, while GarbageInScan and WithIccSegments find their own insertion
 * points.
 */
#include "tests/support/jpeg_builder.h"

#include <algorithm>
#include <cstdlib>

namespace tarnwell::test {

namespace {

// Where the marker segments of `jpeg` that start scans are: the offsets of
// each SOS, and of the end-of-image marker behind the last.
std::vector<size_t> ScanStarts(const JpegBytes& jpeg) {
    std::vector<size_t> starts;
    // Starts behind the two SOI bytes, which carry no length field.
    size_t at = 2;
    while (at + 1 < jpeg.size()) {
        if (jpeg[at] != 0xFF) {  // coded data
            ++at;
            continue;
        }
        const uint8_t marker = jpeg[at + 1];
        if (marker == 0x00 || marker == 0xFF || (marker >= 0xD0 && marker <= 0xD7)) {  // stuffing, fill, restart
            // A fill 0xFF advances by one, since the next 0xFF may itself begin a marker; stuffed
            // zeros and restart markers have no length and are stepped over whole.
            at += marker == 0xFF ? 1 : 2;
            continue;
        }
        if (marker == 0xD9) {
            starts.push_back(at);
            break;
        }
        if (marker == 0xDA) starts.push_back(at);
        if (at + 3 >= jpeg.size()) break;
        // The length counts its own two bytes but not the marker's: a length of 12 moves 14 ahead.
        // After an SOS this lands on coded data, which the loop then crosses byte by byte.
        at += 2 + (size_t{jpeg[at + 2]} << 8 | jpeg[at + 3]);
    }
    return starts;
}

}  // namespace

JpegBytes BuildJpeg(const JpegRecipe& recipe) {
    jpeg_compress_struct cinfo;
    jpeg_error_mgr err;
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_compress(&cinfo);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    // libjpeg allocates the buffer and sets `out` and `size` by the time compression finishes; the
    // caller must free it.
    jpeg_mem_dest(&cinfo, &out, &size);
    cinfo.image_width = recipe.width;
    cinfo.image_height = recipe.height;
    cinfo.input_components = recipe.components;
    cinfo.in_color_space = recipe.space;
    // Needs the input colour space already set, and resets the coding options, so the recipe's
    // choices have to follow it.
    jpeg_set_defaults(&cinfo);
    if (recipe.progressive) jpeg_simple_progression(&cinfo);
    // cinfo keeps just a pointer to this array, so it must outlive the compression.
    jpeg_scan_info scans[MAX_COMPS_IN_SCAN];
    if (recipe.scanPerComponent) {
        // One component in each scan, all coefficients 0 to 63, with no successive approximation.
        for (int c = 0; c < cinfo.num_components; ++c) scans[c] = {1, {c, 0, 0, 0}, 0, 63, 0, 0};
        cinfo.scan_info = scans;
        cinfo.num_scans = cinfo.num_components;
    }
    cinfo.arith_code = recipe.arithmetic ? TRUE : FALSE;
    cinfo.restart_in_rows = recipe.restartRows;
    jpeg_start_compress(&cinfo, TRUE);
    std::vector<JSAMPLE> row(recipe.width * static_cast<size_t>(recipe.components));
    while (cinfo.next_scanline < recipe.height) {
        const JDIMENSION y = cinfo.next_scanline;
        for (size_t k = 0; k < row.size(); ++k) {
            // The cast keeps the low eight bits: k = 7 in row 1 gives 270, stored as 14.
            row[k] = static_cast<JSAMPLE>(y >= recipe.flatFromRow ? 128 : k * 37 + y * 11);
        }
        JSAMPROW r = row.data();
        jpeg_write_scanlines(&cinfo, &r, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    JpegBytes file(out, out + size);
    std::free(out);
    return file;
}

int ScanCount(const JpegBytes& jpeg) {
    const std::vector<size_t> starts = ScanStarts(jpeg);
    return starts.empty() ? 0 : static_cast<int>(starts.size()) - 1;
}

JpegBytes CutAfterScan(const JpegBytes& jpeg, int scans) {
    const std::vector<size_t> starts = ScanStarts(jpeg);
    // With three scans the list has four offsets, so 1 to 3 can be cut; other numbers return the
    // file unchanged.
    if (scans < 1 || static_cast<size_t>(scans) >= starts.size()) return jpeg;
    // Cuts at the next SOS, so tables written ahead of that scan stay in.
    JpegBytes cut(jpeg.begin(), jpeg.begin() + static_cast<std::ptrdiff_t>(starts[static_cast<size_t>(scans)]));
    cut.insert(cut.end(), {0xFF, 0xD9});
    return cut;
}

JpegBytes GarbageInScan(JpegBytes jpeg, size_t count) {
    size_t at = 2;
    while (at + 4 < jpeg.size() && jpeg[at + 1] != 0xDA) at += 2 + (size_t{jpeg[at + 2]} << 8 | jpeg[at + 3]);
    // Halfway from the SOS to the end of the file: an SOS at 600 in 1000 bytes gives 800.
    at += (jpeg.size() - at) / 2;
    while (jpeg[at - 1] == 0xFF || jpeg[at] == 0xFF) ++at;  // between two bytes of data, not inside a marker
    JpegBytes garbage(count);
    // The remainder is at most 254, so no byte can pass for the start of a marker.
    for (size_t k = 0; k < count; ++k) garbage[k] = static_cast<uint8_t>((k * 37 + 11) % 255);
    jpeg.insert(jpeg.begin() + static_cast<std::ptrdiff_t>(at), garbage.begin(), garbage.end());
    return jpeg;
}

JpegBytes WithIccSegments(JpegBytes jpeg, const JpegBytes& profile, size_t pieceBytes, const std::vector<int>& numbers) {
    // Rounds up: 100 bytes in pieces of 40 make 3, the last holding 20.
    const int count = static_cast<int>((profile.size() + pieceBytes - 1) / pieceBytes);
    JpegBytes segments;
    for (const int n : numbers) {
        // Each number must lie between 1 and `count`, or the unsigned arithmetic here and below
        // wraps.
        const size_t from = static_cast<size_t>(n - 1) * pieceBytes;
        const size_t bytes = std::min(pieceBytes, profile.size() - from);
        // Length field, signature with its zero, number and count, then data. The sum must fit in
        // 16 bits, so a piece can hold at most 65519 bytes.
        const size_t length = 2 + 12 + 2 + bytes;
        segments.insert(segments.end(), {0xFF, 0xE2, static_cast<uint8_t>(length >> 8), static_cast<uint8_t>(length)});
        const char signature[] = "ICC_PROFILE";
        segments.insert(segments.end(), signature, signature + sizeof signature);  // with its zero
        segments.insert(segments.end(), {static_cast<uint8_t>(n), static_cast<uint8_t>(count)});
        segments.insert(segments.end(), profile.begin() + static_cast<std::ptrdiff_t>(from),
                        profile.begin() + static_cast<std::ptrdiff_t>(from + bytes));
    }
    jpeg.insert(jpeg.begin() + 2, segments.begin(), segments.end());
    return jpeg;
}

}  // namespace tarnwell::test
