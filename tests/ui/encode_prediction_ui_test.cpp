// What the Encode dialog tells before it writes, driven through the real main
// window: the predicted size (and by size the quality) on a grey and a colour
// picture, compared with the file then written; the Preview window of the
// file an encode would write, flipped, panned and closed, with nothing
// written; OK and Enter that keep the dialog open on a failure.
#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "picture/jpeg_reader.h"
#include "ratecontrol/encode_plan.h"
#include "ratecontrol/jpeg_encoder.h"
#include "resources/resource.h"
#include "tests/support/bitmap_builder.h"
#include "tests/support/full_search.h"
#include "tests/support/seed_clock.h"
#include "tests/support/test_pictures.h"
#include "tests/ui/ui_harness.h"
#include "ui/app.h"
#include "ui/preview_window.h"
#include "workspace/encode_prediction.h"
#include "workspace/encode_report.h"

namespace tarnwell::test {
namespace {

constexpr char kCaption[] = "Encode Jpeg Properties";
constexpr char kSaveCaption[] = "Save As";

std::string Corpus(const std::string& name) { return WindowsPath(CorpusFile(name)); }

HWND OpenEncodeDialog(const UiSession& session) {
    session.PostCommand(IDM_ENCODE_PICTURE);
    return WaitForWindow(kCaption);
}

std::string StatusText(HWND dialog, int part) {
    char text[512] = "";
    SendMessageA(FindWindowExA(dialog, nullptr, STATUSCLASSNAMEA, nullptr), SB_GETTEXTA, static_cast<WPARAM>(part),
                 reinterpret_cast<LPARAM>(text));
    return text;
}

std::string Prediction(HWND dialog) { return WindowText(GetDlgItem(dialog, IDC_PREDICTION)); }
std::string MessageArea(HWND dialog) { return WindowText(GetDlgItem(dialog, IDC_MESSAGE_AREA)); }
HWND SizeEdit(HWND dialog) { return ChildOfClass(dialog, IDC_SIZE_EDIT, "Edit"); }

bool EncodeTo(HWND dialog, int button, const std::string& path) {
    PressButton(dialog, button);
    HWND save = WaitForWindow(kSaveCaption);
    return save != nullptr && AnswerFileDialog(save, path);
}

// End, then Left `steps` times: the trackbar reports each key as a scroll.
void MoveTrackbarFromTop(HWND dialog, int steps) {
    HWND trackbar = GetDlgItem(dialog, IDC_QUALITY_TRACKBAR);
    SendMessageA(trackbar, WM_KEYDOWN, VK_END, 0);
    for (int i = 0; i < steps; ++i) SendMessageA(trackbar, WM_KEYDOWN, VK_LEFT, 0);
    SendMessageA(trackbar, WM_KEYUP, VK_LEFT, 0);
}

int64_t FileBytes(const std::string& path) {
    std::error_code error;
    const auto size = std::filesystem::file_size(path, error);
    return error ? -1 : static_cast<int64_t>(size);
}

// The KBytes a prediction text ends with ("... about 24.8 KBytes"), or -1.
double PredictedKBytes(const std::string& text) {
    const size_t end = text.rfind(" KBytes");
    if (end == std::string::npos) return -1;
    const size_t start = text.rfind(' ', end - 1);
    return std::atof(text.substr(start + 1, end - start - 1).c_str());
}

// The quality a by-size prediction names ("Quality 61, ..."), or -1.
int PredictedQuality(const std::string& text) {
    if (text.rfind("Quality ", 0) != 0) return -1;
    return std::atoi(text.c_str() + 8);
}

double RelativeError(double predictedKBytes, int64_t writtenBytes) {
    return std::fabs(predictedKBytes * 1024.0 - static_cast<double>(writtenBytes)) / static_cast<double>(writtenBytes);
}

// Each case's error bound: the corpus's median error is about 5 %, its 90th
// percentile about 17 % (bench/prediction_report); with the sample's seed
// fixed, the pictures here are predicted within a few per cent.
constexpr double kCaseError = 0.10;

class EncodePredictionTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(session.started()); }

    const ScopedSeedClock seed{1};  // the same sample every run

    UiSession session;
    TempDir dir;
};

