// Every way a picture file can be refused, in one list: each row is a fault
// code and its text. The list is read twice, once here for the enum and once
// in read_faults.cpp for the table of texts, so that every reader (the
// window's BMP check and load, the tool's BMP, PGM/PPM, PNG and JPEG readers)
// refuses in the same words. A "{}" in a text stands for one of the figures
// the refusal gives, in order. The texts say what is wrong without the file's
// name: each front end words them its own way, the window as "The file NAME
// is TEXT", the tool as "tarnwell: NAME: TEXT".
#pragma once

#include <concepts>
#include <cstdint>
#include <initializer_list>
#include <string>

// `X` stands for a macro of two parameters, which whoever reads the list defines first; each row
// becomes one call of it. A row's place sets both its enum value and its index in the table, so a
// row can go in anywhere without the two drifting apart. Remarks between rows have to be block
// comments: a line comment would swallow the rows that the backslashes join to it. Nothing ties
// the number of "{}" to the figures a caller gives. For an RGB TIFF of 12 samples, ReadLayout
// gives 12 and 3 + 8 = 11: "a TIFF of 12 samples a pixel; at most 11 are read".
#define TARNWELL_READ_FAULTS(X)                                                                                        \
    X(kNone, "")                                                                                                       \
    /* The window's verdicts; the first four it words as whole sentences of its own. */                               \
    X(kUnableToOpen, "cannot open")                                                                                    \
    X(kNotBitmap, "not a BMP file")                                                                                    \
    X(kNotSquare, "invalid: the picture must be a square whose side is a multiple of 8")                               \
    X(kCompressed, "compressed: only uncompressed bitmaps can be opened")                                              \
    X(kHeadersCut, "incomplete: it holds {} of the {} bytes of its headers")                                          \
    X(kHeaderTooLong, "invalid: its header claims to be {} bytes long, but the file holds only {} bytes")             \
    X(kIncomplete, "incomplete: it holds {} of the {} bytes its pixels need")                                         \
    X(kIncompleteUncounted, "incomplete: it holds {} bytes, far fewer than its pixels need")                          \
    X(kTooLarge, "too large: its pixels need {} bytes, more than a bitmap can describe ({} at most)")                 \
    X(kTooLargeFor32Bits, "too large: its pixels need {} bytes, more than this 32-bit program can hold ({} at most)") \
    X(kTooLargeUncounted, "too large: its pixels need more bytes than can be counted")                                \
    X(kBitCount, "a {}-bit picture; only 8, 16 and 24-bit pictures can be read")                                      \
    X(kNoPixels, "its picture has no pixels (a side of 0)")                                                           \
    X(kOutOfMemory, "there is not enough memory for its {} bytes of pixels")                                          \
    /* The tool's BMP reader. */                                                                                       \
    X(kBmpHeaderLength, "invalid: its header has an unknown length ({} bytes)")                                       \
    X(kBmpNoPixels, "the picture has no pixels ({} x {})")                                                            \
    X(kBmpNegativeWidth, "invalid: a width of {}")                                                                    \
    X(kBmpOs2Huffman, "an OS/2 BMP coded with Huffman codes; these are not read")                                     \
    X(kBmpOs2Runs24, "an OS/2 BMP of 24-bit runs; these are not read")                                                \
    X(kBmpHoldsJpeg, "a BMP holding a JPEG picture; read the JPEG itself")                                            \
    X(kBmpHoldsPng, "a BMP holding a PNG picture; read the PNG itself")                                               \
    X(kBmpCompression, "a BMP of an unknown compression ({})")                                                        \
    X(kBmpBitCount, "a {}-bit BMP; BMPs of 1, 4, 8, 16, 24 and 32 bits are read")                                     \
    X(kBmpRunsBitCount, "a {}-bit BMP that claims {}-bit runs")                                                       \
    X(kBmpMasksBitCount, "a {}-bit BMP with colour masks")                                                            \
    X(kBmpTopDownRuns, "a run-length coded BMP with top-down rows, which no such file may have")                      \
    X(kBmpMasksCut, "incomplete: the file ends inside its colour masks")                                              \
    X(kBmpMasksHeader, "its header is too short for the colour masks it claims")                                      \
    X(kBmpNoPalette, "a {}-bit BMP without a palette")                                                                \
    X(kBmpPixelsPastEnd, "invalid: its pixels start at byte {}, past the end of the file ({} bytes)")                 \
    X(kBmpIndexPastPalette, "invalid: a pixel takes entry {} of its palette, which holds {} entries")                 \
    X(kBmpRunsCut, "incomplete: its run-length coded pixels end early")                                               \
    X(kBmpAlphaMemory, "not enough memory for its alpha channel")                                                     \
    /* The tool's PGM/PPM reader. */                                                                                   \
    X(kPnmNotPortable, "not a PGM or PPM file")                                                                       \
    X(kPnmKind, "a P{} file; of the portable formats binary PGM (P5) and PPM (P6) are read")                          \
    X(kPnmHeader, "its header is damaged or incomplete")                                                              \
    X(kPnmMaxval, "a maxval of {}; 1 to 65535 are read")                                                              \
    X(kPnmSampleAboveMaxval, "a sample of {}, above its maxval of {}")                                                \
    /* Any of the tool's readers. */                                                                                   \
    X(kNotAPicture, "not a picture Tarnwell reads (BMP, PNG, JPEG, PPM/PGM, TIFF, WebP, GIF)")                        \
    X(kSideOfZero, "the picture has no pixels (a side of 0)")                                                         \
    X(kSidesPastJpeg, "{} x {} pixels; JPEG takes sides of at most 65500")                                            \
    X(kPixelLimit, "{} x {} pixels, more than the {} this program takes (--max-pixels sets the limit)")               \
    X(kPastMemory, "too large for this program's memory")                                                             \
    X(kPixelsMemory, "not enough memory for its {} bytes of pixels")                                                  \
    X(kCannotRead, "cannot read")                                                                                     \
    X(kReaderMemory, "not enough memory to read it")                                                                  \
    X(kHeaderClaimsTooMuch, "incomplete: {} bytes cannot hold the {} x {} pixels its header claims")                  \
    X(kDamaged, "damaged: {}")                                                                                        \
    X(kEndedEarly, "incomplete: {}")                                                                                  \
    /* The tool's PNG and JPEG readers. */                                                                             \
    X(kPngAlphaMemory, "not enough memory for its transparent pixels")                                                \
    X(kPngDataPastRows, "damaged: its image data holds more than its {} x {} pixels")                                 \
    X(kJpegDecoderMemory, "not enough memory to decode its {} x {} pixels")                                          \
    X(kJpegForPrint, "a {} JPEG, coloured for print; only grey and RGB (YCbCr) pictures are read")                   \
    /* The tool's TIFF, WebP and GIF readers. */                                                                      \
    X(kTiffCut, "incomplete: the file ends before its data does")                                                     \
    X(kTiffCmyk, "a CMYK TIFF, coloured for print; only grey, palette and RGB pictures are read")                     \
    X(kTiffFloat, "a TIFF of floating-point samples; only whole-number samples are read")                             \
    X(kTiffSigned, "a TIFF of signed or complex samples; only unsigned whole numbers are read")                       \
    X(kTiffColourSpace, "a TIFF of colour space {}; only grey, palette and RGB pictures are read")                    \
    X(kTiffBits, "a TIFF of {}-bit samples; grey and palettes of 1, 2, 4 or 8 bits and grey and RGB of 8 or 16 bits "  \
                 "are read")                                                                                           \
    X(kTiffFewSamples, "damaged: fewer samples a pixel than its colours need")                                        \
    X(kTiffManySamples, "a TIFF of {} samples a pixel; at most {} are read")                                          \
    X(kTiffNoPalette, "damaged: a palette picture without its palette")                                               \
    X(kTiffHugeTiles, "damaged: its tiles are far larger than its picture")                                           \
    X(kTiffNoOffsets, "damaged: it does not say where its pixels are")                                                \
    X(kTiffDataShort, "incomplete: {} bytes of data cannot hold the {} x {} pixels it claims")                        \
    X(kWebpHeaderCut, "incomplete: the file ends inside its header")                                                  \
    X(kWebpCut, "incomplete: it holds {} of the {} bytes its header gives")                                           \
    X(kWebpDataShort, "incomplete: its picture data stops short")                                                     \
    X(kWebpDecoderMemory, "not enough memory to decode it")                                                           \
    X(kWebpFeature, "a WebP with a feature libwebp does not read")                                                    \
    X(kWebpUndecodable, "damaged: its picture data does not decode")                                                  \
    X(kWebpChunks, "damaged: its chunks are not in order")                                                            \
    X(kWebpFrames, "damaged: its frames do not decode")                                                               \
    X(kWebpFrame, "damaged: frame {} does not decode")                                                                \
    X(kWebpNoDecoder, "libwebp cannot be started")                                                                    \
    X(kGifCut, "incomplete: the file ends before its picture does")                                                   \
    X(kGifFrameColours, "damaged: a frame without colours")                                                           \
    X(kGifFrameTooLarge, "damaged: a frame larger than the picture")                                                  \
    X(kGifNoPicture, "damaged: a GIF without a picture")                                                              \
    /* A page or frame a file does not hold (--page). */                                                               \
    X(kOnePage, "--page {}: the file holds 1 page")                                                                   \
    X(kPagesHeld, "--page {}: the file holds {} pages")                                                               \
    /* A reason given in words of its own, not yet a row of this list. */                                              \
    X(kUnlisted, "{}")

