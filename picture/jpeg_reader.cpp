// JPEG decoding on libjpeg-turbo. Its errors unwind through a jmp_buf into
// the two functions that call it, whose frames hold only plain values, so
// longjmp skips no C++ destructor. The decoder takes its bytes from a
// ByteInput as it needs them and stops at the end of the picture: a stream
// is read no further than the chunk that holds it.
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

#include "picture/exif_edit.h"
#include "picture/metadata_segments.h"
#include "picture/resample.h"

namespace tarnwell {

namespace {

struct ErrorManager {
    jpeg_error_mgr pub;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
    bool endedEarly;  // the coded data stops short: the picture is incomplete
    bool corrupt;     // bytes that are no part of the coded data, or codes that decode to nothing
    bool decoding;    // past the headers: data found wrong ends the decoding
};

void OnError(j_common_ptr cinfo) {
    ErrorManager* err = reinterpret_cast<ErrorManager*>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, err->message);
    std::longjmp(err->jump, 1);
}

void OnMessage(j_common_ptr cinfo, int level) {
    ErrorManager* err = reinterpret_cast<ErrorManager*>(cinfo->err);
    // Coded data that stops short, at the end of the input or at a marker
    // (an end-of-image marker behind a cut, say), is filled in by the
    // decoder, and so are bytes it cannot decode or has to skip: a damaged
    // picture, never coded as if it were whole. Once the headers are read,
    // nothing more comes of it: the decoding stops there rather than fill in
    // a picture that may claim thousands of rows more than the file holds.
    if (level >= 0 || err->endedEarly || err->corrupt) return;
    switch (cinfo->err->msg_code) {
        case JWRN_JPEG_EOF:
        case JWRN_HIT_MARKER: err->endedEarly = true; break;
        case JWRN_EXTRANEOUS_DATA:    // bytes in the coded data before a marker
        case JWRN_MUST_RESYNC:        // a restart marker missing or out of its order
        case JWRN_HUFF_BAD_CODE:
        case JWRN_ARITH_BAD_CODE:
        case JWRN_BOGUS_PROGRESSION:  // a progressive scan that refines what was never sent
        case JWRN_NOT_SEQUENTIAL: err->corrupt = true; break;
        default: return;  // about the headers' extras (a JFIF revision, say), not the picture
    }
    (*cinfo->err->format_message)(cinfo, err->message);
    if (err->decoding) std::longjmp(err->jump, 1);
}

// The decoder's source: the input's bytes as they come, a chunk at a time
// copied into `buffer` (kSourceChunk bytes), so that the input may move what
// it holds. At the end of the input it is handed an end-of-image marker,
// with the warning that the data ended early, as libjpeg's own sources do.
struct Source {
    jpeg_source_mgr pub;
    ByteInput* input;
    JOCTET* buffer;
};

constexpr size_t kSourceChunk = size_t{1} << 16;
const JOCTET kEndOfImage[2] = {0xFF, JPEG_EOI};

void InitSource(j_decompress_ptr) {}

boolean FillInputBuffer(j_decompress_ptr cinfo) {
    Source* source = reinterpret_cast<Source*>(cinfo->src);
    const size_t n = source->input->Read(source->buffer, kSourceChunk);
    if (n == 0) {
        WARNMS(cinfo, JWRN_JPEG_EOF);
        source->pub.next_input_byte = kEndOfImage;
        source->pub.bytes_in_buffer = 2;
    } else {
        source->pub.next_input_byte = source->buffer;
        source->pub.bytes_in_buffer = n;
    }
    return TRUE;
}

void SkipInputData(j_decompress_ptr cinfo, long count) {
    jpeg_source_mgr* src = cinfo->src;
    if (count <= 0) return;
    while (static_cast<unsigned long>(count) > src->bytes_in_buffer) {
        count -= static_cast<long>(src->bytes_in_buffer);
        FillInputBuffer(cinfo);
        if (src->next_input_byte == kEndOfImage) return;  // the input ended: the marker stays to be read
    }
    src->next_input_byte += count;
    src->bytes_in_buffer -= static_cast<size_t>(count);
}

// At the end of the picture: what was read past it goes back to the input,
// so that its count of bytes read ends where the picture does.
void TermSource(j_decompress_ptr cinfo) {
    Source* source = reinterpret_cast<Source*>(cinfo->src);
    const JOCTET* next = source->pub.next_input_byte;
    if (next >= source->buffer && next <= source->buffer + kSourceChunk) source->input->GiveBack(source->pub.bytes_in_buffer);
}

// The components that a scan of the file has carried. libjpeg reads a file
// of several scans to its end before the first row, calling the progress
// monitor at every row of blocks of every scan, so each scan is seen there.
struct ScanWatch {
    jpeg_progress_mgr pub;
    bool scanned[MAX_COMPONENTS];
};

void OnProgress(j_common_ptr common) {
    j_decompress_ptr cinfo = reinterpret_cast<j_decompress_ptr>(common);
    ScanWatch* watch = reinterpret_cast<ScanWatch*>(cinfo->progress);
    for (int i = 0; i < cinfo->comps_in_scan; ++i) watch->scanned[cinfo->cur_comp_info[i]->component_index] = true;
}

struct Decoder {
    jpeg_decompress_struct cinfo;
    ErrorManager err;
    Source source;
    ScanWatch scans;
};

constexpr unsigned kApp1 = JPEG_APP0 + 1, kApp2 = JPEG_APP0 + 2;

// Reads the headers, keeping the APP1 and APP2 segments; false on an error.
bool ReadHeader(Decoder* d, ByteInput* input, JOCTET* buffer, bool keepMetadata) {
    if (setjmp(d->err.jump)) return false;
    jpeg_create_decompress(&d->cinfo);
    d->source.pub.init_source = InitSource;
    d->source.pub.fill_input_buffer = FillInputBuffer;
    d->source.pub.skip_input_data = SkipInputData;
    d->source.pub.resync_to_restart = jpeg_resync_to_restart;
    d->source.pub.term_source = TermSource;
    d->source.input = input;
    d->source.buffer = buffer;
    d->cinfo.src = &d->source.pub;
    // APP1 is read even when the metadata is not kept: its EXIF orientation turns the pixels.
    jpeg_save_markers(&d->cinfo, kApp1, 0xFFFF);
    if (keepMetadata) {
        jpeg_save_markers(&d->cinfo, kApp2, 0xFFFF);
        jpeg_save_markers(&d->cinfo, JPEG_COM, 0xFFFF);
    }
    jpeg_read_header(&d->cinfo, TRUE);
    return true;
}

// A progressive picture is whole only when its scans have sent every bit of
// every coefficient of every component: the decoder takes what never came
// for zero, so a file cut between two scans (and given an end-of-image
// marker) would decode as a blurred picture without a warning. False with
// the reason in the error manager's message.
bool EveryCoefficientSent(jpeg_decompress_struct* cinfo, ErrorManager* err) {
    if (!cinfo->progressive_mode || cinfo->coef_bits == nullptr) return true;
    for (int c = 0; c < cinfo->num_components; ++c) {
        for (int k = 0; k < DCTSIZE2; ++k) {
            if (cinfo->coef_bits[c][k] == 0) continue;
            std::snprintf(err->message, sizeof err->message,
                          "its progressive scans stop before every coefficient is sent in full (component %d, "
                          "coefficient %d)",
                          c + 1, k);
            return false;
        }
    }
    return true;
}

// A sequential picture of several scans (one a component, say) is whole only
// when every component came in one: the decoder takes one that never did for
// flat grey, so a file cut between two scans would decode in false colours.
bool EveryComponentScanned(jpeg_decompress_struct* cinfo, const ScanWatch& watch, ErrorManager* err) {
    if (cinfo->progressive_mode || !jpeg_has_multiple_scans(cinfo)) return true;
    for (int c = 0; c < cinfo->num_components; ++c) {
        if (watch.scanned[c]) continue;
        std::snprintf(err->message, sizeof err->message, "its scans stop before every component is sent (component %d)",
                      c + 1);
        return false;
    }
    return true;
}

// Arithmetic-coded data may end before its last blocks: the decoder reads
// zeros from there on, which is how a coder drops the zero bytes a run of
// flat blocks would take. So a cut file with an end-of-image marker behind
// the cut reads without a warning. The rows the zeros make are only what a
// coder would have dropped when they are one flat colour: blocks whose DC
// is their neighbour's and who have no AC coefficient (anything else costs
// bytes that are not zero). `endRow` is the output row at which the data
// was found ended; rows from two rows of blocks below it (the row being
// decoded ahead and the one the chroma is smoothed into) must be flat.
bool FlatAfterTheEnd(const jpeg_decompress_struct& cinfo, int endRow, const uint8_t* pixels, int components) {
    const int blockRows = cinfo.max_v_samp_factor * DCTSIZE;
    const int first = (endRow / blockRows + 2) * blockRows;
    const int height = static_cast<int>(cinfo.output_height);
    if (first >= height) return true;
    const size_t rowBytes = size_t{cinfo.output_width} * static_cast<size_t>(components);
    // Bottom-up rows: the rows from `first` down are the first in memory, `first` itself the last of them.
    const uint8_t* last = pixels + static_cast<size_t>(height - 1 - first) * rowBytes;
    for (const uint8_t* p = pixels; p < last + rowBytes; p += components) {
        if (std::memcmp(p, last, static_cast<size_t>(components)) != 0) return false;
    }
    return true;
}

bool IsRestartMarker(int marker) { return marker >= JPEG_RST0 && marker <= JPEG_RST0 + 7; }

// Decodes into `pixels` (bottom-up rows of `components` bytes a pixel).
bool Decode(Decoder* d, uint8_t* pixels, int components) {
    if (setjmp(d->err.jump)) return false;
    d->err.decoding = true;
    jpeg_decompress_struct* cinfo = &d->cinfo;
    cinfo->out_color_space = components == 1 ? JCS_GRAYSCALE : JCS_EXT_BGR;
    d->scans.pub.progress_monitor = OnProgress;
    cinfo->progress = &d->scans.pub;
    jpeg_start_decompress(cinfo);  // a file of several scans is read to its end here
    if (!EveryCoefficientSent(cinfo, &d->err) || !EveryComponentScanned(cinfo, d->scans, &d->err)) {
        d->err.endedEarly = true;
        return false;
    }
    // A single arithmetic-coded scan is decoded as the rows are read; where its data ends tells.
    const bool watchEnd = cinfo->arith_code && !jpeg_has_multiple_scans(cinfo);
    int endRow = -1;
    const size_t rowBytes = size_t{cinfo->output_width} * static_cast<size_t>(components);
    while (cinfo->output_scanline < cinfo->output_height) {
        JSAMPROW row = pixels + (cinfo->output_height - 1 - cinfo->output_scanline) * rowBytes;
        jpeg_read_scanlines(cinfo, &row, 1);
        if (watchEnd && endRow < 0 && cinfo->unread_marker != 0 && !IsRestartMarker(cinfo->unread_marker)) {
            endRow = static_cast<int>(cinfo->output_scanline);
        }
    }
    if (endRow >= 0 && !FlatAfterTheEnd(*cinfo, endRow, pixels, components)) {
        std::snprintf(d->err.message, sizeof d->err.message, "its arithmetic-coded data ends near row %d of %u", endRow,
                      cinfo->output_height);
        d->err.endedEarly = true;
        return false;
    }
    jpeg_finish_decompress(cinfo);
    return true;
}

// The fewest bytes a Huffman-coded JPEG of the headers read can be: every
// 8 x 8 block of every component has a DC code of one bit or more, in a
// sequential scan and in a progressive file's first DC scan alike.
// (Arithmetic coding can spend less than a bit on a block.) A file far too
// short for its sides is refused before the decoder allocates the picture,
// and a stream is read ahead as far as that takes, a few MB at the most,
// to tell.
uint64_t FewestBytes(const jpeg_decompress_struct& cinfo) {
    uint64_t blocks = 0;
    for (int i = 0; i < cinfo.num_components; ++i) {
        blocks += uint64_t{cinfo.comp_info[i].width_in_blocks} * cinfo.comp_info[i].height_in_blocks;
    }
    return (blocks + 7) / 8;
}

// Why the decoder stopped with an error: the input that could not be read,
// memory the decoder could not have (a progressive picture holds all its
// coefficients, twice the bytes of its pixels for each component), or what
// it found wrong with the file.
ReadResult Stopped(const Decoder& d, const ByteInput& input) {
    if (input.Failed()) return ReadResult::Refused(ReadFault::kCannotRead);
    const int code = d.err.pub.msg_code;
    if (code == JERR_OUT_OF_MEMORY || code == JERR_NO_BACKING_STORE) {
        return ReadResult::Refused(ReadFault::kJpegDecoderMemory, {d.cinfo.image_width, d.cinfo.image_height});
    }
    return ReadResult::Refused(ReadFault::kDamaged, {d.err.message});
}

bool StartsWith(const jpeg_saved_marker_ptr m, const char* text, size_t n) {
    return m->data_length >= n && std::memcmp(m->data, text, n) == 0;
}

std::vector<uint8_t> Segment(unsigned marker, const uint8_t* body, size_t n) {
    return MarkerSegment(static_cast<uint8_t>(marker), nullptr, 0, body, n);
}

// Whether the ICC segments `icc` (the bodies behind "ICC_PROFILE") make one
// whole profile: each says it is one of the same count, and every sequence
// number from 1 to that count comes once. An empty text when they do;
// otherwise what is missing.
std::string IccProfileGap(const std::vector<jpeg_saved_marker_ptr>& icc) {
    const unsigned count = icc.front()->data_length >= 14 ? icc.front()->data[13] : 0;
    std::vector<bool> seen(count + 1u, false);
    bool consistent = count > 0;
    for (const jpeg_saved_marker_ptr m : icc) {
        const unsigned number = m->data_length >= 14 ? m->data[12] : 0;
        if (m->data_length < 14 || m->data[13] != count || number == 0 || number > count || seen[number]) {
            consistent = false;
            break;
        }
        seen[number] = true;
    }
    if (!consistent) return "its ICC profile's segments do not number one profile";
    for (unsigned n = 1; n <= count; ++n) {
        if (!seen[n]) {
            return "its ICC profile lacks segment " + std::to_string(n) + " of " + std::to_string(count);
        }
    }
    return {};
}

// The EXIF segment and the ICC profile's segments of the headers read, as
// the output keeps them (the profile only when `wantProfile`). A profile
// with a segment missing or numbered twice is left out, with a warning:
// a profile put together from part of its bytes would be a wrong one.
void KeptSegments(const jpeg_decompress_struct& cinfo, bool wantProfile, std::vector<std::vector<uint8_t>>* segments,
                  std::vector<std::string>* warnings) {
    std::vector<jpeg_saved_marker_ptr> icc;
    for (jpeg_saved_marker_ptr m = cinfo.marker_list; m != nullptr; m = m->next) {
        if (m->marker == kApp2 && StartsWith(m, "ICC_PROFILE\0", 12)) icc.push_back(m);
    }
    const std::string gap = icc.empty() ? std::string() : IccProfileGap(icc);
    if (!gap.empty() && wantProfile) warnings->push_back(gap + "; it is left out");
    for (jpeg_saved_marker_ptr m = cinfo.marker_list; m != nullptr; m = m->next) {
        const bool exif = m->marker == kApp1 && StartsWith(m, "Exif\0\0", 6);
        const bool xmp = m->marker == kApp1 && IsXmpBody(m->data, m->data_length);
        const bool comment = m->marker == JPEG_COM;
        const bool profile = m->marker == kApp2 && StartsWith(m, "ICC_PROFILE\0", 12) && wantProfile && gap.empty();
        if (exif || xmp || comment || profile) segments->push_back(Segment(m->marker, m->data, m->data_length));
    }
}

// The orientation of the first EXIF segment the headers hold; 0 for none.
int SavedOrientation(const jpeg_decompress_struct& cinfo) {
    for (jpeg_saved_marker_ptr m = cinfo.marker_list; m != nullptr; m = m->next) {
        if (m->marker == kApp1 && StartsWith(m, "Exif\0\0", 6)) {
            return ExifOrientation(Segment(m->marker, m->data, m->data_length));
        }
    }
    return 0;
}

// The JFIF header's resolution, when the file has one.
Density JfifDensity(const jpeg_decompress_struct& cinfo) {
    Density density;
    if (!cinfo.saw_JFIF_marker || cinfo.X_density == 0 || cinfo.Y_density == 0) return density;
    density.given = true;
    density.unit = cinfo.density_unit;
    density.x = cinfo.X_density;
    density.y = cinfo.Y_density;
    return density;
}

// Asks the decoder for the scale JpegScaleEighths gives the picture upright
// (its stored sides swapped for orientations 5 to 8); the resampler does
// the rest. Nothing changes when no size is asked for.
bool ChooseScale(Decoder* d, const SizeRequest& request, int orientation) {
    if (setjmp(d->err.jump)) return false;
    jpeg_decompress_struct* cinfo = &d->cinfo;
    const bool turned = orientation >= 5 && orientation <= 8;
    const int32_t w = static_cast<int32_t>(cinfo->image_width), h = static_cast<int32_t>(cinfo->image_height);
    const int n = JpegScaleEighths(request, turned ? h : w, turned ? w : h);
    if (n < 8) {
        cinfo->scale_num = static_cast<unsigned>(n);
        cinfo->scale_denom = 8;
    }
    jpeg_calc_output_dimensions(cinfo);
    return true;
}

}  // namespace

