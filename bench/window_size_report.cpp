// The window's encode by size, with "Never larger than this size" off (the
// spline through the rate curve; 8-bit pictures only) and on (the highest
// quality whose whole file fits), for every corpus picture at targets of 10,
// 25 and 50 KBytes. Both go through the picture list's encode requests, as
// the Encode dialog's do; the save dialog is answered with a temporary file.
// Prints the quality, the bytes written and the error relative to the target,
// and the oracle quality found by coding every quality. Targets above the
// picture's quality-100 size are skipped. The sampling seed is fixed. Build
// a release tree for meaningful times.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/bench_pictures.h"
#include "ratecontrol/jpeg_encoder.h"
#include "ratecontrol/random.h"
#include "tests/support/full_search.h"
#include "workspace/picture_list.h"

namespace {

using namespace tarnwell;

const char* const kPictures[] = {"camera_512_g8.bmp", "camera_360_g8.bmp",     "moon_512_g8.bmp",
                                 "astronaut_512_g8.bmp", "coffee_400_g8.bmp",  "coins_288_g8.bmp",
                                 "coins_296_g8.bmp",  "text_160_g8.bmp",       "page_176_g8.bmp",
                                 "astronaut_512_c24.bmp", "astronaut_200_c24.bmp", "coffee_400_c24.bmp"};
const int kTargets[] = {10, 25, 50};

// A window without a window: no tabs or menu to keep, the save dialog always
// answered with `savePath`.
class BenchHost : public WorkspaceHost {
public:
    explicit BenchHost(std::string savePath) : savePath_(std::move(savePath)) {}
    void Attach(PictureList* list) { list_ = list; }

    void InsertTab(int, const std::string&) override {}
    void DeleteTab(int) override { selection_ = -1; }
    void SetCurrentTab(int index) override {
        if (index == selection_) return;
        selection_ = index;
        list_->OnTabChanged(index);
    }
    void EnableCommand(int, bool) override {}
    void CheckCommand(int, bool) override {}
    void Invalidate() override {}
    bool AskOpenPath(std::string*) override { return false; }
    bool AskSavePath(const std::string&, std::string* path) override {
        *path = savePath_;
        return true;
    }
    void PaintPicture(const Picture&, const PictureTab&) override {}
    void DrawRectangles(const Picture&, const PictureTab&, bool) override {}
    Display& display() override { return display_; }

private:
    std::string savePath_;
    PictureList* list_ = nullptr;
    int selection_ = -1;
    bench::NullDisplay display_;
};

// What one way of encoding gave over all cases.
struct Tally {
    std::vector<double> errors;  // |relative error|
    int cases = 0;
    int over = 0;
    int atOracle = 0;
    double seconds = 0;  // the requests' time, save dialog answered at once

    void Add(int32_t bytes, int64_t target, int quality, int oracle) {
        errors.push_back(std::fabs(static_cast<double>(bytes - target) / static_cast<double>(target)));
        ++cases;
        over += bytes > target ? 1 : 0;
        atOracle += quality == oracle ? 1 : 0;
    }
    void Print(const char* name) {
        if (errors.empty()) return;
        std::sort(errors.begin(), errors.end());
        const size_t n = errors.size();
        const double median = n % 2 ? errors[n / 2] : (errors[n / 2 - 1] + errors[n / 2]) / 2;
        std::printf("%s: cases %d; |relative error| median %.2f%%, worst %.2f%%; over the target %d of %d; "
                    "quality equals the oracle %d of %d; %.1f ms per request\n",
                    name, cases, 100 * median, 100 * errors.back(), over, cases, atOracle, cases,
                    1000 * seconds / cases);
    }
};

double RelativeError(int32_t bytes, int64_t target) {
    return 100.0 * static_cast<double>(bytes - target) / static_cast<double>(target);
}

}  // namespace

int main() {
    SetSeedClock([] { return int64_t{1}; });
    bench::BenchFolder folder("tarnwell-window-size");
    const std::string out = folder.File("out.jpg");
    BenchHost host(out);
    PictureList list(host);
    host.Attach(&list);
    std::printf("Window encode by size, sample %d%%, seed 1; off: the spline, on: never larger than the size\n",
                list.samplePercent);
    std::printf("%-22s %6s | %7s %8s %8s | %7s %8s %8s | %6s\n", "picture", "KBytes", "off q", "bytes", "rel.err",
                "on q", "bytes", "rel.err", "oracle");
    Tally off, on;
    for (const char* name : kPictures) {
        const std::string path = bench::CorpusPath(name);
        list.AddPicture(path.c_str());
        const Picture* picture = list.CurrentPicture();
        if (picture == nullptr || !picture->HasPixels()) {
            std::printf("%-22s cannot be read\n", name);
            list.CloseCurrentPicture();
            continue;
        }
        const std::vector<int32_t> sizes = test::SizesAtEveryQuality(picture->infoHeader, picture->pixels.get());
        const bool grey = picture->infoHeader.biBitCount == 8;
        for (int kbytes : kTargets) {
            const int64_t target = int64_t{kbytes} * 1024;
            if (target > sizes[100]) continue;
            const int oracle = test::HighestFittingQuality(sizes, target);
            std::printf("%-22s %6d | ", name, kbytes);
            if (grey) {
                int quality = -1, size = kbytes;
                off.seconds += bench::BestOf(1, [&] { list.EncodeCurrentPicture(quality, size); });
                off.Add(size, target, quality, oracle);
                std::printf("%7d %8d %+7.2f%% | ", quality, size, RelativeError(size, target));
            } else {
                std::printf("%7s %8s %8s | ", "-", "-", "-");
            }
            int quality = -1;
            int32_t bytes = -1;
            EncodeOutcome outcome = EncodeOutcome::kFailed;
            const double seconds =
                bench::BestOf(1, [&] { outcome = list.EncodeCurrentPictureWithinSize(kbytes, quality, bytes); });
            if (outcome == EncodeOutcome::kEncoded) {
                on.seconds += seconds;
                on.Add(bytes, target, quality, oracle);
                std::printf("%7d %8d %+7.2f%% | %6d\n", quality, bytes, RelativeError(bytes, target), oracle);
            } else {
                std::printf("%7s %8s %8s | %6d\n", "none", "-", "-", oracle);
            }
        }
        list.CloseCurrentPicture();
    }
    std::printf("\n");
    off.Print("off (8-bit only)");
    on.Print("on");
    return 0;
}
