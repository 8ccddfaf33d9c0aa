/*
 * Gives a size search the file size at a quality and, at the end, the file itself. Size answers
 * from a table of counts that is filled a few neighbouring qualities per pass; once a pass fails,
 * it codes each probe instead and keeps the best file that fits. Estimate and Speculate may run
 * before the counts, to start coding a likely answer on a helper thread. ExactFit then settles
 * counts that are only lower bounds, and FileAt hands over a file already coded or codes it.
 */
#include "ratecontrol/size_search_probes.h"

#include <algorithm>
#include <climits>

#include "ratecontrol/block_transform.h"
#include "ratecontrol/jpeg_encoder.h"
#include "ratecontrol/size_search.h"

namespace tarnwell {

namespace {

constexpr int kQualities = 101;

}  // namespace

PictureProbes::PictureProbes(const BITMAPINFOHEADER& header, const uint8_t* pixels, int64_t maxBytes,
                             const JpegCoding& coding)
    : header_(header), pixels_(pixels), maxBytes_(maxBytes), coding_(coding),
      overhead_(FileOverheadBytes(header.biBitCount)) {
    // -1 marks a quality not yet counted.
    counted_.fill(-1);
    countable_ = overhead_ >= 0 && CodingTables(0) != nullptr && CountableCoding(coding, header.biBitCount);
    if (countable_ && coding.optimize) made_.resize(kQualities);
}

PictureProbes::~PictureProbes() = default;

int32_t PictureProbes::Size(int q) {
    // Count may clear countable_, so it is tested again below and the same call goes on to code
    // the probe.
    if (countable_ && counted_[static_cast<size_t>(q)] < 0) Count(q);
    if (countable_) {
        const int64_t size = counted_[static_cast<size_t>(q)];
        if (size <= INT32_MAX) return static_cast<int32_t>(size);
        failure = "its size could not be counted";
        return -1;
    }
    const int32_t size = Coded(q, &buffer_);
    if (size < 0) failure = "the coder failed";
    // The swap leaves the previous best file's storage in buffer_ for the next probe to reuse.
    if (size >= 0 && size <= maxBytes_ && q > best_) {
        best_ = q;
        bestFile_.swap(buffer_);
    }
    return size;
}

int PictureProbes::ExactFit(int quality) {
    if (!countable_ || CountsAreExact(coding_)) return quality;
    for (int q = quality; q >= 0; --q) {
        int64_t bound = counted_[static_cast<size_t>(q)];
        // Without a pass the quality is returned undecided; FileAt still steps down if its coded
        // file is too large.
        if (bound < 0 && !CountPass(&q, 1, &bound, nullptr, false)) return q;
        if (bound > maxBytes_) continue;
        // With a limit of 100000, a bound of 99000 leaves 1000, more than 99000 / 128 = 773, and
        // passes; 99500 leaves 500, less than 777, and is counted exactly.
        if (maxBytes_ - bound > bound / 128) return q;
        int64_t exact = 0;
        if (!CountPass(&q, 1, &exact, nullptr, true) || exact <= maxBytes_) return q;
    }
    return -1;
}

std::vector<uint8_t> PictureProbes::FileAt(int* quality) {
    std::vector<uint8_t> file;
    int32_t bytes = Code(*quality, &file);
    if (countable_ && !CountsAreExact(coding_)) {
        while (bytes > maxBytes_ && *quality > 0) {
            --*quality;
            bytes = Coded(*quality, &file);
        }
        // Even quality 0 is too large: -1 with `failure` left unset tells this from a coder that
        // failed.
        if (bytes >= 0 && bytes > maxBytes_) {
            *quality = -1;
            file.clear();
            return file;
        }
    }
    // An exact count is the file's size, so a file larger than the limit is not reached.
    if (bytes < 0 || bytes > maxBytes_) {
        failure = "the coder failed";
        file.clear();
    }
    return file;
}

bool PictureProbes::MaySpeculate() const {
    return countable_ && EstimatesFirst(header_, coding_);
}

bool PictureProbes::Estimate(const int* qualities, int count, size_t share, double* bytes) const {
    const QualityTables* tables[kMostQualities] = {};
    if (count < 1 || count > kMostQualities) return false;
    for (int i = 0; i < count; ++i) {
        tables[i] = CodingTables(qualities[i]);
        if (tables[i] == nullptr) return false;
    }
    if (!EstimatedEntropyBytes(header_, pixels_, tables, count, share, bytes)) return false;
    // The estimate covers the entropy-coded data only, while the limit applies to the whole file.
    for (int i = 0; i < count; ++i) bytes[i] += overhead_;
    return true;
}

// Does nothing when the quality is already being coded or no slot is left; a slot once used is not
// given back.
void PictureProbes::Speculate(int quality, double expectedBytes) {
    Ahead* free = nullptr;
    for (Ahead& ahead : ahead_) {
        if (ahead.quality == quality) return;
        if (free == nullptr && !ahead.task) free = &ahead;
    }
    if (free == nullptr) return;
    ++codings;
    ++codedAhead;
    free->quality = quality;
    try {
        free->file.reserve(static_cast<size_t>(expectedBytes * 1.05) + 4096);
    } catch (const std::bad_alloc&) {
        // the coder grows the buffer as it needs
    }
    // The helper writes `bytes` and `file` in the slot, so they may be read only after Wait, as
    // Code does.
    free->task = std::make_unique<BackgroundTask>(
        [this, free, quality] { free->bytes = EncodeBitmapToBuffer(header_, pixels_, quality, &free->file, coding_); });
}

// The coder's file at `quality` into `file`, its buffer first made as large
// as the count says the file is (a little more for a bound).
int32_t PictureProbes::Coded(int quality, std::vector<uint8_t>* file) {
    const int64_t counted = countable_ ? counted_[static_cast<size_t>(quality)] : -1;
    if (counted > 0 && counted <= INT32_MAX) {
        file->clear();
        // A bound of 64000 reserves 64000 + 1000 + 64 = 65064 bytes.
        file->reserve(static_cast<size_t>(CountsAreExact(coding_) ? counted : counted + counted / 64 + 64));
    }
    ++codings;
    // An entry without symbols holds no tables from a count.
    if (!made_.empty() && made_[static_cast<size_t>(quality)].dc[0].symbolCount > 0) {
        return EncodeBitmapWithTables(header_, pixels_, quality, made_[static_cast<size_t>(quality)], file);
    }
    return EncodeBitmapToBuffer(header_, pixels_, quality, file, coding_);
}

// Kept and speculated files are handed over by swap, so each can be taken only once.
int32_t PictureProbes::Code(int quality, std::vector<uint8_t>* file) {
    if (quality == best_) {
        file->swap(bestFile_);
        return static_cast<int32_t>(file->size());
    }
    for (Ahead& ahead : ahead_) {
        if (!ahead.task || ahead.quality != quality) continue;
        ahead.task->Wait();
        file->swap(ahead.file);
        return ahead.bytes;
    }
    return Coded(quality, file);
}

bool PictureProbes::CountPass(const int* qualities, int n, int64_t* bytes, MadeHuffmanTables* tables, bool exact) {
    ++countPasses;
    if (exact) return CountFileBytes(header_, pixels_, coding_, qualities, n, overhead_, bytes);
    return CountFileBytesAtLeast(header_, pixels_, coding_, qualities, n, overhead_, bytes, tables);
}

// Counts `q` and its uncounted neighbours in one pass: the one below, and
// the two above (the search's next question when `q` fits, and the look past
// a near miss).
void PictureProbes::Count(int q) {
    int qualities[kMostQualities] = {};
    int n = 0;
    // The range spans at most kMostQualities values, which keeps the arrays in bounds; at q = 100
    // it shrinks to 99 and 100.
    for (int k = std::max(0, q - 1); k <= std::min(kQualities - 1, q + kMostQualities - 2); ++k) {
        if (counted_[static_cast<size_t>(k)] < 0) qualities[n++] = k;
    }
    int64_t bytes[kMostQualities];
    MadeHuffmanTables tables[kMostQualities];
    if (!CountPass(qualities, n, bytes, tables, false)) {
        countable_ = false;  // no memory for a pass: code instead
        return;
    }
    for (int i = 0; i < n; ++i) {
        counted_[static_cast<size_t>(qualities[i])] = bytes[i];
        if (!made_.empty()) made_[static_cast<size_t>(qualities[i])] = tables[i];
    }
}

}  // namespace tarnwell
