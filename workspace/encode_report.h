// What the Encode dialog shows: the edges of its three status-bar parts, the
// parts' texts, how an encode turned out and the verdict of its message area.
// Pure functions, so the window code only moves the texts into controls.
#pragma once

#include <cstdint>
#include <string>

namespace tarnwell {

// Right edges of the status bar's three parts for a client width: 45 %, 40 %
// and 15 % of it, each edge truncated to a whole pixel (470 gives 211, 399, 469).
struct StatusBarEdges {
    int32_t first = 0;
    int32_t second = 0;
    int32_t third = 0;
};
StatusBarEdges EncodeStatusBarEdges(int32_t clientWidth);

// Part 0: "File: %s".
std::string StatusFileText(const std::string& path);
// Part 1 at opening: "Size: %d Bytes" with the bitmap's file size.
std::string StatusImageSizeText(int32_t bytes);
// Part 1 after an encode: "Size: %d Bytes (%.2f KBytes)".
std::string StatusEncodedSizeText(int32_t bytes);
// Part 2 at opening.
inline constexpr char kStatusQualityUnknown[] = "Quality: N/A";
// Part 2 after an encode: "Quality: %d".
std::string StatusQualityText(int quality);

// The value the dialog passes as the size when it encodes by quality. The
// coder never reads it and never returns it, so a size still holding it
// afterwards means no encode was attempted.
inline constexpr int32_t kSizeNotRequested = INT32_MIN;

enum class EncodeOutcome {
    kCancelled,  // the save dialog was cancelled: nothing written, nothing to show
    kFailed,     // a file was chosen but nothing could be coded or written
    kEncoded,    // a file was written; size holds its bytes, quality the factor used
    kNoneFits,   // never larger than the size: no quality fits, nothing written
};

// Compares the quality and size handed to the encode request with what came
// back. Cancelling the save dialog leaves both as they were; a failed encode
// returns a size of -1.
EncodeOutcome ClassifyEncode(int32_t qualityIn, int32_t sizeIn, int32_t qualityOut, int32_t sizeOut);

// The message area after a successful encode: the quality-0 warning, "Picture
// Encoded." (below 87, or by quality), or the warning about by-size
// encoding at 87 or more.
std::string EncodeVerdict(int quality, bool byQuality);

// The message area after an encode that had to fit its size and did: as by
// quality (the quality-0 warning, else "Picture Encoded."). The warning about
// quality 87 and above belongs to the spline and is not given.
std::string WithinSizeVerdict(int quality);

// The message area when not even quality 0 fits the target.
std::string NoQualityFitsText(int32_t kbytes);

// The message area after a failed encode, with the reason where it is known:
// only 8- and 24-bit pictures can be coded; otherwise the file could not be
// written.
std::string EncodeFailureText(int bitCount);

// The message area for a picture whose pixels could not be read.
inline constexpr char kPictureNotLoadedText[] = "The picture could not be loaded, so it cannot be encoded.";

// A number typed into a dialog edit, read as a signed decimal integer the way
// the dialog manager does: leading and trailing spaces allowed, anything else
// (or nothing, or a value outside 32 bits) reads as 0.
int32_t ReadDialogInteger(const std::string& text);

}  // namespace tarnwell