// A grey picture predicts from its rate curve as the dialog opens: by size,
// the quality the spline gives (the one Encode then uses) and its size; by
// quality, the size at the trackbar's quality, following it as it moves.
TEST_F(EncodePredictionTest, GreyPicturePredictsBySizeAndByQuality) {
    AddPictureOnUiThread(session, Corpus("camera_512_g8.bmp"));
    HWND dialog = OpenEncodeDialog(session);
    ASSERT_NE(dialog, nullptr);
    const std::string bySize = Prediction(dialog);
    SaveShotIfAsked(session, dialog, "28-prediction-grey-by-size.bmp");
    ASSERT_EQ(PredictedQuality(bySize) >= 0, true) << bySize;
    const std::string sized = dir.File("sized.jpg");
    ASSERT_TRUE(EncodeTo(dialog, IDC_ENCODE_BUTTON, sized));
    ASSERT_TRUE(WaitUntil([&] { return FileBytes(sized) > 0 && !MessageArea(dialog).empty(); }));
    EXPECT_EQ(StatusText(dialog, 2), "Quality: " + std::to_string(PredictedQuality(bySize)));
    EXPECT_LT(RelativeError(PredictedKBytes(bySize), FileBytes(sized)), kCaseError) << bySize << " vs " << FileBytes(sized);

    // A changed target changes the prediction at once.
    SetWindowTextA(SizeEdit(dialog), "40");
    EXPECT_TRUE(WaitUntil([&] { return Prediction(dialog) != bySize && PredictedQuality(Prediction(dialog)) > 0; }));

    PressButton(dialog, IDC_BY_QUALITY);
    ASSERT_TRUE(WaitUntil([&] { return Prediction(dialog).rfind("About ", 0) == 0; })) << Prediction(dialog);
    MoveTrackbarFromTop(dialog, 25);  // quality 75
    ASSERT_TRUE(WaitUntil([&] { return WindowText(GetDlgItem(dialog, IDC_QUALITY_EDIT)) == "75"; }));
    const std::string byQuality = Prediction(dialog);
    SaveShotIfAsked(session, dialog, "28-prediction-grey-by-quality.bmp");
    const std::string out = dir.File("q75.jpg");
    ASSERT_TRUE(EncodeTo(dialog, IDC_ENCODE_BUTTON, out));
    ASSERT_TRUE(WaitUntil([&] { return FileBytes(out) > 0; }));
    EXPECT_LT(RelativeError(PredictedKBytes(byQuality), FileBytes(out)), kCaseError) << byQuality << " vs " << FileBytes(out);
    MoveTrackbarFromTop(dialog, 5);
    EXPECT_TRUE(WaitUntil([&] { return PredictedKBytes(Prediction(dialog)) > PredictedKBytes(byQuality); }))
        << "quality 95 is predicted larger than 75";
}

// The new line and button take free space: the controls that were there keep
// their tab order, Preview comes after Cancel, and the prediction line lies
// between the two groups, over nothing else.
TEST_F(EncodePredictionTest, NewControlsKeepTheTabOrderAndTakeFreeSpace) {
    AddPictureOnUiThread(session, Corpus("coins_288_g8.bmp"));
    HWND dialog = OpenEncodeDialog(session);
    ASSERT_NE(dialog, nullptr);
    std::vector<int> stops;
    for (HWND child = GetWindow(dialog, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT)) {
        if ((GetWindowLongA(child, GWL_STYLE) & WS_TABSTOP) != 0) stops.push_back(GetDlgCtrlID(child));
    }
    const std::vector<int> expected = {IDC_QUALITY_TRACKBAR, IDC_BY_SIZE,     IDC_SIZE_EDIT,   IDC_NEVER_LARGER,
                                       IDOK,                 IDC_ENCODE_BUTTON, IDCANCEL,      IDC_PREVIEW_BUTTON,
                                       IDC_QUALITY_EDIT,     IDC_MESSAGE_AREA};
    EXPECT_EQ(stops, expected);
    RECT line{}, quality{}, size{};
    GetWindowRect(GetDlgItem(dialog, IDC_PREDICTION), &line);
    GetWindowRect(GetDlgItem(dialog, IDC_QUALITY_GROUP), &quality);
    GetWindowRect(GetDlgItem(dialog, IDC_SIZE_GROUP), &size);
    EXPECT_GE(line.top, quality.bottom);
    EXPECT_LE(line.bottom, size.top);
    RECT preview{}, cancel{}, message{};
    GetWindowRect(GetDlgItem(dialog, IDC_PREVIEW_BUTTON), &preview);
    GetWindowRect(GetDlgItem(dialog, IDCANCEL), &cancel);
    GetWindowRect(GetDlgItem(dialog, IDC_MESSAGE_AREA), &message);
    EXPECT_GE(preview.top, cancel.bottom);
    EXPECT_LE(preview.bottom, message.top);
    EXPECT_EQ(WindowText(GetDlgItem(dialog, IDC_PREVIEW_BUTTON)), "&Preview");
}

