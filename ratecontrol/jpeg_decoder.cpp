// DecodeJpeg on libjpeg-turbo. As in the coder, the decoder's errors unwind
// through a jmp_buf into DecompressInto, whose frame holds only plain values,
// so longjmp skips no C++ destructor; the output buffer belongs to the caller.
#include "ratecontrol/jpeg_decoder.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <new>

// jpeglib.h needs size_t and FILE declared first.
#include <jpeglib.h>

namespace tarnwell {

namespace {

struct DecoderErrors {
    jpeg_error_mgr pub;
    std::jmp_buf jump;
};

void OnDecoderError(j_common_ptr cinfo) { std::longjmp(reinterpret_cast<DecoderErrors*>(cinfo->err)->jump, 1); }
void OnDecoderMessage(j_common_ptr) {}  // warnings are not shown anywhere

// The largest side decoded: a picture bigger than this is not ours to show.
constexpr JDIMENSION kMaxSide = 32768;

// Reads the header, sizes `out` through `resize` and decodes into it. Returns
// false on any decoder error. Plain values only in this frame.
bool DecompressInto(const uint8_t* data, size_t size, DecodedPicture* out,
                    uint8_t* (*resize)(DecodedPicture*, size_t)) {
    jpeg_decompress_struct cinfo;
    DecoderErrors errors;
    cinfo.err = jpeg_std_error(&errors.pub);
    errors.pub.error_exit = OnDecoderError;
    errors.pub.output_message = OnDecoderMessage;
    if (setjmp(errors.jump) != 0) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, const_cast<unsigned char*>(data), static_cast<unsigned long>(size));
    jpeg_read_header(&cinfo, TRUE);
    const bool grey = cinfo.num_components == 1;
    cinfo.out_color_space = grey ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_start_decompress(&cinfo);
    if (cinfo.output_width == 0 || cinfo.output_height == 0 || cinfo.output_width > kMaxSide ||
        cinfo.output_height > kMaxSide || cinfo.output_components != (grey ? 1 : 3)) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    out->width = static_cast<int32_t>(cinfo.output_width);
    out->height = static_cast<int32_t>(cinfo.output_height);
    out->bytesPerPixel = grey ? 1 : 3;
    out->stride = (out->width * out->bytesPerPixel + 3) / 4 * 4;
    uint8_t* pixels = resize(out, static_cast<size_t>(out->stride) * static_cast<size_t>(out->height));
    if (pixels == nullptr) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    while (cinfo.output_scanline < cinfo.output_height) {
        // The file's rows run top-down; the bitmap's bottom-up.
        const size_t row = static_cast<size_t>(out->height) - 1 - cinfo.output_scanline;
        JSAMPROW line = pixels + row * static_cast<size_t>(out->stride);
        jpeg_read_scanlines(&cinfo, &line, 1);
        if (!grey) {
            for (int32_t x = 0; x < out->width; ++x) {
                uint8_t* p = line + 3 * x;
                const uint8_t red = p[0];
                p[0] = p[2];  // blue first, as a bitmap keeps it
                p[2] = red;
            }
        }
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return true;
}

// The buffer is sized outside the jump frame's C++-free code path: a failed
// allocation gives null instead of throwing through the decoder.
uint8_t* ResizePixels(DecodedPicture* out, size_t bytes) {
    try {
        out->pixels.assign(bytes, 0);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    return out->pixels.data();
}

}  // namespace

DecodedPicture DecodeJpeg(const uint8_t* data, size_t size) {
    DecodedPicture out;
    if (data == nullptr || size == 0 || !DecompressInto(data, size, &out, ResizePixels)) return DecodedPicture{};
    return out;
}

}  // namespace tarnwell
