// EncodeBitmap on libjpeg-turbo. The coder's errors unwind through a jmp_buf
// into CompressImage, whose frame holds only plain values, so longjmp skips
// no C++ destructor. Each thread keeps one coder object and reuses it; a
// destination manager of ours counts (or collects) the bytes produced.
// Sampled rectangles are measured many at a time: laid side by side in one
// image with a restart marker after each, so the per-image setup of the coder
// is paid once per run instead of once per rectangle.
#include "ratecontrol/jpeg_encoder.h"

#include "ratecontrol/block_transform.h"
#include "ratecontrol/entropy_segments.h"
#include "ratecontrol/optimal_huffman.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

// jpeglib.h needs size_t and FILE declared first (for its stdio managers,
// which this coder does not use: its destination keeps the bytes in memory).
#include <jpeglib.h>
#include <jerror.h>

namespace tarnwell {

namespace {

struct ErrorManager {
    jpeg_error_mgr pub;
    std::jmp_buf jump;
};

void OnCoderError(j_common_ptr cinfo) {
    ErrorManager* err = reinterpret_cast<ErrorManager*>(cinfo->err);
    std::longjmp(err->jump, 1);
}

void OnCoderMessage(j_common_ptr) {}  // warnings are not shown anywhere

// Destination: a fixed chunk that is either counted and reused (memory
// measurements), appended to the caller's vector (a file of its own, whose
// capacity the caller may have made the size expected) or to the coder's
// growing malloc'd buffer (a file kept in the coder).
struct Destination {
    jpeg_destination_mgr pub;
    JOCTET chunk[4096];
    bool keep;          // collect the bytes, not only count them
    size_t count;       // bytes produced so far
    JOCTET* kept;       // malloc'd when keep
    size_t keptCapacity;
    std::vector<uint8_t>* into;  // when given, where kept bytes go instead
};

bool Keep(Destination* d, size_t n) {
    if (d->into != nullptr) {
        try {
            d->into->insert(d->into->end(), d->chunk, d->chunk + n);
            return true;
        } catch (const std::bad_alloc&) {
            return false;
        }
    }
    if (d->count + n > d->keptCapacity) {
        size_t capacity = d->keptCapacity ? d->keptCapacity * 2 : 65536;
        while (capacity < d->count + n) capacity *= 2;
        JOCTET* grown = static_cast<JOCTET*>(std::realloc(d->kept, capacity));
        if (grown == nullptr) return false;
        d->kept = grown;
        d->keptCapacity = capacity;
    }
    std::memcpy(d->kept + d->count, d->chunk, n);
    return true;
}

void InitDestination(j_compress_ptr cinfo) {
    Destination* d = reinterpret_cast<Destination*>(cinfo->dest);
    d->count = 0;
    d->pub.next_output_byte = d->chunk;
    d->pub.free_in_buffer = sizeof d->chunk;
}

boolean EmptyDestination(j_compress_ptr cinfo) {
    Destination* d = reinterpret_cast<Destination*>(cinfo->dest);
    if (d->keep && !Keep(d, sizeof d->chunk)) ERREXIT(cinfo, JERR_OUT_OF_MEMORY);
    d->count += sizeof d->chunk;
    d->pub.next_output_byte = d->chunk;
    d->pub.free_in_buffer = sizeof d->chunk;
    return TRUE;
}

void TermDestination(j_compress_ptr cinfo) {
    Destination* d = reinterpret_cast<Destination*>(cinfo->dest);
    const size_t n = sizeof d->chunk - d->pub.free_in_buffer;
    if (d->keep && !Keep(d, n)) ERREXIT(cinfo, JERR_OUT_OF_MEMORY);
    d->count += n;
}

struct Coder {
    jpeg_compress_struct cinfo;
    ErrorManager err;
    Destination dest;
    bool ready;
    // The standard Huffman tables (DC 0, DC 1, AC 0, AC 1) as the coder first
    // set them. The coder makes optimized tables in the same place and its
    // defaults do not replace tables it already holds, so after such a
    // coding they are put back before the next.
    JHUFF_TBL standard[4];
    bool tablesReplaced;
};

JHUFF_TBL** HuffmanTable(jpeg_compress_struct* cinfo, int k) {
    return k < 2 ? &cinfo->dc_huff_tbl_ptrs[k] : &cinfo->ac_huff_tbl_ptrs[k - 2];
}

// Codes with `tables` (those that list symbols) in place of the standard ones.
void UseTables(jpeg_compress_struct* cinfo, const MadeHuffmanTables& tables) {
    for (int k = 0; k < 4; ++k) {
        const HuffmanListing& listing = k < 2 ? tables.dc[k] : tables.ac[k - 2];
        if (listing.symbolCount == 0) continue;
        JHUFF_TBL* table = *HuffmanTable(cinfo, k);
        std::memcpy(table->bits, listing.bits, sizeof listing.bits);
        std::memset(table->huffval, 0, sizeof table->huffval);
        std::memcpy(table->huffval, listing.symbols, static_cast<size_t>(listing.symbolCount));
        table->sent_table = FALSE;
    }
}

// Puts the standard tables back when a coding replaced them.
void RestoreStandardTables(Coder* coder) {
    if (!coder->tablesReplaced) return;
    for (int k = 0; k < 4; ++k) **HuffmanTable(&coder->cinfo, k) = coder->standard[k];
    coder->tablesReplaced = false;
}

// Makes the coder object; false when libjpeg cannot (memory exhausted).
bool CreateCoder(Coder* coder) {
    std::memset(coder, 0, sizeof *coder);
    coder->cinfo.err = jpeg_std_error(&coder->err.pub);
    coder->err.pub.error_exit = OnCoderError;
    coder->err.pub.output_message = OnCoderMessage;
    if (setjmp(coder->err.jump)) {
        jpeg_destroy_compress(&coder->cinfo);
        return false;
    }
    jpeg_create_compress(&coder->cinfo);
    coder->cinfo.input_components = 3;
    coder->cinfo.in_color_space = JCS_EXT_BGR;
    jpeg_set_defaults(&coder->cinfo);  // allocates the standard tables, which are kept
    for (int k = 0; k < 4; ++k) coder->standard[k] = **HuffmanTable(&coder->cinfo, k);
    coder->dest.pub.init_destination = InitDestination;
    coder->dest.pub.empty_output_buffer = EmptyDestination;
    coder->dest.pub.term_destination = TermDestination;
    coder->cinfo.dest = &coder->dest.pub;
    coder->ready = true;
    return true;
}

void DestroyCoder(Coder* coder) {
    if (coder->ready) jpeg_destroy_compress(&coder->cinfo);
    std::free(coder->dest.kept);
    coder->dest.kept = nullptr;
    coder->dest.keptCapacity = 0;
    coder->ready = false;
}

// The settings that depend on the bit count; `grey` for 8-bit buffers.
struct Frame {
    JDIMENSION width;
    JDIMENSION height;
    bool grey;
    int quality;
    bool wholeFile;  // JFIF file with tables, or the abbreviated stream
    const uint8_t* pixels;     // bottom-up rows, no fill bytes
    unsigned restartInterval;  // MCUs between restart markers; 0 for none
    JpegCoding coding;         // tables, scans and chroma sampling of a whole file
    const MadeHuffmanTables* tables;  // Huffman tables to code with; null for the coding's own
};

// The coding's settings, made as cjpeg makes them from -optimize,
// -progressive and -sample once the defaults and the quality are set. A grey
// picture has one component and keeps its 1x1 sampling.
void ApplyCoding(jpeg_compress_struct* cinfo, const JpegCoding& coding, bool grey) {
    if (!grey) {
        jpeg_component_info* luma = &cinfo->comp_info[0];
        luma->h_samp_factor = coding.sampling == ChromaSampling::k1x1 ? 1 : 2;
        luma->v_samp_factor = coding.sampling == ChromaSampling::k2x2 ? 2 : 1;
    }
    cinfo->optimize_coding = coding.optimize ? TRUE : FALSE;
    if (coding.progressive) jpeg_simple_progression(cinfo);
}

constexpr JDIMENSION kRowsPerWrite = 16;

// Codes one image. The only function that may be left by longjmp; its locals
// are plain values. Returns false on any coder error.
bool CompressImage(Coder* coder, const Frame* frame) {
    jpeg_compress_struct* cinfo = &coder->cinfo;
    if (setjmp(coder->err.jump)) {
        jpeg_abort_compress(cinfo);
        return false;
    }
    cinfo->image_width = frame->width;
    cinfo->image_height = frame->height;
    cinfo->input_components = frame->grey ? 1 : 3;
    cinfo->in_color_space = frame->grey ? JCS_GRAYSCALE : JCS_EXT_BGR;
    RestoreStandardTables(coder);
    jpeg_set_defaults(cinfo);  // YCbCr with 2x2 luminance for colour; Annex K Huffman tables
    jpeg_set_quality(cinfo, frame->quality, TRUE);
    ApplyCoding(cinfo, frame->coding, frame->grey);
    coder->tablesReplaced = frame->coding.optimize || frame->coding.progressive || frame->tables != nullptr;
    if (frame->tables != nullptr) UseTables(cinfo, *frame->tables);
    cinfo->restart_interval = frame->restartInterval;
    cinfo->restart_in_rows = 0;
    if (!frame->wholeFile) {
        cinfo->write_JFIF_header = FALSE;
        cinfo->write_Adobe_marker = FALSE;
        jpeg_suppress_tables(cinfo, TRUE);  // an image without table specifications
    }
    jpeg_start_compress(cinfo, frame->wholeFile ? TRUE : FALSE);
    // Rows are stored bottom-up: the last row in memory is the top of the image.
    const size_t stride = static_cast<size_t>(frame->width) * static_cast<size_t>(cinfo->input_components);
    JSAMPROW rows[kRowsPerWrite];
    while (cinfo->next_scanline < cinfo->image_height) {
        const JDIMENSION first = cinfo->next_scanline;
        JDIMENSION n = 0;
        for (; n < kRowsPerWrite && first + n < cinfo->image_height; ++n) {
            rows[n] = const_cast<JSAMPROW>(frame->pixels + (frame->height - 1 - (first + n)) * stride);
        }
        jpeg_write_scanlines(cinfo, rows, n);
    }
    jpeg_finish_compress(cinfo);
    return true;
}

// The quantisation and Huffman tables the coder uses at each quality 0..100,
// taken from the coder itself.
struct AllTables {
    QualityTables quality[101];
    bool ok = false;
};

bool FillTables(AllTables* all) {
    jpeg_compress_struct cinfo;
    ErrorManager err;
    cinfo.err = jpeg_std_error(&err.pub);
    err.pub.error_exit = OnCoderError;
    err.pub.output_message = OnCoderMessage;
    if (setjmp(err.jump)) {
        jpeg_destroy_compress(&cinfo);
        return false;
    }
    jpeg_create_compress(&cinfo);
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_EXT_BGR;
    jpeg_set_defaults(&cinfo);
    for (int q = 0; q <= 100; ++q) {
        jpeg_set_quality(&cinfo, q, TRUE);
        for (int t = 0; t < 2; ++t) {
            const JHUFF_TBL* dc = cinfo.dc_huff_tbl_ptrs[t];
            const JHUFF_TBL* ac = cinfo.ac_huff_tbl_ptrs[t];
            uint16_t quantval[64];
            for (int k = 0; k < 64; ++k) quantval[k] = cinfo.quant_tbl_ptrs[t]->quantval[k];
            MakeComponentTables(quantval, dc->bits, dc->huffval, ac->bits, ac->huffval, &all->quality[q].table[t]);
        }
    }
    jpeg_destroy_compress(&cinfo);
    return true;
}

// The coder this thread reuses for every call, with the strip buffer of the
// rectangle measurements. The thread-local variable is a plain pointer: the
// 32-bit Windows runtime may free thread-local storage before it runs the
// destructors of thread-local objects, so an object with a destructor there
// was torn down from freed memory at thread exit (a crash in a batch or
// rate-curve thread now and then). Threads that end release it themselves
// (ReleaseThreadCoder); elsewhere a guard's destructor does it too.
struct ThreadCoder {
    Coder coder;
    std::vector<uint8_t> strip;  // reused: no allocation per run once grown
};

thread_local ThreadCoder* threadCoder = nullptr;

#ifndef _WIN32
struct ThreadCoderGuard {
    ~ThreadCoderGuard() { ReleaseThreadCoder(); }
};
thread_local ThreadCoderGuard threadCoderGuard;
#endif

// This thread's coder, made on first use; null when none can be made.
ThreadCoder* GetThreadCoder() {
    if (threadCoder == nullptr) {
        ThreadCoder* made = new (std::nothrow) ThreadCoder;
        if (made == nullptr) return nullptr;
        if (!CreateCoder(&made->coder)) {
            delete made;
            return nullptr;
        }
        threadCoder = made;
#ifndef _WIN32
        (void)&threadCoderGuard;  // constructs the guard, so that it runs at thread exit
#endif
    }
    return threadCoder;
}

bool MakeFrame(const BITMAPINFOHEADER& header, int32_t quality, bool wholeFile, Frame* frame) {
    if (header.biBitCount != 8 && header.biBitCount != 24) return false;
    if (header.biWidth <= 0 || header.biHeight == 0) return false;
    frame->width = static_cast<JDIMENSION>(header.biWidth);
    frame->height = static_cast<JDIMENSION>(header.biHeight < 0 ? -static_cast<int64_t>(header.biHeight) : header.biHeight);
    frame->grey = header.biBitCount == 8;
    frame->quality = quality;
    frame->wholeFile = wholeFile;
    frame->pixels = nullptr;
    frame->restartInterval = 0;
    frame->coding = JpegCoding{};
    frame->tables = nullptr;
    return true;
}

// Codes with the given coder; on success `count` holds the stream length and,
// when `out` is given, the stream's bytes. With `keep` the bytes stay in the
// coder's own buffer.
bool Run(Coder* coder, const Frame& frame, std::vector<uint8_t>* out, size_t* count, bool keep = false) {
    coder->dest.keep = keep || out != nullptr;
    coder->dest.into = out;
    if (out != nullptr) out->clear();  // its capacity stays
    const bool coded = CompressImage(coder, &frame);
    coder->dest.into = nullptr;
    *count = coder->dest.count;
    return coded;
}

int32_t Encode(const BITMAPINFOHEADER& header, const uint8_t* pixels, int32_t quality, bool wholeFile,
               std::vector<uint8_t>* out, const JpegCoding& coding = {}, const MadeHuffmanTables* tables = nullptr) {
    Frame frame{};
    if (pixels == nullptr || !MakeFrame(header, quality, wholeFile, &frame)) return -1;
    frame.pixels = pixels;
    frame.coding = coding;
    frame.tables = tables;
    size_t count = 0;
    ThreadCoder* own = GetThreadCoder();
    if (own == nullptr || !Run(&own->coder, frame, out, &count) || count > static_cast<size_t>(INT32_MAX)) return -1;
    return static_cast<int32_t>(count);
}

// Lays rectangles side by side in one bottom-up strip that the coder codes
// in the same order as each rectangle on its own. Grey: an 8-row strip with
// each rectangle's four 8x8 blocks in their own coding order (top left, top
// right, bottom left, bottom right), one block per MCU. Colour: a 16-row
// strip with one rectangle per 16x16 MCU.
void LayOutStrip(const uint8_t* const* blocks, int32_t count, bool grey, std::vector<uint8_t>* strip, Frame* frame) {
    const size_t n = static_cast<size_t>(count);
    if (grey) {
        frame->width = static_cast<JDIMENSION>(32 * n);
        frame->height = 8;
        strip->resize(32 * n * 8);
        // Strip row m holds block row m + 8 (the two upper blocks, the top of
        // the rectangle) and then block row m (the two lower ones).
        for (size_t m = 0; m < 8; ++m) {
            uint8_t* out = strip->data() + m * 32 * n;
            for (size_t k = 0; k < n; ++k, out += 32) {
                std::memcpy(out, blocks[k] + (m + 8) * 16, 16);
                std::memcpy(out + 16, blocks[k] + m * 16, 16);
            }
        }
    } else {
        frame->width = static_cast<JDIMENSION>(16 * n);
        frame->height = 16;
        strip->resize(48 * n * 16);
        for (size_t m = 0; m < 16; ++m) {
            uint8_t* out = strip->data() + m * 48 * n;
            for (size_t k = 0; k < n; ++k, out += 48) std::memcpy(out, blocks[k] + m * 48, 48);
        }
    }
    frame->pixels = strip->data();
}

// Codes rectangles blocks[0..count) (count <= kRectanglesPerRun) as one
// image with a restart marker after each; lengths[i] gets rectangle i's bytes
// of entropy-coded data. A restart resets the DC predictions and pads the
// bits to a byte boundary, exactly as a rectangle's own image starts and ends.
bool MeasureStrip(Coder* coder, const BITMAPINFOHEADER& header, const uint8_t* const* blocks, int32_t count,
                  int32_t quality, std::vector<uint8_t>* strip, int32_t* lengths) {
    Frame frame{};
    if (!MakeFrame(header, quality, false, &frame)) return false;
    LayOutStrip(blocks, count, frame.grey, strip, &frame);
    frame.restartInterval = frame.grey ? 4 : 1;  // the MCUs of one rectangle
    coder->dest.keep = true;
    if (!CompressImage(coder, &frame)) return false;
    return SplitEntropySegments(coder->dest.kept, coder->dest.count, count, lengths);
}

// Codes a whole JFIF file with this thread's coder, whose buffer keeps the
// bytes until its next call: no copy of the file is made. Returns the size, or
// -1 with `bytes` unset.
int32_t EncodeInCoder(const BITMAPINFOHEADER& header, const uint8_t* pixels, int32_t quality, const JpegCoding& coding,
                      const uint8_t** bytes) {
    Frame frame{};
    if (pixels == nullptr || !MakeFrame(header, quality, true, &frame)) return -1;
    frame.pixels = pixels;
    frame.coding = coding;
    ThreadCoder* own = GetThreadCoder();
    size_t count = 0;
    if (own == nullptr || !Run(&own->coder, frame, nullptr, &count, true) || count > static_cast<size_t>(INT32_MAX)) {
        return -1;
    }
    *bytes = own->coder.dest.kept;
    return static_cast<int32_t>(count);
}

}  // namespace

const QualityTables* CodingTables(int32_t quality) {
    static AllTables* const all = [] {
        AllTables* made = new (std::nothrow) AllTables;
        if (made != nullptr) made->ok = FillTables(made);
        return made;
    }();
    if (all == nullptr || !all->ok) return nullptr;
    return &all->quality[std::clamp(quality, 0, 100)];
}

int32_t EncodeBitmapWithTables(const BITMAPINFOHEADER& header, const uint8_t* pixels, int32_t quality,
                               const MadeHuffmanTables& tables, std::vector<uint8_t>* file) {
    return Encode(header, pixels, quality, true, file, {}, &tables);
}

int32_t EncodeBitmapToBuffer(const BITMAPINFOHEADER& header, const uint8_t* pixels, int32_t quality,
                             std::vector<uint8_t>* file, const JpegCoding& coding) {
    return Encode(header, pixels, quality, true, file, coding);
}

int32_t EncodeAbbreviatedStream(const BITMAPINFOHEADER& header, const uint8_t* pixels, int32_t quality,
                                std::vector<uint8_t>* stream) {
    return Encode(header, pixels, quality, false, stream);
}

bool MeasureRectangles(const BITMAPINFOHEADER& header, const uint8_t* const* blocks, int32_t count, int32_t quality,
                       int32_t* results) {
    if (header.biWidth != 16 || header.biHeight != 16 || count < 0) return false;
    if (header.biBitCount != 8 && header.biBitCount != 24) return false;
    for (int32_t i = 0; i < count; ++i) {
        if (blocks[i] == nullptr) return false;
    }
    ThreadCoder* own = GetThreadCoder();
    if (own == nullptr) return false;
    for (int32_t first = 0; first < count; first += kRectanglesPerRun) {
        const int32_t n = std::min(count - first, kRectanglesPerRun);
        if (!MeasureStrip(&own->coder, header, blocks + first, n, quality, &own->strip, results + first)) return false;
    }
    return true;
}

void ReleaseThreadCoder() {
    if (threadCoder == nullptr) return;
    DestroyCoder(&threadCoder->coder);
    delete threadCoder;
    threadCoder = nullptr;
}

int32_t EncodeBitmap(const BITMAPINFOHEADER& header, const uint8_t* pixels, int32_t quality) {
    const int32_t length = Encode(header, pixels, quality, false, nullptr);
    if (length < 0) return -1;
    // SOI, SOF0 and SOS for n components, and EOI: 22 + 5n bytes.
    return length - (header.biBitCount == 8 ? 27 : 37);
}

CodedFile EncodeBitmapInCoder(const BITMAPINFOHEADER& header, const uint8_t* pixels, int32_t quality,
                              const JpegCoding& coding) {
    CodedFile coded;
    const uint8_t* bytes = nullptr;
    const int32_t size = EncodeInCoder(header, pixels, quality, coding, &bytes);
    if (size < 0) return coded;
    coded.bytes = bytes;
    coded.size = size;
    return coded;
}

}  // namespace tarnwell
