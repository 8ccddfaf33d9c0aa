/*
 * Assembles PNG bytes in memory on one growing vector. BuildPng writes the signature and header
 * fields and sends each chunk through PngChunk, which frames it with length and CRC. Image data
 * must arrive already compressed, from Deflated or DeflatedThenZeros, which return an empty vector
 * when zlib reports failure at the calls they check. SpoilChunkCrc works on finished bytes,
 * walking that same framing.
 */
#include "tests/support/png_builder.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>

namespace tarnwell::test {

namespace {

void Put32Big(PngBytes& b, uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) b.push_back(static_cast<uint8_t>(v >> s));
}

}  // namespace

void PngChunk(PngBytes& png, const char* type, const PngBytes& body) {
    Put32Big(png, static_cast<uint32_t>(body.size()));
    // The CRC covers the type and the body but not the length, so its start is taken after the
    // length is written.
    const size_t start = png.size();
    png.insert(png.end(), type, type + 4);
    png.insert(png.end(), body.begin(), body.end());
    Put32Big(png, static_cast<uint32_t>(crc32(0, png.data() + start, static_cast<uInt>(png.size() - start))));
}

PngBytes Deflated(const PngBytes& raw) {
    // n goes in as the buffer's capacity and comes back as the compressed size, hence the resize
    // below.
    uLongf n = compressBound(static_cast<uLong>(raw.size()));
    PngBytes out(n);
    if (compress2(out.data(), &n, raw.data(), static_cast<uLong>(raw.size()), 9) != Z_OK) return {};
    out.resize(n);
    return out;
}

PngBytes DeflatedThenZeros(const PngBytes& raw, uint64_t zeros) {
    z_stream z{};
    if (deflateInit(&z, 9) != Z_OK) return {};
    PngBytes out;
    std::vector<uint8_t> piece(size_t{1} << 16), none(size_t{1} << 20, 0);
    const auto pump = [&](const uint8_t* in, size_t n, int flush) {
        z.next_in = const_cast<Bytef*>(in);
        z.avail_in = static_cast<uInt>(n);
        // A completely filled piece means deflate may hold more output, so it is called again
        // until space is left over.
        do {
            z.next_out = piece.data();
            z.avail_out = static_cast<uInt>(piece.size());
            deflate(&z, flush);
            out.insert(out.end(), piece.data(), piece.data() + (piece.size() - z.avail_out));
        } while (z.avail_out == 0);
    };
    pump(raw.data(), raw.size(), Z_NO_FLUSH);
    for (uint64_t left = zeros; left > 0;) {
        const size_t n = static_cast<size_t>(std::min<uint64_t>(left, none.size()));
        pump(none.data(), n, Z_NO_FLUSH);
        left -= n;
    }
    // Finishing writes out what deflate still buffers, and the stream's trailer.
    pump(nullptr, 0, Z_FINISH);
    deflateEnd(&z);
    return out;
}

PngBytes SpoilChunkCrc(PngBytes png, const char* type) {
    // Starts after the 8-byte signature; 12 is the length, type and CRC fields together. A 13-byte
    // IHDR at 8 has its last CRC byte at 32, and the next chunk starts at 33.
    for (size_t at = 8; at + 12 <= png.size();) {
        const size_t length = size_t{png[at]} << 24 | size_t{png[at + 1]} << 16 | size_t{png[at + 2]} << 8 | png[at + 3];
        if (std::memcmp(&png[at + 4], type, 4) == 0) {
            png[at + 8 + length + 3] ^= 0x55;
            break;
        }
        at += 12 + length;
    }
    return png;
}

PngBytes BuildPng(uint32_t width, uint32_t height, uint8_t depth, uint8_t colorType, const PngBytes& data,
                  const std::vector<std::pair<const char*, PngBytes>>& extra, bool interlaced) {
    PngBytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    PngBytes header;
    Put32Big(header, width);
    Put32Big(header, height);
    header.insert(header.end(), {depth, colorType, 0, 0, static_cast<uint8_t>(interlaced ? 1 : 0)});
    PngChunk(png, "IHDR", header);
    for (const auto& [type, body] : extra) PngChunk(png, type, body);
    PngChunk(png, "IDAT", data);
    PngChunk(png, "IEND", {});
    return png;
}

}  // namespace tarnwell::test
