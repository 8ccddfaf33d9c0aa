// JPEG decoding on libjpeg-turbo. Its errors unwind through a jmp_buf into
// the two functions that call it, whose frames hold only plain values, so
// longjmp skips no C++ destructor.
#include "picture/jpeg_reader.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

// jpeglib.h needs size_t and FILE declared first.
#include <jpeglib.h>
#include <jerror.h>

namespace tarnwell {

namespace {

struct ErrorManager {
    jpeg_error_mgr pub;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
    bool endedEarly;
};

void OnError(j_common_ptr cinfo) {
    ErrorManager* err = reinterpret_cast<ErrorManager*>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, err->message);
    std::longjmp(err->jump, 1);
}

void OnMessage(j_common_ptr cinfo, int level) {
    ErrorManager* err = reinterpret_cast<ErrorManager*>(cinfo->err);
    // Coded data that stops short is filled in by the decoder: a damaged
    // picture, never coded as if it were whole.
    if (level < 0 && cinfo->err->msg_code == JWRN_JPEG_EOF && !err->endedEarly) {
        err->endedEarly = true;
        (*cinfo->err->format_message)(cinfo, err->message);
    }
}

struct Decoder {
    jpeg_decompress_struct cinfo;
    ErrorManager err;
};

constexpr unsigned kApp1 = JPEG_APP0 + 1, kApp2 = JPEG_APP0 + 2;

// Reads the headers, keeping the APP1 and APP2 segments; false on an error.
bool ReadHeader(Decoder* d, const uint8_t* data, size_t size, bool keepMetadata) {
    if (setjmp(d->err.jump)) return false;
    jpeg_create_decompress(&d->cinfo);
    jpeg_mem_src(&d->cinfo, data, static_cast<unsigned long>(size));
    if (keepMetadata) {
        jpeg_save_markers(&d->cinfo, kApp1, 0xFFFF);
        jpeg_save_markers(&d->cinfo, kApp2, 0xFFFF);
    }
    jpeg_read_header(&d->cinfo, TRUE);
    return true;
}

// Decodes into `pixels` (bottom-up rows of `components` bytes a pixel).
bool Decode(Decoder* d, uint8_t* pixels, int components) {
    if (setjmp(d->err.jump)) return false;
    jpeg_decompress_struct* cinfo = &d->cinfo;
    cinfo->out_color_space = components == 1 ? JCS_GRAYSCALE : JCS_EXT_BGR;
    jpeg_start_decompress(cinfo);
    const size_t rowBytes = size_t{cinfo->output_width} * static_cast<size_t>(components);
    while (cinfo->output_scanline < cinfo->output_height) {
        JSAMPROW row = pixels + (cinfo->output_height - 1 - cinfo->output_scanline) * rowBytes;
        jpeg_read_scanlines(cinfo, &row, 1);
    }
    jpeg_finish_decompress(cinfo);
    return true;
}

bool StartsWith(const jpeg_saved_marker_ptr m, const char* text, size_t n) {
    return m->data_length >= n && std::memcmp(m->data, text, n) == 0;
}

std::vector<uint8_t> Segment(unsigned marker, const uint8_t* body, size_t n) {
    std::vector<uint8_t> segment(n + 4);
    segment[0] = 0xFF;
    segment[1] = static_cast<uint8_t>(marker);
    segment[2] = static_cast<uint8_t>((n + 2) >> 8);
    segment[3] = static_cast<uint8_t>((n + 2) & 0xFF);
    if (n > 0) std::memcpy(segment.data() + 4, body, n);
    return segment;
}

}  // namespace

std::vector<std::vector<uint8_t>> IccProfileSegments(const uint8_t* profile, size_t size) {
    constexpr size_t kChunk = 65519;  // 65535 less the length, the signature, the two counts
    std::vector<std::vector<uint8_t>> segments;
    const size_t count = (size + kChunk - 1) / kChunk;
    if (size == 0 || count > 255) return segments;
    for (size_t i = 0; i < count; ++i) {
        const size_t n = std::min(kChunk, size - i * kChunk);
        std::vector<uint8_t> body(14 + n);
        std::memcpy(body.data(), "ICC_PROFILE", 12);  // with its terminating zero
        body[12] = static_cast<uint8_t>(i + 1);
        body[13] = static_cast<uint8_t>(count);
        std::memcpy(body.data() + 14, profile + i * kChunk, n);
        segments.push_back(Segment(kApp2, body.data(), body.size()));
    }
    return segments;
}

ReadResult ReadJpegImage(const uint8_t* data, size_t size, const ReadRequest& request, DecodedImage* image) {
    Decoder d;
    std::memset(&d, 0, sizeof d);
    d.cinfo.err = jpeg_std_error(&d.err.pub);
    d.err.pub.error_exit = OnError;
    d.err.pub.emit_message = OnMessage;
    struct Destroy {
        Decoder* d;
        ~Destroy() { jpeg_destroy_decompress(&d->cinfo); }
    } destroy{&d};
    if (!ReadHeader(&d, data, size, request.keepMetadata)) return ReadResult::Refused(std::string("damaged: ") + d.err.message);
    const J_COLOR_SPACE space = d.cinfo.jpeg_color_space;
    if (space == JCS_CMYK || space == JCS_YCCK) {
        return ReadResult::Refused(std::string("a ") + (space == JCS_CMYK ? "CMYK" : "YCCK") +
                                   " JPEG, coloured for print; only grey and RGB (YCbCr) pictures are read");
    }
    const int components = space == JCS_GRAYSCALE || request.grayscale ? 1 : 3;
    // The size is checked before the decoder allocates anything for the picture.
    if (ReadResult made = AllocateImage(d.cinfo.image_width, d.cinfo.image_height, space == JCS_GRAYSCALE ? 1 : 3,
                                        request, image);
        !made.ok) {
        return made;
    }
    // The saved segments go with the decoder's memory when it finishes.
    std::vector<std::vector<uint8_t>> segments;
    for (jpeg_saved_marker_ptr m = d.cinfo.marker_list; m != nullptr; m = m->next) {
        const bool exif = m->marker == kApp1 && StartsWith(m, "Exif\0\0", 6);
        // A colour profile does not describe the grey a colour picture is made into.
        const bool icc = m->marker == kApp2 && StartsWith(m, "ICC_PROFILE\0", 12) &&
                         (components == 3 || space == JCS_GRAYSCALE);
        if (exif || icc) segments.push_back(Segment(m->marker, m->data, m->data_length));
    }
    if (!Decode(&d, image->pixels.get(), image->components)) {
        image->pixels.reset();
        return ReadResult::Refused(std::string("damaged: ") + d.err.message);
    }
    if (d.err.endedEarly) {
        image->pixels.reset();
        return ReadResult::Refused(std::string("incomplete: ") + d.err.message);
    }
    if (components == 1) ConvertToGrey(image);
    image->segments = std::move(segments);
    return ReadResult::Done();
}

}  // namespace tarnwell