// A colour picture keeps no curve: the dialog measures one as it opens, and
// shows the prediction once it has it.
TEST_F(EncodePredictionTest, ColourPictureShowsAMeasuredPrediction) {
    AddPictureOnUiThread(session, Corpus("astronaut_512_c24.bmp"));
    HWND dialog = OpenEncodeDialog(session);
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(WaitUntil([&] { return Prediction(dialog).rfind("About ", 0) == 0; })) << Prediction(dialog);
    SaveShotIfAsked(session, dialog, "28-prediction-colour.bmp");
    const std::string predicted = Prediction(dialog);
    const std::string out = dir.File("q65.jpg");
    ASSERT_TRUE(EncodeTo(dialog, IDC_ENCODE_BUTTON, out));
    ASSERT_TRUE(WaitUntil([&] { return FileBytes(out) > 0; }));
    EXPECT_LT(RelativeError(PredictedKBytes(predicted), FileBytes(out)), kCaseError) << predicted << " vs " << FileBytes(out);
    bool keptNoCurve = false;
    session.RunOnUiThread([&] { keptNoCurve = !ui::App().pictures.CurrentPicture()->curveBitsPerPixel; });
    EXPECT_TRUE(keptNoCurve) << "the measurement is the dialog's; the picture keeps no curve";

    // With the box, by size predicts the highest quality that fits.
    PressButton(dialog, IDC_NEVER_LARGER);
    ASSERT_TRUE(WaitUntil([&] { return IsWindowEnabled(GetDlgItem(dialog, IDC_BY_SIZE)) != FALSE; }));
    PressButton(dialog, IDC_BY_SIZE);
    ASSERT_TRUE(WaitUntil([&] { return PredictedQuality(Prediction(dialog)) >= 0; })) << Prediction(dialog);
    EXPECT_LE(PredictedKBytes(Prediction(dialog)), 25.0) << Prediction(dialog);
}

// Regression: with "Never larger" the line named the highest quality
// predicted to fit, 1 to 5 away from the one Encode writes, and at 3 KBytes
// (where even quality 0 is larger) a quality Encode then refused. The line
// now names what Encode writes: the full search's quality, or that none fits.
TEST_F(EncodePredictionTest, NeverLargerNamesTheQualityEncodeWrites) {
    AddPictureOnUiThread(session, Corpus("camera_512_g8.bmp"));
    HWND dialog = OpenEncodeDialog(session);
    ASSERT_NE(dialog, nullptr);
    PressButton(dialog, IDC_NEVER_LARGER);
    ASSERT_TRUE(WaitUntil([&] { return IsDlgButtonChecked(dialog, IDC_NEVER_LARGER) == BST_CHECKED; }));
    for (const int kbytes : {30, 12, 3}) {
        SCOPED_TRACE(testing::Message() << kbytes << " KBytes");
        int oracle = -1;
        session.RunOnUiThread([&] {
            const Picture& p = *ui::App().pictures.CurrentPicture();
            oracle = FullSearchQuality(p.infoHeader, p.pixels.get(), int64_t{kbytes} * 1024);
        });
        SetWindowTextA(SizeEdit(dialog), std::to_string(kbytes).c_str());
        ASSERT_TRUE(WaitUntil([&] { return WindowText(SizeEdit(dialog)) == std::to_string(kbytes); }));
        const std::string line = Prediction(dialog);
        const std::string out = dir.File("fit" + std::to_string(kbytes) + ".jpg");
        ASSERT_TRUE(EncodeTo(dialog, IDC_ENCODE_BUTTON, out));
        if (oracle < 0) {
            EXPECT_EQ(line.rfind("Even quality 0 is about ", 0), 0u) << line;
            EXPECT_GT(PredictedKBytes(line), kbytes) << line;
            EXPECT_TRUE(WaitUntil([&] { return MessageArea(dialog) == NoQualityFitsText(kbytes); }));
            continue;
        }
        EXPECT_EQ(PredictedQuality(line), oracle) << line;
        ASSERT_TRUE(WaitUntil([&] { return FileBytes(out) > 0; }));
        ASSERT_TRUE(WaitUntil([&] { return StatusText(dialog, 2) == "Quality: " + std::to_string(oracle); }))
            << StatusText(dialog, 2);
        EXPECT_LT(RelativeError(PredictedKBytes(line), FileBytes(out)), 0.01) << line << " vs " << FileBytes(out);
    }
}

