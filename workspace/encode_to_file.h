// Coding a picture, then writing its file: the window's two encode requests
// (Picture::EncodePicture, by quality or by size, and EncodePictureWithinSize)
// code into memory through ratecontrol/ and write once through the one file
// writer (files/file_writer.h).
#pragma once

#include <cstdint>
#include <string>

#include "picture/bitmap_headers.h"
#include "ratecontrol/encode_plan.h"

namespace tarnwell {

class Picture;

// Codes the bitmap at `quality` and writes the complete JFIF file at `path`.
// Returns the file's size in bytes, or -1 when it could not be coded (then
// nothing is written) or written (then an earlier file stays as it was and
// `failure`, if given, says why).
int32_t WriteJpegFile(const char* path, const BITMAPINFOHEADER& header, const uint8_t* pixels, int32_t quality,
                      std::string* failure = nullptr);

// The window's encode coded into memory, written nowhere: Encode's file and
// Preview's. The exact fit is guided by an 8-bit picture's rate curve (a
// colour picture's search takes the generic shape).
CodedEncode CodeWindowEncode(Picture& picture, const EncodeAsk& ask);

// What "Never larger" at `kbytes` will write, for the prediction line: the
// quality and the size of the file Encode writes, found by the same search
// in memory; with no quality that fits, no quality and the size of quality
// 0's file. kFailed when the picture cannot be coded.
EncodePlan ExactFitPlan(Picture& picture, int kbytes);

// How an encode that must fit a size turned out: kOk, written at `quality`,
// `bytes` long; kNoneFits, even quality 0 is larger than the target, nothing
// written; kFailed, the picture cannot be coded, or the file could not be
// written (then `failure` says why).
struct WithinSizeResult {
    EncodeStatus status = EncodeStatus::kFailed;
    int quality = 0;
    int32_t bytes = -1;
    std::string failure;
};

// Writes the picture at the highest quality from 0 to 100 whose complete file
// is at most `kbytes` KBytes (CodeEncode by max size). When no quality fits, or the
// picture cannot be coded, nothing is written and an existing file at
// `outputPath` stays as it was. Waits for the picture's rate-curve worker.
WithinSizeResult EncodePictureWithinSize(Picture& picture, int kbytes, const char* outputPath);

}  // namespace tarnwell
