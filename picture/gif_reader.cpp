// GIF decoding on giflib. giflib asks for the bytes it needs through a read
// function of ours, none ahead, so a stream is read only as far as the
// frame asked for. The frames up to it are drawn, in order, on a canvas of
// blue, green, red and alpha bytes the picture's size.
#include "picture/gif_reader.h"

#include <gif_lib.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "picture/compose.h"
#include "picture/page_count.h"

namespace tarnwell {

namespace {

struct Source {
    ByteInput* input;
    bool ended = false;  // a read came back short: the file ends there
};

int ReadBytes(GifFileType* gif, GifByteType* out, int count) {
    Source* s = static_cast<Source*>(gif->UserData);
    const size_t want = static_cast<size_t>(std::max(count, 0));
    const size_t got = s->input->Read(out, want);
    if (got < want) s->ended = true;
    return static_cast<int>(got);
}

struct GifHandle {
    GifFileType* gif = nullptr;
    ~GifHandle() {
        int error = 0;
        if (gif != nullptr) DGifCloseFile(gif, &error);
    }
};

ReadResult Stopped(int error, const Source& source) {
    if (source.input->Failed()) return ReadResult::Refused(ReadFault::kCannotRead);
    if (source.ended || error == D_GIF_ERR_READ_FAILED || error == D_GIF_ERR_EOF_TOO_SOON) {
        return ReadResult::Refused(ReadFault::kGifCut);
    }
    if (error == D_GIF_ERR_NOT_ENOUGH_MEM) return ReadResult::Refused(ReadFault::kReaderMemory);
    const char* text = GifErrorString(error);
    return ReadResult::Refused(ReadFault::kDamaged, {text != nullptr ? text : "giflib cannot read it"});
}

// What the frames have made so far: the canvas, and what the frame before
// the next asked to be done with its place once shown.
struct Canvas {
    uint32_t width = 0, height = 0;
    std::vector<uint8_t> pixels;  // blue, green, red, alpha; rows top first
    std::vector<uint8_t> before;  // the canvas as it was, for a frame that restores it
    int disposal = DISPOSAL_UNSPECIFIED;
    GifImageDesc last{};          // the place of the frame shown last
    bool grey = true;             // every colour drawn so far is grey
};

struct Frame {
    GraphicsControlBlock control{0, false, 0, NO_TRANSPARENT_COLOR};
};

// Undoes the last frame as its disposal says, before the next is drawn.
void Dispose(Canvas* c) {
    if (c->disposal == DISPOSE_BACKGROUND) {
        for (int y = std::max(0, c->last.Top); y < c->last.Top + c->last.Height && y < static_cast<int>(c->height); ++y) {
            const int x0 = std::max(0, c->last.Left), x1 = std::min<int>(c->last.Left + c->last.Width, c->width);
            if (x1 > x0) std::memset(&c->pixels[(size_t{static_cast<uint32_t>(y)} * c->width + x0) * 4], 0, size_t(x1 - x0) * 4);
        }
    } else if (c->disposal == DISPOSE_PREVIOUS && !c->before.empty()) {
        c->pixels = c->before;
    }
}

// The rows of the frame just described, in the order the file holds them.
std::vector<int> RowOrder(const GifImageDesc& d) {
    std::vector<int> order;
    order.reserve(static_cast<size_t>(d.Height));
    if (!d.Interlace) {
        for (int y = 0; y < d.Height; ++y) order.push_back(y);
        return order;
    }
    static const int kStart[] = {0, 4, 2, 1}, kStep[] = {8, 8, 4, 2};
    for (int pass = 0; pass < 4; ++pass) {
        for (int y = kStart[pass]; y < d.Height; y += kStep[pass]) order.push_back(y);
    }
    return order;
}

// Decodes the frame whose description giflib has just read and draws it.
ReadResult DrawFrame(GifFileType* gif, const Frame& frame, Canvas* c, const Source& input) {
    const GifImageDesc d = gif->Image;
    const ColorMapObject* map = d.ColorMap != nullptr ? d.ColorMap : gif->SColorMap;
    if (map == nullptr) return ReadResult::Refused(ReadFault::kGifFrameColours);
    if (uint64_t{static_cast<uint32_t>(d.Width)} * static_cast<uint32_t>(d.Height) > uint64_t{c->width} * c->height) {
        return ReadResult::Refused(ReadFault::kGifFrameTooLarge);
    }
    Dispose(c);
    c->before.clear();
    if (frame.control.DisposalMode == DISPOSE_PREVIOUS) c->before = c->pixels;
    std::vector<GifPixelType> line(static_cast<size_t>(std::max(d.Width, 1)));
    for (int y : RowOrder(d)) {
        if (DGifGetLine(gif, line.data(), d.Width) == GIF_ERROR) return Stopped(gif->Error, input);
        const int cy = d.Top + y;
        if (cy < 0 || cy >= static_cast<int>(c->height)) continue;
        for (int x = 0; x < d.Width; ++x) {
            const int cx = d.Left + x;
            if (cx < 0 || cx >= static_cast<int>(c->width) || line[x] == frame.control.TransparentColor) continue;
            // An index past the colours is black, as browsers draw it.
            const GifColorType colour = line[x] < map->ColorCount ? map->Colors[line[x]] : GifColorType{0, 0, 0};
            uint8_t* p = &c->pixels[(size_t{static_cast<uint32_t>(cy)} * c->width + cx) * 4];
            p[0] = colour.Blue;
            p[1] = colour.Green;
            p[2] = colour.Red;
            p[3] = 255;
            c->grey = c->grey && colour.Red == colour.Green && colour.Green == colour.Blue;
        }
    }
    c->disposal = frame.control.DisposalMode;
    c->last = d;
    return ReadResult::Done();
}

// The frame's control block, when this extension is one; the rest of the
// extension's blocks are passed by.
bool ReadExtension(GifFileType* gif, Frame* frame) {
    int code = 0;
    GifByteType* block = nullptr;
    if (DGifGetExtension(gif, &code, &block) == GIF_ERROR) return false;
    if (code == GRAPHICS_EXT_FUNC_CODE && block != nullptr) DGifExtensionToGCB(block[0], block + 1, &frame->control);
    while (block != nullptr) {
        if (DGifGetExtensionNext(gif, &block) == GIF_ERROR) return false;
    }
    return true;
}

// The canvas the picture's size: the screen the file gives, grown to hold
// its first frame (some writers give a screen of 0 x 0).
ReadResult MakeCanvas(GifFileType* gif, const ReadRequest& request, Canvas* c) {
    c->width = std::max<uint32_t>(gif->SWidth, uint32_t(std::max(0, gif->Image.Left + gif->Image.Width)));
    c->height = std::max<uint32_t>(gif->SHeight, uint32_t(std::max(0, gif->Image.Top + gif->Image.Height)));
    if (ReadResult sized = CheckImageSize(c->width, c->height, 3, request); !sized.ok) return sized;
    try {
        c->pixels.assign(size_t{c->width} * c->height * 4, 0);
    } catch (const std::bad_alloc&) {
        return ReadResult::Refused(ReadFault::kReaderMemory);
    }
    return ReadResult::Done();
}

// Reads the records up to and with the request's frame.
ReadResult DrawFrames(GifFileType* gif, const ReadRequest& request, const Source& input, Canvas* c) {
    Frame frame;
    int32_t frames = 0;
    for (;;) {
        GifRecordType type = UNDEFINED_RECORD_TYPE;
        if (DGifGetRecordType(gif, &type) == GIF_ERROR) return Stopped(gif->Error, input);
        if (type == EXTENSION_RECORD_TYPE) {
            if (!ReadExtension(gif, &frame)) return Stopped(gif->Error, input);
        } else if (type == IMAGE_DESC_RECORD_TYPE) {
            if (DGifGetImageDesc(gif) == GIF_ERROR) return Stopped(gif->Error, input);
            if (frames == 0) {
                if (ReadResult made = MakeCanvas(gif, request, c); !made.ok) return made;
            }
            if (ReadResult drawn = DrawFrame(gif, frame, c, input); !drawn.ok) return drawn;
            if (++frames == std::max(request.page, 1)) return ReadResult::Done();
            frame = Frame{};
        } else if (type == TERMINATE_RECORD_TYPE) {
            if (frames == 0) return ReadResult::Refused(ReadFault::kGifNoPicture);
            return PageMissing(request.page, frames);
        }
    }
}

}  // namespace

ReadResult ReadGifImage(ByteInput& input, const ReadRequest& request, DecodedImage* image) {
    int error = 0;
    Source source{&input};
    GifHandle h;
    h.gif = DGifOpen(&source, ReadBytes, &error);
    if (h.gif == nullptr) return Stopped(error, source);
    Canvas canvas;
    if (ReadResult drawn = DrawFrames(h.gif, request, source, &canvas); !drawn.ok) return drawn;
    bool transparent = false;
    for (size_t i = 3; i < canvas.pixels.size() && !transparent; i += 4) transparent = canvas.pixels[i] != 255;
    const bool grey = canvas.grey && (!transparent || GreyBackground(request));
    if (ReadResult made = AllocateImage(canvas.width, canvas.height, grey || request.grayscale ? 1 : 3, request, image);
        !made.ok) {
        return made;
    }
    for (uint32_t y = 0; y < canvas.height; ++y) {
        ComposeRow(&canvas.pixels[size_t{y} * canvas.width * 4], 4, canvas.width, request, image->components,
                   image->TopRow(static_cast<int32_t>(y)));
    }
    return ReadResult::Done();
}

}  // namespace tarnwell