// Regression: at qualities 0 to 2 the line was 27 to 49 % low (camera_512_g8
// at quality 0: "About 2.1 KBytes", 4 205 bytes written): below the curve's
// first point its line went on falling where the files stop shrinking. No
// prediction goes below the smallest file the picture's blocks make.
TEST_F(EncodePredictionTest, LowestQualitiesAreNotPredictedBelowTheSmallestFile) {
    AddPictureOnUiThread(session, Corpus("camera_512_g8.bmp"));
    HWND dialog = OpenEncodeDialog(session);
    ASSERT_NE(dialog, nullptr);
    PressButton(dialog, IDC_BY_QUALITY);
    for (const int quality : {2, 0}) {
        SCOPED_TRACE(quality);
        MoveTrackbarFromTop(dialog, 100 - quality);
        ASSERT_TRUE(WaitUntil([&] { return WindowText(GetDlgItem(dialog, IDC_QUALITY_EDIT)) == std::to_string(quality); }));
        const std::string line = Prediction(dialog);
        const std::string out = dir.File("low" + std::to_string(quality) + ".jpg");
        ASSERT_TRUE(EncodeTo(dialog, IDC_ENCODE_BUTTON, out));
        ASSERT_TRUE(WaitUntil([&] { return FileBytes(out) > 0; }));
        EXPECT_LT(RelativeError(PredictedKBytes(line), FileBytes(out)), 0.25) << line << " vs " << FileBytes(out);
    }
}

// ---- Preview ----

HWND WaitForPreview() {
    HWND preview = nullptr;
    WaitUntil([&] { return (preview = FindWindowA(ui::kPreviewClassName, nullptr)) != nullptr && IsWindowVisible(preview); });
    return preview;
}

// Grey level painted at client point (x, y) of `window`.
int PaintedGrey(HWND window, int x, int y) {
    HDC dc = GetDC(window);
    const COLORREF colour = GetPixel(dc, x, y);
    ReleaseDC(window, dc);
    return GetGValue(colour);
}

// Grey level of picture pixel (x, y), row 0 at the top, of a bottom-up buffer.
int PixelGrey(const uint8_t* pixels, int stride, int height, int x, int y) {
    return pixels[static_cast<size_t>(height - 1 - y) * static_cast<size_t>(stride) + static_cast<size_t>(x)];
}

