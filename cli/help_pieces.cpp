/*
 * Holds the wording of the tool's help as constant text and hands it out in pieces, from which the
 * callers put together whole pages. What belongs to one command sits in a table that can be walked
 * in order or searched by command; option headings are chosen by group, and the notes common to
 * all commands are plain strings. Nothing is built at run time and there is no state to share, so
 * the pieces can be asked for in any order and stay valid for the whole run. Line breaks and
 * indentation are part of the strings.
 */
#include "cli/help_pieces.h"

#include "resources/version.h"

namespace tarnwell::cli {

namespace {

// Each row gives the command, its synopsis, a short summary, the description and further notes.
// The row for kNone has to stay last, because TextOf falls back on the last row. The JSON member
// lists of curve and encode follow the order in which CurveJson and OutcomeJson write them, so a
// member added, renamed or dropped there has to be changed here too. Continuation lines carry
// their own leading spaces to line up under the first.
constexpr CommandText kCommandTexts[] = {
    {Command::kInfo, "info FILE... [--json]\n", "what Image Information shows for each picture\n",
     "Prints what the window's Image Information shows for each picture: its\n"
     "file name, size (of a BMP of plain rows of 8 bits or more, the window's\n"
     "figure: its headers and pixels without the colour table; of any other\n"
     "file, its bytes), height, width and bit count (a BMP's own; 8 grey, 24\n"
     "colour for the others), then how the tool codes it (8-bit grey or 24-bit\n"
     "colour) and the bytes of its pixels.\n"
     "It reads the pixels only: no rectangles are sampled.\n"
     "--json members: path, side (null unless square), width, height, bitCount,\n"
     "size, codedBitCount, pixelBytes.\n",
     ""},
    {Command::kCurve, "curve FILE... [--sample-percent P] [--seed N] [--json]\n",
     "the rate curve of each grey picture and the sizes it predicts\n",
     "Prints the rate curve of each grey picture: bits per pixel at the qualities\n"
     "10, 20, ..., 100, measured on a random sample of the whole 16x16 rectangles\n"
     "of its grid (width / 16 by height / 16), and the file size each predicts.\n"
     "Colour pictures have no curve.\n",
     "--json members: path, side (null unless square), width, height, bitCount,\n"
     "sampleCount, points (quality, bitsPerPixel, predictedBytes; null when no\n"
     "whole rectangle was sampled and the curve is undefined).\n"},
    {Command::kEncode,
     "encode FILE... [-q QUALITY [--predict] | -s SIZE |\n"
    "                --max-size SIZE [--min-quality Q]]\n"
    "                [--optimize] [--progressive] [--sample HxV]\n"
    "                [-o OUT.jpg | --out-dir DIR | --suffix TEXT]\n"
    "                [--force | --skip-existing] [--strip [KINDS]] [--dry-run]\n"
    "                [--max-side N | --resize WxH | --scale P%] [--upscale]\n"
    "                [--auto-orient] [--sample-percent P] [--seed N] [--json]\n",
    "each picture as a JPEG file: by quality (-q), by the rate curve's\n"
    "          prediction for a size (-s), or the highest quality that\n"
    "          fits (--max-size)\n",
    "Writes each picture as a JPEG file, grey or colour as it reads. A JPEG input\n"
    "is decoded and coded anew, never copied: JPEG in, JPEG out is always a new\n"
    "coding (for lossless work on a JPEG file use jpegtran or jpegoptim).\n"
    "An output is named with -o, not after the inputs: 'encode in.bmp out.jpg'\n"
    "with no out.jpg there is a usage error that says so.\n",
     "--json members: path, output, side (null unless square), width, height,\n"
     "scaled (true when resized), bitCount, mode (quality, size or max-size),\n"
     "quality, bytes, target (bytes), ratio (bytes / target), predictedBytes\n"
     "(the rate curve's: grey with -s, --max-size or -q --predict, colour with\n"
     "--max-size), codings (--max-size: the whole-picture codings of the call,\n"
     "each a complete JPEG file; sizes counted without coding are not among\n"
     "them), coding (baseline, optimized or progressive), sampling (2x2, 2x1 or\n"
     "1x1; null for grey); null where a member does not apply; --dry-run adds\n"
     "dryRun (true) and gives bytes null. A failed input: path, error. A skipped\n"
     "one (--skip-existing): path, output, skipped (true).\n"},
    {Command::kNone, "help [COMMAND] | --help | --version | -V\n", "", "", ""},
};

}  // namespace

// The span views the static table without copying it, so it may be kept. Rows come in table order,
// which makes that order visible to whoever lists them.
std::span<const CommandText> CommandTexts() { return kCommandTexts; }

// Never fails: a command without a row gets the last one, the general help line. The reference is
// to static storage, so the caller may hold it.
const CommandText& TextOf(Command command) {
    for (const CommandText& text : kCommandTexts) {
        if (text.command == command) return text;
    }
    // With four rows this is index 3. A row appended after the kNone one would silently become the
    // fallback.
    return kCommandTexts[std::size(kCommandTexts) - 1];
}

// Unlike the notes below, this ends without a newline, so the caller has to supply what follows
// it. A const pointer at namespace scope is private to its source file unless a declaration marks
// it extern, which holds for the other strings here as well.
const char* const kProgramSummary =
    "pictures (BMP, PNG, JPEG, PPM/PGM, TIFF, WebP, GIF) to JPEG files, by quality\n"
    "or by size";

// The switch has no default label, so a compiler that warns about unhandled enumerators can point
// to a group added without a title.
const char* GroupTitle(OptionGroup group) {
    switch (group) {
        case OptionGroup::kProgram: return "The program:\n";
        case OptionGroup::kCommon: return "Options of every command:\n";
        case OptionGroup::kSampling: return "Sampling:\n";
        // Sizes come down to whole KBytes: 20K is 20 x 1024 = 20480 bytes, the same as 20480B, and
        // 1M is 1024 KBytes or 1048576 bytes. A size of 20000B is no multiple of 1024 and so falls
        // outside what this text allows.
        case OptionGroup::kMode:
            return "One mode (-q 75 when none is given). A SIZE is in KBytes of 1024 bytes: 20,\n"
                   "20K, 20KB or 20KiB; 1M, 1MB or 1MiB is 1024 KBytes; 20480B is in bytes (a\n"
                   "whole number of KBytes):\n";
        case OptionGroup::kCoding: return "How the file is coded:\n";
        case OptionGroup::kDestination: return "Where the file goes:\n";
        case OptionGroup::kReading: return "Reading pictures:\n";
    }
    // Reached only by a value that is none of the enumerators above; it keeps the function from
    // running off its end without a result.
    return "";
}

// The program name is joined to its neighbours by the compiler, which works only while the macro
// expands to a string literal. The text after it starts with ".com" and no space, so that the two
// read as one file name.
const char* const kCommonNotes =
    "Options take their value as --name=value or --name value (-q75 or -q 75).\n"
    "A FILE of - is standard input: its first bytes are read first (a stream that\n"
    "is no picture is refused there), then the picture and no further: a BMP, PGM\n"
    "or PPM as far as its headers call for, a PNG, JPEG or GIF as its decoder takes\n"
    "it, a TIFF as far as its page's parts lie, a WebP as far as its header says.\n"
    "encode writes a FILE of - given alone to standard output, as -o - does\n"
    "(unless that is a terminal: then -o - or -o FILE is needed).\n"
    TARNWELL_PROGRAM_NAME ".com, the Windows build, expands * and ? in its file names\n"
    "itself (not within quotes) and takes names in any language.\n";

// The exit statuses are a promise that scripts can rely on, so changing them means changing this
// text too. A curve that is undefined for want of sampled rectangles counts as done, because
// CurveJob leaves its report ok.
const char* const kStatusNotes =
    "Each input's line is printed as soon as it and the inputs before it are done,\n"
    "in the order of the inputs; messages go to stderr and begin with \"" TARNWELL_PROGRAM_NAME ": \"\n"
    "and the file. A batch shows its progress on stderr when that is a terminal,\n"
    "and a batch of more than one input ends with a line there that counts what\n"
    "was written, skipped and failed, and the time (not with --quiet or --json).\n"
    "Exit status: 0 every input done (or skipped), 1 any failed, 2 a usage error.\n";

// The columns are aligned by hand, so a longer format name means shifting the lines under it. The
// grey or colour rule near the end matters beyond the coding: the curve command refuses a picture
// without a curve, and encode makes a prediction for a colour picture only with --max-size.
const char* const kReadsNotes =
    "What the tool reads, known from a file's first bytes, never its name:\n"
    "  BMP    any width and height; 1, 4 and 8-bit palettes (plain or RLE),\n"
    "         16 and 32-bit (5-5-5, 5-6-5, colour masks), 24-bit; top-down\n"
    "         rows; Windows and OS/2 headers. An 8-bit BMP whose palette is\n"
    "         all grey is coded grey through its palette, one with a colour\n"
    "         palette in colour, its pixels through the palette (as cjpeg\n"
    "         codes it); --palette-index keeps the window's rule\n"
    "  PNG    every colour type and bit depth, interlaced, transparency\n"
    "  JPEG   baseline and progressive, grey or colour (not CMYK or YCCK)\n"
    "  PGM, PPM  binary (P5, P6), any maxval\n"
    "  TIFF   strips or tiles; none, LZW, Deflate, PackBits, JPEG, CCITT G3/G4;\n"
    "         1 to 16-bit grey, palettes, 8 and 16-bit RGB, alpha; any page\n"
    "         (--page); not CMYK or floating-point samples\n"
    "  WebP   lossy and lossless, alpha, any frame of an animation (--page)\n"
    "  GIF    interlaced or not, transparency, any frame (--page)\n"
    "Sides may be 1 to 65500 pixels. 16-bit samples are rounded to 8 bits.\n"
    "Grey pictures (grey PNG, JPEG or TIFF, PGM, a BMP, GIF or TIFF with a grey\n"
    "palette) are coded as grey, the rest as colour.\n"
    "The window opens square BMPs only.\n";

// The limit of 200k is 200 x 1024 = 204800 bytes and covers the whole file, metadata included.
// With 4800 bytes of metadata, about 200000 are left for the coded picture, so stripping some of
// it can allow a higher quality or a larger side.
const char* const kUploadNote =
    "  " TARNWELL_PROGRAM_NAME " encode photo.jpg --max-size 200k --min-quality 70 -o upload.jpg\n"
    "turns the photo upright and writes the highest quality whose whole file fits\n"
    "in 200 KB; when that is below 70, the photo is shrunk to the largest side at\n"
    "which quality 70 fits. Kept by default: the EXIF (GPS too), the ICC profile,\n"
    "the XMP, comments and the resolution; --strip gps leaves out where it was taken.\n";

// Kept apart from the command rows because it applies to all of them, which saves repeating it in
// each synopsis.
const char* const kListNote = "Every command also takes its files from a list: --files-from LIST [-0].\n";

}  // namespace tarnwell::cli
