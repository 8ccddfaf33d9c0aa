/*
 * Codes a picture into JPEG bytes in memory, then hands those bytes to one atomic write. The
 * window's requests fill an EncodeAsk and go through CodeWindowEncode; the result either reaches a
 * file through WriteCoded or, for a plan, is just measured. Coding ends before the output path is
 * touched, so a coding failure or a target that no quality fits leaves an existing file alone.
 */
#include "workspace/encode_to_file.h"

#include "files/file_writer.h"
#include "picture/picture.h"
#include "ratecontrol/encode_plan.h"
#include "ratecontrol/jpeg_encoder.h"

namespace tarnwell {

namespace {

// Writes a coded file at `path`: its size, or -1 with `failure` told why.
// Written straight from where it was coded: no copy of the file is made.
int32_t WriteCoded(const char* path, const uint8_t* bytes, size_t size, std::string* failure) {
    const WriteStatus written = WriteFileAtomically(path, bytes, size);
    if (!written.ok) {
        if (failure != nullptr) *failure = written.reason;
        return -1;
    }
    return static_cast<int32_t>(size);
}

int32_t WriteCoded(const char* path, const CodedEncode& coded, std::string* failure) {
    // Returns before the writer runs, so `failure` keeps what it held; a reason is stored just
    // when the write itself fails.
    if (coded.status != EncodeStatus::kOk) return -1;
    return WriteCoded(path, coded.Data(), coded.Size(), failure);
}

}  // namespace

int32_t WriteJpegFile(const char* path, const BITMAPINFOHEADER& header, const uint8_t* pixels, int32_t quality,
                      std::string* failure) {
    const CodedFile file = EncodeBitmapInCoder(header, pixels, quality);
    if (file.size < 0 || file.bytes == nullptr) return -1;
    return WriteCoded(path, file.bytes, static_cast<size_t>(file.size), failure);
}

CodedEncode CodeWindowEncode(Picture& picture, const EncodeAsk& ask) {
    // The curve is asked for in a max-size search alone; the other requests pass empty predictions
    // and so need no curve.
    return CodeEncode(picture, ask, ask.by == EncodeBy::kMaxSize ? CurvePredictedFileBytes(picture) : PredictedSizes());
}

EncodePlan ExactFitPlan(Picture& picture, int kbytes) {
    EncodeAsk ask;
    ask.by = EncodeBy::kMaxSize;
    ask.kbytes = kbytes;
    const CodedEncode coded = CodeWindowEncode(picture, ask);
    EncodePlan plan;
    plan.status = coded.status;
    if (coded.status == EncodeStatus::kOk) {
        plan.quality = coded.quality;
        plan.predictedBytes = static_cast<double>(coded.Size());
    } else if (coded.status == EncodeStatus::kNoneFits) {
        // The plan keeps kNoneFits and its default quality; one more encode, at quality 0,
        // supplies the size to show.
        ask.by = EncodeBy::kQuality;
        ask.quality = 0;
        const CodedEncode lowest = CodeEncode(picture, ask, PredictedSizes());
        if (lowest.status == EncodeStatus::kOk) plan.predictedBytes = static_cast<double>(lowest.Size());
    }
    return plan;
}

void Picture::EncodePicture(int& quality, int& size, const char* outputPath, std::string* failure) {
    EncodeAsk ask;
    // A quality from 0 to 100 wins over the size: 0 encodes by quality, while -1 or 101 makes
    // `size` the target. `size` goes in as KBytes and comes back as bytes, or -1.
    ask.by = quality >= 0 && quality <= 100 ? EncodeBy::kQuality : EncodeBy::kSize;
    ask.quality = quality;
    ask.kbytes = size;
    const CodedEncode coded = CodeWindowEncode(*this, ask);
    quality = coded.quality;
    size = WriteCoded(outputPath, coded, failure);
}

WithinSizeResult EncodePictureWithinSize(Picture& picture, int kbytes, const char* outputPath) {
    WithinSizeResult result;
    EncodeAsk ask;
    ask.by = EncodeBy::kMaxSize;
    ask.kbytes = kbytes;
    const CodedEncode coded = CodeWindowEncode(picture, ask);
    result.status = coded.status;
    if (coded.status != EncodeStatus::kOk) return result;
    // The file the search measured is the one written.
    result.bytes = WriteCoded(outputPath, coded, &result.failure);
    if (result.bytes < 0) {
        // Coding succeeded, so the status still reads kOk here and has to be turned; `quality`
        // stays 0.
        result.status = EncodeStatus::kFailed;
        return result;
    }
    result.quality = coded.quality;
    return result;
}

}  // namespace tarnwell