namespace tarnwell {

// The values count up from 0 in the order of the rows, with no gaps, which lets FaultText use a
// code as an index after a cast. A value past the last row, which only a cast can make, gets an
// empty text there, the same as kNone. A row put in the middle renumbers those after it, so a
// number kept outside the program would change its meaning; the names do not. Being a scoped enum,
// a fault does not turn into a number by itself and cannot be passed by mistake as a figure.
enum class ReadFault {
// Keeps the code of a row and drops its text, where the macro of read_faults.cpp does the
// opposite. The comma it leaves after the last row is allowed in an enum. It is undefined again
// right after use, so that its name does not reach the files that include this header; the list
// itself has to stay defined, because read_faults.cpp expands it a second time.
#define TARNWELL_FAULT_CODE(code, text) code,
    // Gives kNone, kUnableToOpen, kNotBitmap and so on, none with a value of its own. kHeadersCut
    // is the sixth row and so has the value 5, and kFaultTexts[5] is its text; with the figures 20
    // and 54 that reads "incomplete: it holds 20 of the 54 bytes of its headers". Giving one row a
    // value by hand would break this match for it and for the rows after it.
    TARNWELL_READ_FAULTS(TARNWELL_FAULT_CODE)
#undef TARNWELL_FAULT_CODE
};

// One figure of a refusal: a number or a text, as it is written into it.
struct FaultArg {
    // Not explicit, so that a caller can write plain numbers in braces, of different types side by
    // side, and each becomes a figure by itself. One template for all the integer types spares a
    // cast at the call: a uint16_t such as Layout::bits and a uint64_t byte count both fit.
    // Numbers come out in decimal without grouping, and a minus sign is kept: -5 in
    // kBmpNegativeWidth reads "invalid: a width of -5". A character type is written as its number,
    // not as a letter. Floating-point values are turned away when compiling, as they are not
    // integral.
    template <std::integral T>
    FaultArg(T number) : text(std::to_string(number)) {}
    // Taken by value and then moved, so a temporary string hands over its characters without a
    // second copy, while a string the caller still holds is copied once and left as it was. This
    // is the way in for words put together at run time. The text goes into the refusal exactly as
    // given, without quotes or escapes.
    FaultArg(std::string words) : text(std::move(words)) {}
    // Needed beside the std::string constructor: in a braced list a literal would otherwise have
    // to become a std::string and then a FaultArg, and C++ makes only one such conversion by
    // itself. The pointer must not be null and its text must end in a zero byte, since a
    // std::string is built from it. The characters are copied, so the figure does not depend on
    // the buffer they came from, such as the message array in the Source of the TIFF reader.
    FaultArg(const char* words) : text(words) {}
    // Owned by the figure, and copied into the result when FaultText reaches its "{}". FaultText
    // searches only the text from the table, not what it has put in, so a "{}" inside a figure,
    // say in a message from libtiff, stays as it is and takes no other figure's place. An empty
    // figure still uses up its "{}" and leaves nothing there: kDamaged with an empty text reads
    // "damaged: ".
    std::string text;
};

// The text of `fault` from the table, its "{}" filled with `figures` in order.
std::string FaultText(ReadFault fault, std::initializer_list<FaultArg> figures = {});

}  // namespace tarnwell