TEST_F(EncodePredictionTest, PreviewShowsTheCodedFileFlipsPansAndWritesNothing) {
    // A photograph doubled to 1024 x 1024, larger than the window, so that
    // there is something to pan.
    const std::vector<uint8_t> camera = ReadFile(CorpusFile("camera_512_g8.bmp"));
    ASSERT_GE(camera.size(), 1078u + 512 * 512);
    const size_t from = camera[10] | (camera[11] << 8) | (camera[12] << 16);  // bfOffBits
    BitmapRecipe doubled = SquareRecipe(1024, 8);
    doubled.pixel = [&camera, from](size_t k) {
        const size_t x = (k % 1024) / 2, row = (k / 1024) / 2;
        return camera[from + row * 512 + x];
    };
    const std::string picture = dir.File("big.bmp");
    WriteFile(picture, BuildBitmap(doubled));
    AddPictureOnUiThread(session, WindowsPath(picture));
    HWND dialog = OpenEncodeDialog(session);
    ASSERT_NE(dialog, nullptr);
    // A low quality, so that the JPEG's blocks show beside the original.
    PressButton(dialog, IDC_BY_QUALITY);
    MoveTrackbarFromTop(dialog, 80);
    ASSERT_TRUE(WaitUntil([&] { return WindowText(GetDlgItem(dialog, IDC_QUALITY_EDIT)) == "20"; }));

    std::vector<uint8_t> expected;
    std::vector<uint8_t> original;
    session.RunOnUiThread([&] {
        const Picture& p = *ui::App().pictures.CurrentPicture();
        EncodeBitmapToBuffer(p.infoHeader, p.pixels.get(), 20, &expected);
        original.assign(p.pixels.get(), p.pixels.get() + 1024 * 1024);
    });
    DecodedImage decoded;
    ASSERT_TRUE(ReadJpegImage(expected.data(), expected.size(), ReadRequest{}, &decoded).ok);
    ASSERT_EQ(decoded.components, 1);
    const uint8_t* jpeg = decoded.pixels.get();
    const int stride = static_cast<int>(decoded.RowBytes());

    PressButton(dialog, IDC_PREVIEW_BUTTON);
    HWND preview = WaitForPreview();
    ASSERT_NE(preview, nullptr);
    EXPECT_EQ(WindowText(preview), PreviewTitle(20, static_cast<int64_t>(expected.size())));
    EXPECT_EQ(GetWindow(preview, GW_OWNER), dialog);
    ASSERT_TRUE(WaitUntil([&] { return PaintedGrey(preview, 3, 3) == PixelGrey(jpeg, stride, 1024, 3, 3); }));
    SaveShotIfAsked(session, preview, "28-preview-jpeg.bmp");
    // The JPEG, pixel for pixel, at 1:1.
    int jpegDiffersFromOriginal = 0;
    for (int x = 0; x < 200; x += 7) {
        const int y = 40 + x / 2;
        EXPECT_EQ(PaintedGrey(preview, x, y), PixelGrey(jpeg, stride, 1024, x, y)) << x;
        if (PixelGrey(jpeg, stride, 1024, x, y) != PixelGrey(original.data(), 1024, 1024, x, y)) {
            ++jpegDiffersFromOriginal;
        }
    }
    EXPECT_GT(jpegDiffersFromOriginal, 0) << "the picture should not survive quality 20 untouched";

    // Space: the original; again: the JPEG.
    PostMessageA(preview, WM_KEYDOWN, VK_SPACE, 0);
    ASSERT_TRUE(WaitUntil([&] { return WindowText(preview).find("original") != std::string::npos; }));
    UpdateWindow(preview);
    SaveShotIfAsked(session, preview, "28-preview-original.bmp");
    for (int x = 0; x < 200; x += 7) {
        const int y = 40 + x / 2;
        EXPECT_EQ(PaintedGrey(preview, x, y), PixelGrey(original.data(), 1024, 1024, x, y)) << x;
    }
    PostMessageA(preview, WM_KEYDOWN, VK_SPACE, 0);
    ASSERT_TRUE(WaitUntil([&] { return WindowText(preview) == PreviewTitle(20, static_cast<int64_t>(expected.size())); }));

    // Dragged up and left by 50 pixels: picture pixel (50, 50) at the corner.
    PostMessageA(preview, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(200, 200));
    PostMessageA(preview, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(150, 150));
    PostMessageA(preview, WM_LBUTTONUP, 0, MAKELPARAM(150, 150));
    EXPECT_TRUE(WaitUntil([&] {
        UpdateWindow(preview);
        return PaintedGrey(preview, 0, 0) == PixelGrey(jpeg, stride, 1024, 50, 50) &&
               PaintedGrey(preview, 10, 3) == PixelGrey(jpeg, stride, 1024, 60, 53);
    }));

    PostMessageA(preview, WM_KEYDOWN, VK_ESCAPE, 0);
    EXPECT_TRUE(WaitForWindowGone(preview));
    EXPECT_TRUE(IsWindowVisible(dialog)) << "Escape closes the preview only";
    EXPECT_FALSE(std::filesystem::exists(dir.File("big.jpg")));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), std::filesystem::directory_iterator()), 1)
        << "nothing but the picture in its folder";

    // The file Encode then writes is the one previewed, byte for byte.
    const std::string out = dir.File("written.jpg");
    ASSERT_TRUE(EncodeTo(dialog, IDC_ENCODE_BUTTON, out));
    ASSERT_TRUE(WaitUntil([&] { return FileBytes(out) > 0; }));
    EXPECT_EQ(ReadFile(out), expected);
}

// With "Never larger than this size" the preview is the exact fit, the file
// that Encode then writes.
TEST_F(EncodePredictionTest, PreviewOfTheExactFitIsTheFileEncodeWrites) {
    AddPictureOnUiThread(session, Corpus("astronaut_512_c24.bmp"));
    HWND dialog = OpenEncodeDialog(session);
    ASSERT_NE(dialog, nullptr);
    PressButton(dialog, IDC_NEVER_LARGER);
    ASSERT_TRUE(WaitUntil([&] { return IsWindowEnabled(GetDlgItem(dialog, IDC_BY_SIZE)) != FALSE; }));
    PressButton(dialog, IDC_BY_SIZE);
    ASSERT_TRUE(WaitUntil([&] { return IsWindowEnabled(SizeEdit(dialog)) != FALSE; }));
    SetWindowTextA(SizeEdit(dialog), "30");
    PressButton(dialog, IDC_PREVIEW_BUTTON);
    HWND preview = WaitForPreview();
    ASSERT_NE(preview, nullptr);
    const std::string title = WindowText(preview);
    PostMessageA(preview, WM_KEYDOWN, VK_ESCAPE, 0);
    ASSERT_TRUE(WaitForWindowGone(preview));

    const std::string out = dir.File("fit.jpg");
    ASSERT_TRUE(EncodeTo(dialog, IDC_ENCODE_BUTTON, out));
    ASSERT_TRUE(WaitUntil([&] { return FileBytes(out) > 0 && !MessageArea(dialog).empty(); }));
    const std::string quality = StatusText(dialog, 2).substr(std::string("Quality: ").size());
    EXPECT_EQ(title, PreviewTitle(std::atoi(quality.c_str()), FileBytes(out)));
    EXPECT_LE(FileBytes(out), 30 * 1024);
}

