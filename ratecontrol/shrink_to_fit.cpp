#include "ratecontrol/shrink_to_fit.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <new>

#include "picture/resample.h"
#include "ratecontrol/block_transform.h"
#include "ratecontrol/jpeg_encoder.h"
#include "ratecontrol/measure_threads.h"
#include "ratecontrol/size_search.h"

namespace tarnwell {

namespace {

constexpr int32_t kStep = 16;
// Tries placed by the measured bytes before the search halves its bracket.
constexpr int kModelTries = 4;
// Candidates tried at once: the one placed, the next one up, which tells it
// is the largest, and the one above that, for a placement a little low.
constexpr int kRun = 3;
// The most the first run holds when each candidate is made from a decode at
// its scale: the prediction from decodes lands a few candidates low (a
// resampled picture has fewer bytes than a decode at its side), and a run
// costs one resampling in time however many it holds.
constexpr int kWideRun = 6;

// The exact size of a picture's file at one quality: counted where the
// coding can be (and, for colour, where threads make a count cheaper than
// the coder), else coded.
class ExactSize {
public:
    ExactSize(int quality, const JpegCoding& coding, uint16_t bitCount)
        : quality_(quality), coding_(coding), overhead_(FileOverheadBytes(bitCount)) {
        countable_ = overhead_ >= 0 && CountableCoding(coding, bitCount) && (bitCount == 8 || MeasureThreads() > 1);
    }
    // Negative when the picture can be neither counted nor coded.
    int64_t Of(const BITMAPINFOHEADER& header, const uint8_t* pixels) {
        int64_t bytes = 0;
        if (countable_ && CountFileBytes(header, pixels, coding_, &quality_, 1, overhead_, &bytes)) return bytes;
        return EncodeBitmapToBuffer(header, pixels, quality_, &file_, coding_);
    }

private:
    int quality_;
    JpegCoding coding_;
    int32_t overhead_;
    bool countable_ = false;
    std::vector<uint8_t> file_;
};

// One candidate size of the picture: its header and its pixels, resampled
// (or those it is made from, when the candidate has their sides).
struct Candidate {
    BITMAPINFOHEADER header{};
    std::vector<uint8_t> resized;
    const uint8_t* pixels = nullptr;
};

// The pixels a candidate is resampled from.
struct Origin {
    BITMAPINFOHEADER header{};
    const uint8_t* pixels = nullptr;
};

// A picture with half its sides (rounded down), each pixel the mean of the
// 2 x 2 it covers: a probe of how bytes go with the side, not a candidate.
bool Halved(const BITMAPINFOHEADER& header, const uint8_t* pixels, Candidate* out) {
    const int c = header.biBitCount / 8;
    const int32_t w = header.biWidth / 2, h = header.biHeight / 2;
    out->header = header;
    out->header.biWidth = w;
    out->header.biHeight = h;
    out->header.biSizeImage = 0;
    try {
        out->resized.resize(static_cast<size_t>(w) * static_cast<size_t>(h) * static_cast<size_t>(c));
    } catch (const std::bad_alloc&) {
        return false;
    }
    const size_t inRow = static_cast<size_t>(header.biWidth) * static_cast<size_t>(c);
    for (int32_t y = 0; y < h; ++y) {
        const uint8_t* a = pixels + static_cast<size_t>(2 * y) * inRow;
        const uint8_t* b = a + inRow;
        uint8_t* o = out->resized.data() + static_cast<size_t>(y) * static_cast<size_t>(w) * static_cast<size_t>(c);
        for (int32_t x = 0; x < w; ++x) {
            for (int k = 0; k < c; ++k) {
                const size_t i = static_cast<size_t>(2 * x * c + k), j = i + static_cast<size_t>(c);
                o[x * c + k] = static_cast<uint8_t>((a[i] + a[j] + b[i] + b[j] + 2) / 4);
            }
        }
    }
    out->pixels = out->resized.data();
    return true;
}

// The search over the candidates of one picture: what each tried side
// measured, and the pixels of the largest that fitted.
class ShrinkSearch {
public:
    ShrinkSearch(const BITMAPINFOHEADER& header, const uint8_t* pixels, int32_t ownWidth, int32_t ownHeight,
                 int64_t maxBytes, int minQuality, const JpegCoding& coding, ShrinkSource* source)
        : picture_(header), pixels_(pixels), ownWidth_(ownWidth), ownHeight_(ownHeight), maxBytes_(maxBytes),
          minQuality_(minQuality), size_(minQuality, coding, header.biBitCount), source_(source) {
        most_ = (std::max(ownWidth, ownHeight) - 1) / kStep;
        made_ = source != nullptr ? most_ : std::min(most_, std::max(header.biWidth, header.biHeight) / kStep);
        sizes_.assign(static_cast<size_t>(most_) + 2, -1);
    }