int JpegScaleEighths(const SizeRequest& request, int32_t width, int32_t height) {
    const Sides wanted = TargetSides(request, width, height);
    for (int n = 1; n < 8 && request.Any(); ++n) {
        if ((int64_t{width} * n + 7) / 8 >= wanted.width && (int64_t{height} * n + 7) / 8 >= wanted.height) return n;
    }
    return 8;
}

ReadResult ReadJpegImage(const uint8_t* data, size_t size, const ReadRequest& request, DecodedImage* image) {
    ByteInput input(data, size);
    return ReadJpegImage(input, request, image);
}

ReadResult ReadJpegImage(ByteInput& input, const ReadRequest& request, DecodedImage* image) {
    Decoder d;
    std::memset(&d, 0, sizeof d);
    d.cinfo.err = jpeg_std_error(&d.err.pub);
    d.err.pub.error_exit = OnError;
    d.err.pub.emit_message = OnMessage;
    struct Destroy {
        Decoder* d;
        ~Destroy() { jpeg_destroy_decompress(&d->cinfo); }
    } destroy{&d};
    std::vector<JOCTET> buffer(kSourceChunk);
    if (!ReadHeader(&d, &input, buffer.data(), request.keepMetadata)) {
        return Stopped(d, input);
    }
    if (d.err.corrupt) return ReadResult::Refused(ReadFault::kDamaged, {d.err.message});
    const J_COLOR_SPACE space = d.cinfo.jpeg_color_space;
    if (space == JCS_CMYK || space == JCS_YCCK) {
        return ReadResult::Refused(ReadFault::kJpegForPrint, {space == JCS_CMYK ? "CMYK" : "YCCK"});
    }
    const int components = space == JCS_GRAYSCALE || request.grayscale ? 1 : 3;
    const uint32_t width = d.cinfo.image_width, height = d.cinfo.image_height;
    if (width <= static_cast<uint32_t>(kMaxImageSide) && height <= static_cast<uint32_t>(kMaxImageSide) &&
        !d.cinfo.arith_code && !input.Holds(FewestBytes(d.cinfo))) {
        if (input.Failed()) return ReadResult::Refused(ReadFault::kCannotRead);
        return ReadResult::Refused(ReadFault::kHeaderClaimsTooMuch, {input.Known(), width, height});
    }
    // The size is checked before the decoder allocates anything for the picture.
    if (ReadResult checked = CheckImageSize(width, height, space == JCS_GRAYSCALE ? 1 : 3, request); !checked.ok) {
        return checked;
    }
    image->orientation = SavedOrientation(d.cinfo);
    image->density = request.keepMetadata ? JfifDensity(d.cinfo) : Density{};
    if (!ChooseScale(&d, request.size, image->orientation)) return Stopped(d, input);
    if (ReadResult made = AllocateImage(d.cinfo.output_width, d.cinfo.output_height, space == JCS_GRAYSCALE ? 1 : 3,
                                        request, image);
        !made.ok) {
        return made;
    }
    if (d.cinfo.output_width != width || d.cinfo.output_height != height) {
        image->scaled = true;
        image->storedWidth = static_cast<int32_t>(width);
        image->storedHeight = static_cast<int32_t>(height);
    }
    // The saved segments go with the decoder's memory when it finishes.
    std::vector<std::vector<uint8_t>> segments;
    // A colour profile does not describe the grey a colour picture is made into.
    if (request.keepMetadata) {
        KeptSegments(d.cinfo, components == 3 || space == JCS_GRAYSCALE, &segments, &image->warnings);
    }
    const bool decoded = Decode(&d, image->pixels.get(), image->components);
    if (d.err.endedEarly && !input.Failed()) {
        image->pixels.reset();
        return ReadResult::Refused(ReadFault::kEndedEarly, {d.err.message});
    }
    if (!decoded || d.err.corrupt) {
        image->pixels.reset();
        return d.err.corrupt && !input.Failed() ? ReadResult::Refused(ReadFault::kDamaged, {d.err.message})
                                                : Stopped(d, input);
    }
    if (components == 1) ConvertToGrey(image);
    image->segments = std::move(segments);
    return ReadResult::Done();
}

}  // namespace tarnwell