// ---- OK and Enter ----

// Guards against OK and Enter closing the dialog over a failed encode with
// nothing written and not a word said.
TEST_F(EncodePredictionTest, OkAndEnterKeepTheDialogOpenWhenTheEncodeFails) {
    AddPictureOnUiThread(session, Corpus("camera_512_g8.bmp"));
    struct Case {
        const char* how;
        bool enter;
    };
    for (const Case c : {Case{"OK", false}, Case{"Enter", true}}) {
        HWND dialog = OpenEncodeDialog(session);
        ASSERT_NE(dialog, nullptr) << c.how;
        if (!IsDlgButtonChecked(dialog, IDC_NEVER_LARGER)) PressButton(dialog, IDC_NEVER_LARGER);
        ASSERT_TRUE(WaitUntil([&] { return IsDlgButtonChecked(dialog, IDC_NEVER_LARGER) == BST_CHECKED; }));
        SetWindowTextA(SizeEdit(dialog), "1");  // not even quality 0 fits in 1 KByte
        const std::string out = dir.File("tiny.jpg");
        if (c.enter) {
            SetFocus(GetDlgItem(dialog, IDOK));
            session.PressKeys({VK_RETURN});
        } else {
            PressButton(dialog, IDOK);
        }
        HWND save = WaitForWindow(kSaveCaption);
        ASSERT_NE(save, nullptr) << c.how;
        ASSERT_TRUE(AnswerFileDialog(save, out)) << c.how;
        ASSERT_TRUE(WaitUntil([&] { return !MessageArea(dialog).empty(); })) << c.how;
        EXPECT_EQ(MessageArea(dialog), NoQualityFitsText(1)) << c.how;
        EXPECT_TRUE(IsWindowVisible(dialog)) << c.how;
        EXPECT_EQ(FileBytes(out), -1) << c.how;

        // A file that cannot be written: the Encode button's message, and the dialog stays.
        SetWindowTextA(GetDlgItem(dialog, IDC_MESSAGE_AREA), "");
        PressButton(dialog, IDC_NEVER_LARGER);  // off: by size through the spline
        ASSERT_TRUE(WaitUntil([&] { return IsDlgButtonChecked(dialog, IDC_NEVER_LARGER) != BST_CHECKED; }));
        PressButton(dialog, IDOK);
        save = WaitForWindow(kSaveCaption);
        ASSERT_NE(save, nullptr) << c.how;
        ASSERT_TRUE(AnswerFileDialog(save, dir.File("no-such-folder\\camera.jpg"))) << c.how;
        HWND answered = nullptr;
        ASSERT_TRUE(WaitUntil([&] {
            if (!MessageArea(dialog).empty()) return true;
            HWND box = FindWindowA("#32770", kSaveCaption);  // the save dialog's own complaint, if any
            if (box != nullptr && box != answered && GetDlgItem(box, 0x47c) == nullptr && GetDlgItem(box, 0x480) == nullptr) {
                answered = box;
                PressButton(box, IDOK);
            }
            return false;
        })) << c.how;
        EXPECT_EQ(MessageArea(dialog).rfind("Picture not encoded: the file could not be written: ", 0), 0u)
            << MessageArea(dialog);
        EXPECT_TRUE(IsWindowVisible(dialog)) << c.how;

        // And OK that succeeds still closes it.
        const std::string good = dir.File(std::string(c.how) + ".jpg");
        ASSERT_TRUE(EncodeTo(dialog, IDOK, good)) << c.how;
        EXPECT_TRUE(WaitForWindowGone(dialog)) << c.how;
        EXPECT_GT(FileBytes(good), 0) << c.how;
    }
}

}  // namespace
}  // namespace tarnwell::test