    int most() const { return most_; }
    int made() const { return made_; }
    int codings = 0;
    std::string failure;
    Candidate best;  // the largest candidate found to fit

    // The sides of candidate `k` (a longest side of k x 16).
    void SidesOf(int k, BITMAPINFOHEADER* header) const {
        *header = picture_;
        ShrunkSides(ownWidth_, ownHeight_, k * kStep, &header->biWidth, &header->biHeight);
        header->biSizeImage = 0;
    }
    // What candidate `k` is made from: the source's pixels for its side, or
    // the pixels given; false, with `failure`, when the source has none.
    bool OriginOf(int k, Origin* origin) {
        if (source_ == nullptr) {
            *origin = Origin{picture_, pixels_};
            return true;
        }
        origin->pixels = source_->PixelsFor(k * kStep, &origin->header, &failure);
        return origin->pixels != nullptr;
    }
    // Candidate `k`'s pixels made from `origin`; false when memory runs out.
    bool Make(int k, const Origin& origin, Candidate* c) const {
        SidesOf(k, &c->header);
        if (c->header.biWidth == origin.header.biWidth && c->header.biHeight == origin.header.biHeight) {
            c->pixels = origin.pixels;
            return true;
        }
        if (!ResamplePixels(origin.pixels, origin.header.biWidth, origin.header.biHeight, origin.header.biBitCount / 8,
                            c->header.biWidth, c->header.biHeight, &c->resized)) {
            return false;
        }
        c->pixels = c->resized.data();
        return true;
    }
    // Candidate `k` made here; false, with `failure`, when it cannot be.
    bool Make(int k, Candidate* c) {
        Origin origin;
        if (!OriginOf(k, &origin)) return false;
        if (Make(k, origin, c)) return true;
        failure = "not enough memory to resize it";
        return false;
    }
    // The exact size of probe `c`'s file; negative, with `failure`, when it cannot be had.
    int64_t SizeOf(const Candidate& c) {
        ++codings;
        const int64_t bytes = size_.Of(c.header, c.pixels);
        if (bytes < 0) failure = "the coder failed at quality " + std::to_string(minQuality_);
        return bytes;
    }
    // Candidate `k` made (or its resampling run on a helper thread
    // meanwhile, `ready`) and measured: its size, negative on failure.
    int64_t Measure(int k, Candidate* c, bool ready = false) {
        if (!ready && !Make(k, c)) return -1;
        if (c->pixels == nullptr) {
            failure = "not enough memory to resize it";
            return -1;
        }
        const int64_t bytes = SizeOf(*c);
        sizes_[static_cast<size_t>(k)] = bytes;
        if (bytes >= 0 && bytes <= maxBytes_ && k > bestK_) {
            bestK_ = k;
            best = std::move(*c);
            if (!best.resized.empty()) best.pixels = best.resized.data();
        }
        return bytes;
    }
    // Candidates `k` to `k + count - 1` (at most kWideRun) that can be made and are not yet
    // measured, all but the first resampled on helper threads while the
    // first is resampled and measured (what each is made from had here
    // first); then each measured. False on a failure.
    bool MeasureRun(int k, int count = kRun) {
        std::vector<int> run;
        for (int i = k; i < k + std::min(count, kWideRun) && i <= made_; ++i) {
            if (SizeAt(i) < 0) run.push_back(i);
        }
        if (run.empty()) return true;
        Candidate c[kWideRun];
        Origin origins[kWideRun];
        bool madeOk[kWideRun] = {};
        for (size_t i = 0; i < run.size(); ++i) {
            if (!OriginOf(run[i], &origins[i])) return false;
        }
        std::vector<std::unique_ptr<BackgroundTask>> tasks;
        for (size_t i = 1; i < run.size(); ++i) {
            const int side = run[i];
            tasks.push_back(std::make_unique<BackgroundTask>(
                [this, &c, &madeOk, &origins, side, i] { madeOk[i] = Make(side, origins[i], &c[i]); }));
        }
        if (!Make(run[0], origins[0], &c[0])) c[0].pixels = nullptr;
        const bool firstOk = Measure(run[0], &c[0], true) >= 0;
        tasks.clear();  // each waited for
        if (!firstOk) return false;
        for (size_t i = 1; i < run.size(); ++i) {
            // Past a side that fits and the next one up that does not, the run tells no more.
            if (SizeAt(run[i - 1]) > maxBytes_ && i >= 2 && SizeAt(run[i - 2]) <= maxBytes_) break;
            if (!madeOk[i]) c[i].pixels = nullptr;
            if (Measure(run[i], &c[i], true) < 0) return false;
        }
        return true;
    }
    int64_t SizeAt(int k) const { return sizes_[static_cast<size_t>(k)]; }
    bool HasSource() const { return source_ != nullptr; }
    // How many candidates the first run from `k` holds: kRun, or with a
    // source up to kWideRun, the third and later only where the source
    // holds their pixels already (a new decode is worth a try of its own).
    int FirstRunFrom(int k) const {
        if (source_ == nullptr) return kRun;
        int count = 2;
        while (count < kWideRun && k + count <= made_ && source_->Holds((k + count) * kStep)) ++count;
        return count;
    }
    // The source's picture at its own sides fits (false also when it cannot be had).
    bool OwnFits() {
        Origin own;
        if (!OriginOf(most_ + 1, &own)) return false;
        if (std::max(own.header.biWidth, own.header.biHeight) != std::max(ownWidth_, ownHeight_)) return false;
        const int64_t bytes = SizeOf(Candidate{own.header, {}, own.pixels});
        return bytes >= 0 && bytes <= maxBytes_;
    }
    int bestK() const { return bestK_; }

private:
    const BITMAPINFOHEADER& picture_;
    const uint8_t* pixels_;
    int32_t ownWidth_, ownHeight_;
    int64_t maxBytes_;
    int minQuality_;
    ExactSize size_;
    ShrinkSource* source_;
    int most_ = 0, made_ = 0, bestK_ = 0;
    std::vector<int64_t> sizes_;
};

// The side at which the bytes reach `maxBytes`, from a side `s` of `bytes`
// and the power `power` that bytes follow the side by.
double SideFor(double s, double bytes, int64_t maxBytes, double power) {
    return s * std::pow(static_cast<double>(maxBytes) / bytes, 1.0 / power);
}

// The power by which bytes follow the side between side `s1` of `b1` bytes
// and side `s2` of `b2` (within 1 to 3); `otherwise` when they tell none.
double PowerBetween(double s1, double b1, double s2, double b2, double otherwise) {
    if (b1 <= 0 || b2 <= 0 || s1 <= 0 || s2 <= 0 || s1 == s2 || b1 == b2) return otherwise;
    return std::clamp(std::log(b2 / b1) / std::log(s2 / s1), 1.0, 3.0);
}

// The next side to try between `lo` (fits) and `hi` (does not), from the
// last try's `k` and its `bytes`, bytes taken to follow the side by `power`.
int NextTry(int lo, int hi, int k, int64_t bytes, int64_t maxBytes, double power, int tries) {
    if (tries >= kModelTries || bytes <= 0) return lo + (hi - lo) / 2;
    const double side = SideFor(k, static_cast<double>(bytes), maxBytes, power);
    return std::clamp(static_cast<int>(std::floor(side)), lo + 1, hi - 1);
}

// The first candidate to try and the power by which bytes follow the side,
// from the pixels given and their halved copy (their exact sizes at the
// quality), or from `fullBytes` as if bytes went with pixels when the
// picture is too small to halve. `self` gets the pixels' own size.
int FirstTry(ShrinkSearch& search, const BITMAPINFOHEADER& header, const uint8_t* pixels, int64_t maxBytes,
             double fullBytes, double* power, int64_t* self) {
    const int32_t longest = std::max(header.biWidth, header.biHeight);
    *power = 2.0;
    *self = -1;
    Candidate half;
    if (std::min(header.biWidth, header.biHeight) < 2 * kStep || !Halved(header, pixels, &half)) {
        if (fullBytes <= 0) return std::max(1, search.made() / 2);
        return std::clamp(static_cast<int>(SideFor(longest, fullBytes, maxBytes, 2.0) / kStep), 1, search.made());
    }
    Candidate own;
    own.header = header;
    own.pixels = pixels;
    *self = search.SizeOf(own);
    const int64_t halfBytes = search.SizeOf(half);
    if (*self <= 0 || halfBytes <= 0) return -1;
    *power = PowerBetween(std::max(half.header.biWidth, half.header.biHeight), static_cast<double>(halfBytes),
                          longest, static_cast<double>(*self), 2.0);
    const double side = SideFor(longest, static_cast<double>(*self), maxBytes, *power);
    return std::clamp(static_cast<int>(side / kStep), 1, search.made());
}

// With a source, the first candidate placed again, before any is resampled,
// from the decode its side asks for measured as it is (a count, cheap beside
// a resampling): bytes taken to follow the side between the two measured
// sides nearest the limit from either side, `seed` (the pixels given, of
// longest side `seedSide`) among them; until the decode asked for is one
// already measured, at most three. -1 on a failure.
int RefinedFirst(ShrinkSearch& search, int first, int32_t seedSide, int64_t seed, int64_t maxBytes, double* power) {
    if (!search.HasSource() || seed <= 0 || first < 0) return first;
    struct Point {
        double side, bytes;
    };
    std::vector<Point> points{{static_cast<double>(seedSide), static_cast<double>(seed)}};
    for (int round = 0; round < 3; ++round) {
        Origin origin;
        if (!search.OriginOf(first, &origin)) return -1;
        const double side = std::max(origin.header.biWidth, origin.header.biHeight);
        if (std::any_of(points.begin(), points.end(), [side](const Point& p) { return p.side == side; })) break;
        const int64_t bytes = search.SizeOf(Candidate{origin.header, {}, origin.pixels});
        if (bytes <= 0) return -1;
        points.push_back({side, static_cast<double>(bytes)});
        // The nearest below the limit and the nearest above it, or the two nearest on one side.
        std::sort(points.begin(), points.end(), [](const Point& a, const Point& b) { return a.bytes < b.bytes; });
        const auto above = std::find_if(points.begin(), points.end(), [maxBytes](const Point& p) {
            return p.bytes > static_cast<double>(maxBytes);
        });
        const size_t at = std::clamp<size_t>(static_cast<size_t>(above - points.begin()), 1, points.size() - 1);
        const Point& a = points[at - 1];
        const Point& b = points[at];
        *power = PowerBetween(a.side, a.bytes, b.side, b.bytes, *power);
        first = std::clamp(static_cast<int>(SideFor(a.side, a.bytes, maxBytes, *power) / kStep), 1, search.made());
    }
    return first;
}

}  // namespace

void ShrunkSides(int32_t width, int32_t height, int32_t side, int32_t* outWidth, int32_t* outHeight) {
    SizeRequest request;
    request.maxSide = side;
    const Sides sides = TargetSides(request, width, height);
    *outWidth = sides.width;
    *outHeight = sides.height;
}

namespace {

// The largest candidate above `floor` (taken to fit: 0, or the largest a
// reduced copy made that fits) that fits, each try a run of candidates from
// the one placed, the first at `first`; `floor` when none above it fits,
// -1 on a failure.
int SearchFrom(ShrinkSearch& search, int first, int floor, int64_t maxBytes, double power) {
    // Invariant: side lo * 16 fits (0: none known to), side hi * 16 does not.
    int lo = floor, hi = search.made() + 1;
    const auto tryRun = [&](int k, int count) {
        if (!search.MeasureRun(k, count)) return false;
        for (int i = k; i < k + count && i <= search.made(); ++i) {
            if (i > lo && i < hi && search.SizeAt(i) >= 0) (search.SizeAt(i) <= maxBytes ? lo : hi) = i;
        }
        return true;
    };
    if (!tryRun(first, search.FirstRunFrom(first))) return -1;
    int tries = 0;
    while (hi - lo > 1) {
        const int from = lo > floor ? lo : hi;
        // Between two measured sides, the power they measure.
        const double local = lo > floor && hi <= search.made()
                                 ? PowerBetween(lo, static_cast<double>(search.SizeAt(lo)), hi,
                                                static_cast<double>(search.SizeAt(hi)), power)
                                 : power;
        // The run starts below the side placed, which then has its next one down and up measured.
        const int next = NextTry(lo, hi, from, search.SizeAt(from), maxBytes, local, ++tries);
        if (!tryRun(std::max(lo + 1, next - 1), kRun)) return -1;
    }
    return lo;
}

// Candidate `lo` coded at the highest quality that fits, into `fit`.
void CodeCandidate(ShrinkSearch& search, int lo, int64_t maxBytes, const JpegCoding& coding, ShrunkFit* fit) {
    // A candidate above the bracket may have fitted too; the answer is the bracket's.
    Candidate remade;
    if (search.bestK() != lo && !search.Make(lo, &remade)) {
        fit->status = EncodeStatus::kFailed;
        fit->failure = search.failure;
        return;
    }
    const Candidate& best = search.bestK() == lo ? search.best : remade;
    SizeSearchResult found = HighestQualityWithinSize(best.header, best.pixels, maxBytes, {}, coding);
    fit->codings += found.codings;
    fit->status = found.status;
    fit->failure = found.failure;
    if (found.status != EncodeStatus::kOk) return;
    fit->width = best.header.biWidth;
    fit->height = best.header.biHeight;
    fit->quality = found.quality;
    fit->file = std::move(found.file);
}

}  // namespace

ShrunkFit ShrinkToFit(const BITMAPINFOHEADER& header, const uint8_t* pixels, int64_t maxBytes, int minQuality,
                      const JpegCoding& coding, double fullBytes, const ShrinkBounds& bounds) {
    ShrunkFit fit;
    if (header.biWidth <= 0 || header.biHeight <= 0 || (header.biBitCount != 8 && header.biBitCount != 24)) {
        fit.status = EncodeStatus::kFailed;
        fit.failure = "the picture cannot be resized";
        return fit;
    }
    const bool given = bounds.ownWidth > 0 && bounds.ownHeight > 0;
    ShrinkSearch search(header, pixels, given ? bounds.ownWidth : header.biWidth,
                        given ? bounds.ownHeight : header.biHeight, maxBytes, minQuality, coding, bounds.source);
    const int floor = std::max(0, bounds.above / kStep);
    const bool reduced =
        given && std::max(header.biWidth, header.biHeight) < std::max(bounds.ownWidth, bounds.ownHeight);
    if (search.made() <= floor) {
        // No candidate to try: a reduced copy asks for the picture, which
        // itself may fit (a picture of 16 pixels or less has no candidate).
        Candidate own{header, {}, pixels};
        const int64_t self = reduced ? -1 : search.SizeOf(own);
        fit.codings = search.codings;
        fit.needsLarger = reduced || (self >= 0 && self <= maxBytes);
        return fit;
    }
    double power = 2.0;
    int64_t self = -1;
    int first = FirstTry(search, header, pixels, maxBytes, fullBytes, &power, &self);
    // The picture's own pixels fit: its own size is no candidate, and its
    // highest quality that fits is at least the lowest one asked for.
    if (first >= 0 && !reduced && self >= 0 && self <= maxBytes) {
        fit.codings = search.codings;
        fit.needsLarger = true;
        return fit;
    }
    if (reduced) first = RefinedFirst(search, first, std::max(header.biWidth, header.biHeight), self, maxBytes, &power);
    const int lo = first < 0 ? -1 : SearchFrom(search, std::max(first, floor + 1), floor, maxBytes, power);
    fit.codings = search.codings;
    if (lo < 0) {
        fit.status = EncodeStatus::kFailed;
        fit.failure = search.failure;
        return fit;
    }
    if (lo == floor) return fit;
    CodeCandidate(search, lo, maxBytes, coding, &fit);
    // The largest candidate a reduced copy makes fits: a larger one may too,
    // and the picture at its own size may fit, which a source tells.
    fit.needsLarger = reduced && lo == search.made() && (!search.HasSource() || search.OwnFits());
    return fit;
}

}  // namespace tarnwell
