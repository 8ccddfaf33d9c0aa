#include "workspace/encode_to_file.h"

#include "files/file_writer.h"
#include "picture/picture.h"
#include "ratecontrol/encode_picture.h"
#include "ratecontrol/jpeg_encoder.h"

namespace tarnwell {

namespace {

// Writes a coded file at `path`: its size, or -1 with `failure` told why.
int32_t WriteCoded(const char* path, const CodedFile& coded, std::string* failure) {
    if (coded.size < 0) return -1;
    // Written straight from the coder's buffer: no copy of the file is made.
    const WriteStatus written = WriteFileAtomically(path, coded.bytes, static_cast<size_t>(coded.size));
    if (!written.ok) {
        if (failure != nullptr) *failure = written.reason;
        return -1;
    }
    return coded.size;
}

}  // namespace

int32_t WriteJpegFile(const char* path, const BITMAPINFOHEADER& header, const uint8_t* pixels, int32_t quality,
                      std::string* failure) {
    return WriteCoded(path, EncodeBitmapInCoder(header, pixels, quality), failure);
}

void Picture::EncodePicture(int& quality, int& size, const char* outputPath, std::string* failure) {
    const EncodedRequest request = EncodeRequest(*this, quality, size);
    quality = request.quality;
    size = WriteCoded(outputPath, request.file, failure);
}

WithinSizeResult EncodePictureWithinSize(Picture& picture, int kbytes, const char* outputPath) {
    WithinSizeResult result;
    const SizeSearchResult found = SearchWithinSize(picture, kbytes);
    if (found.quality == -1) {
        result.status = WithinSizeStatus::kNoneFits;
        return result;
    }
    if (found.quality < 0) return result;
    // The file the search measured is the one written.
    const WriteStatus written = WriteFileAtomically(outputPath, found.file);
    if (!written.ok) {
        result.failure = written.reason;
        return result;
    }
    result.status = WithinSizeStatus::kWritten;
    result.quality = found.quality;
    result.bytes = found.bytes;
    return result;
}

}  // namespace tarnwell
