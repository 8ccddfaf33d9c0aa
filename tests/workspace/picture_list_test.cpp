/*
 * Runs a PictureList against a recording host that stands in for the window and its dialogs, and
 * compares the host's call log with the exact sequence expected. Tests queue the dialog replies,
 * call the list, then check that the list's state, the host's tabs and check marks, and the files
 * in a temp folder agree. The host is attached to the list as well, so selecting a tab on the host
 * reaches the list as a tab change. Because the whole log is compared, ClearCalls comes just
 * before the step under test to drop what the set-up recorded.
 */
#include "workspace/picture_list.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "files/output_name.h"
#include "picture/bitmap_file.h"
#include "picture/image_information.h"
#include "resources/resource.h"
#include "tests/support/bitmap_builder.h"
#include "tests/support/recording_host.h"

namespace tarnwell::test {
namespace {

const std::vector<int> kPictureCommands = {IDM_CLOSE, IDM_ENCODE_PICTURE, IDM_DISPLAY_RECTANGLES,
                                           IDM_IMAGE_INFORMATION, IDM_SWAP_RGB};

// A list on a recording host, with small pictures written to a temp folder.
class PictureListTest : public ::testing::Test {
protected:
    PictureListTest() : list(host) { host.Attach(&list); }

    // Writes a square bitmap and returns its full path. A second call with the same name writes to
    // the same path. Only the 8-bit form declares colours in its header (256); the other depths
    // declare 0.
    std::string Bitmap(const std::string& name, uint16_t bits, int32_t side = 32) {
        const std::string path = dir.File(name);
        WriteFile(path, BuildBitmap({.width = side, .height = side, .bitCount = bits,
                                     .clrUsed = bits == 8 ? 256u : 0u}));
        return path;
    }
    // The reply has to be queued before OpenPicture runs, because OpenPicture asks the host for
    // the path during the call.
    void Open(const std::string& path) {
        host.openReplies.push_back({true, path});
        list.OpenPicture();
    }
    // Gives the paths relative to the temp folder, not the tab captions. The + 1 skips the
    // separator after the folder name, so this works only for pictures stored directly in `dir`.
    std::vector<std::string> Labels() const {
        std::vector<std::string> labels;
        for (const auto& tab : list.tabs) labels.push_back(tab->picture->path.substr(dir.path().size() + 1));
        return labels;
    }

    // The order of these members matters: `list` is built from `host`, so `host` must be declared
    // first. Destruction runs in reverse, so the list goes before the host it was built on.
    TempDir dir;
    RecordingHost host;
    PictureList list;
};

TEST_F(PictureListTest, StartsEmptyWithTheStartValues) {
    EXPECT_TRUE(list.empty());
    EXPECT_EQ(list.current, 0);
    EXPECT_EQ(list.dragX, -1);
    EXPECT_EQ(list.dragY, -1);
    EXPECT_EQ(list.clientWidth, 0);
    EXPECT_EQ(list.clientHeight, 0);
    EXPECT_EQ(list.samplePercent, 15);
    EXPECT_FALSE(list.neverLargerThanSize);
    // With nothing open the operations on the current picture do nothing.
    list.SelectCurrentPicture();
    list.ApplySamplePercentToCurrent();
    list.ToggleRectangles(true);
    list.DragTo(10, 10);
    // Arbitrary values that would show any write: with no picture open, both encode calls must
    // leave their output arguments as they were.
    int quality = 40, size = 7;
    list.EncodeCurrentPicture(quality, size);
    int32_t bytes = 7;
    // An empty list reports kCancelled without asking for a file name, which the empty
    // `saveDefaults` below confirms.
    EXPECT_EQ(list.EncodeCurrentPictureWithinSize(25, quality, bytes), EncodeOutcome::kCancelled);
    EXPECT_TRUE(host.calls.empty());
    EXPECT_TRUE(host.saveDefaults.empty());
    EXPECT_EQ(quality, 40);
    EXPECT_EQ(size, 7);
    EXPECT_EQ(bytes, 7);
    EXPECT_EQ(list.dragX, -1);
}

TEST_F(PictureListTest, FirstPictureEnablesTheCommandsItCanUse) {
    struct Case {
        uint16_t bits;
        bool swapEnabled;
    };
    for (const Case c : {Case{24, true}, Case{8, false}, Case{16, true}}) {
        SCOPED_TRACE(c.bits);
        // Each case needs its own host and list, since only the first picture added to an empty
        // list enables the commands. The fixture's list would be empty for one case only.
        RecordingHost fresh;
        PictureList one(fresh);
        fresh.Attach(&one);
        const std::string path = Bitmap("first.bmp", c.bits);
        // AddPicture takes the path directly, so the log has no AskOpenPath entry, unlike the
        // tests that go through Open.
        one.AddPicture(path.c_str());
        const std::vector<std::string> expected = {
            "InsertTab 0 " + TabLabelFor(path), "SetCurrentTab 0", "Paint first.bmp", "Enable 32774 1", "Enable 32771 1",
            "Enable 32772 1", "Enable 32776 1", std::string("Enable 32780 ") + (c.swapEnabled ? "1" : "0")};
        EXPECT_EQ(fresh.calls, expected);
        EXPECT_EQ(fresh.tabLabels.size(), 1u);
        EXPECT_EQ(fresh.selection, 0);
    }
}

TEST_F(PictureListTest, FurtherPictureLeavesTheMenuToTheTabChange) {
    Open(Bitmap("colour.bmp", 24));
    const std::string grey = Bitmap("grey.bmp", 8);
    host.ClearCalls();
    Open(grey);
    // The new tab goes to the end and becomes current; the tab change paints
    // it, sets RGB <--> BGR by its bit count and clears the check mark.
    const std::vector<std::string> expected = {
        "AskOpenPath",    "InsertTab 1 " + TabLabelFor(grey), "SetCurrentTab 1", "Paint grey.bmp", "Enable 32780 0",
        "Check 32772 0", "Invalidate",          "Paint grey.bmp"};
    EXPECT_EQ(host.calls, expected);
    EXPECT_EQ(list.current, 1);
    EXPECT_EQ(host.selection, 1);
}

// The dialog, the command line and a drop share one open path: the check's
// message for a refused file, the picture added for an accepted one.
TEST_F(PictureListTest, OpeningAFileChecksItFirstWhereverItsNameCameFrom) {
    const std::string good = Bitmap("good.bmp", 24);
    const std::string text = dir.File("notes.txt");
    // Sixteen bytes of plain text, which do not begin with the BM signature of a bitmap file.
    WriteFile(text, {'h', 'e', 'l', 'l', 'o', ' ', 't', 'h', 'e', 'r', 'e', '!', '!', '!', '!', '!'});
    const std::string oblong = dir.File("oblong.bmp");
    // Apart from its 32 x 16 shape this is an ordinary 24-bit bitmap, so the refusal can only come
    // from the rule that pictures are square.
    WriteFile(oblong, BuildBitmap({.width = 32, .height = 16, .bitCount = 24, .clrUsed = 0}));
    const std::string missing = dir.File("missing.bmp");
    const struct {
        const char* name;
        std::string path;
        bool added;
        std::string message;
    } cases[] = {
        {"a bitmap", good, true, ""},
        {"a text file", text, false, NotBitmapMessage(text)},
        {"an oblong picture", oblong, false, NotSquareMessage(oblong)},
        {"a missing file", missing, false, UnableToOpenMessage(missing)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Counts are relative because accepted pictures stay open from case to case. The good file
        // goes from 0 to 1 through OpenPictureFile and to 2 through Open; the refused files then
        // leave the count at 2.
        const size_t before = list.tabs.size();
        host.fakeDisplay.messages.clear();
        EXPECT_EQ(list.OpenPictureFile(c.path), c.added);
        EXPECT_EQ(list.tabs.size(), before + (c.added ? 1 : 0));
        EXPECT_EQ(host.fakeDisplay.messages,
                  c.message.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.message});
        // File, Open with the same name does exactly the same.
        host.fakeDisplay.messages.clear();
        Open(c.path);
        EXPECT_EQ(list.tabs.size(), before + (c.added ? 2 : 0));
        EXPECT_EQ(host.fakeDisplay.messages,
                  c.message.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.message});
    }
    EXPECT_EQ(Labels(), (std::vector<std::string>{"good.bmp", "good.bmp"}));
}

TEST_F(PictureListTest, ClosingTheThirdOfThreeMakesTheFirstCurrent) {
    for (const char* name : {"a.bmp", "b.bmp", "c.bmp"}) Open(Bitmap(name, 24));
    ASSERT_EQ(list.current, 2);
    host.ClearCalls();
    list.CloseCurrentPicture();
    EXPECT_EQ(Labels(), (std::vector<std::string>{"a.bmp", "b.bmp"}));
    EXPECT_EQ(host.tabLabels.size(), 2u);
    // The first tab becomes current, not the neighbour b.bmp. The tab is deleted before the new
    // selection, so the tab change already sees the shorter list.
    EXPECT_EQ(list.current, 0);
    EXPECT_EQ(host.selection, 0);
    const std::vector<std::string> expected = {"DeleteTab 2",    "SetCurrentTab 0", "Paint a.bmp",
                                               "Enable 32780 1", "Check 32772 0",   "Invalidate"};
    EXPECT_EQ(host.calls, expected);
}

TEST_F(PictureListTest, ClosingTheLastGraysAllFiveAndLeavesTheCheckMark) {
    Open(Bitmap("a.bmp", 24));
    list.ToggleRectangles(true);
    ASSERT_TRUE(host.Checked(IDM_DISPLAY_RECTANGLES));
    host.ClearCalls();
    list.CloseCurrentPicture();
    // No Check entry appears: closing the last picture makes no tab change, and it is the tab
    // change that updates the mark. The mark set above therefore stays.
    const std::vector<std::string> expected = {"DeleteTab 0",    "Enable 32774 0", "Enable 32771 0",
                                               "Enable 32772 0", "Enable 32776 0", "Enable 32780 0"};
    EXPECT_EQ(host.calls, expected);
    EXPECT_TRUE(list.empty());
    EXPECT_EQ(list.current, 0);
    EXPECT_TRUE(host.Checked(IDM_DISPLAY_RECTANGLES));
    // Closing again only grays the commands.
    host.ClearCalls();
    list.CloseCurrentPicture();
    EXPECT_EQ(host.calls.size(), 5u);
    // Closing the picture must also have released its device bitmap, otherwise a live one would
    // still be counted here.
    EXPECT_EQ(host.fakeDisplay.LiveBitmaps(), 0);
}

TEST_F(PictureListTest, CheckMarkFollowsTheFlagThroughToggleRectangles) {
    Open(Bitmap("a.bmp", 24));
    EXPECT_FALSE(host.checked.count(IDM_DISPLAY_RECTANGLES));  // adding sets no check mark
    host.ClearCalls();
    list.ToggleRectangles(true);
    EXPECT_EQ(host.calls, (std::vector<std::string>{"Draw a.bmp animated", "Check 32772 1", "Invalidate"}));
    EXPECT_TRUE(list.CurrentTab()->showRectangles);
    host.ClearCalls();
    list.SelectCurrentPicture();  // the repaint shows the static tiles
    EXPECT_EQ(host.calls, (std::vector<std::string>{"Paint a.bmp", "Draw a.bmp static", "Enable 32780 1"}));
    host.ClearCalls();
    // The same argument now switches the rectangles off, so `true` is not the wanted state. The
    // call flips the tab's flag, and the animated drawing happens only on the way to on.
    list.ToggleRectangles(true);
    EXPECT_EQ(host.calls, (std::vector<std::string>{"Check 32772 0", "Invalidate"}));
    EXPECT_FALSE(list.CurrentTab()->showRectangles);
    // A tab change back to a tab whose flag is set puts the mark back.
    list.ToggleRectangles(true);
    Open(Bitmap("b.bmp", 24));
    EXPECT_FALSE(host.Checked(IDM_DISPLAY_RECTANGLES));
    // Plays the user clicking the first tab. The attached list gets the tab change, so its
    // `current` follows and the mark is set from that tab's own flag.
    host.SetCurrentTab(0);
    EXPECT_TRUE(host.Checked(IDM_DISPLAY_RECTANGLES));
    EXPECT_EQ(list.current, 0);
}

// The last three characters are replaced whatever they are, with no search for a dot: "photo"
// keeps "ph" and becomes "phjpg". A name of three characters or fewer is replaced entirely.
TEST(DefaultOutputName, ReplacesTheLastThreeCharacters) {
    const struct {
        const char* path;
        const char* expected;
    } cases[] = {
        {"D:\\pics\\photo.BMP", "D:\\pics\\photo.jpg"},
        {"D:\\pics\\photo.bmp", "D:\\pics\\photo.jpg"},
        {"D:\\pics\\photo", "D:\\pics\\phjpg"},
        {"D:\\pics\\a.bitmap", "D:\\pics\\a.bitjpg"},
        {"a.b", "jpg"},
        {"ab", "jpg"},
    };
    for (const auto& c : cases) EXPECT_EQ(DefaultOutputNameFor(c.path), c.expected) << c.path;
}

// A path without a backslash comes back whole, and one that ends in a backslash gives an empty
// label.
TEST(TabLabel, IsTheNameAfterTheLastBackslash) {
    EXPECT_EQ(TabLabelFor("D:\\pics\\photo.bmp"), "photo.bmp");
    EXPECT_EQ(TabLabelFor("photo.bmp"), "photo.bmp");
    EXPECT_EQ(TabLabelFor("D:\\pics\\"), "");
}

// The Encode dialog shows BitmapFileSize of the current picture's header.
TEST_F(PictureListTest, ShownBitmapSizeCountsHeadersButNoColourTable) {
    // Both sizes are the pixel bytes plus 54 bytes of headers: 512 * 512 * 1 + 54 = 262198 and 512
    // * 512 * 3 + 54 = 786486.
    for (const auto& [name, expected] : {std::pair{"camera_512_g8.bmp", 262198}, {"astronaut_512_c24.bmp", 786486}}) {
        Open(CorpusFile(name));
        EXPECT_EQ(BitmapFileSize(list.CurrentPicture()->infoHeader), expected) << name;
    }
}

TEST_F(PictureListTest, SaveDialogGetsTheDefaultNameAndCancelChangesNothing) {
    const std::string path = Bitmap("a.bmp", 24);
    Open(path);
    int quality = 75, size = 123;
    // No save reply is queued, and the host then answers as if the user had cancelled. The default
    // name is recorded all the same.
    list.EncodeCurrentPicture(quality, size);
    EXPECT_EQ(host.saveDefaults, (std::vector<std::string>{path.substr(0, path.size() - 3) + "jpg"}));
    EXPECT_EQ(quality, 75);
    EXPECT_EQ(size, 123);
    EXPECT_FALSE(FileExists(dir.File("a.jpg")));

    host.saveReplies.push_back({true, dir.File("chosen.jpg")});
    list.EncodeCurrentPicture(quality, size);
    EXPECT_EQ(quality, 75);
    const std::vector<uint8_t> written = ReadFile(dir.File("chosen.jpg"));
    // Stops the test here if the file is missing or tiny, since the lines below index into it. FF
    // D8 is the marker that begins a JPEG file.
    ASSERT_GT(written.size(), 4u);
    EXPECT_EQ(size, static_cast<int>(written.size()));
    EXPECT_EQ(written[0], 0xFF);
    EXPECT_EQ(written[1], 0xD8);
#ifndef _WIN32
    // djpeg decodes the file as a 32 x 32 colour picture.
    const std::string pnm = dir.File("chosen.ppm");
    ASSERT_EQ(std::system(("djpeg -pnm -outfile '" + pnm + "' '" + dir.File("chosen.jpg") + "'").c_str()), 0);
    const std::vector<uint8_t> decoded = ReadFile(pnm);
    ASSERT_GE(decoded.size(), 13u);
    // The 13 characters are the whole PPM header. P6 means binary colour, so a picture encoded as
    // grey would fail here as well as one of the wrong size.
    EXPECT_EQ(std::string(decoded.begin(), decoded.begin() + 13), "P6\n32 32\n255\n");
#endif
}

TEST_F(PictureListTest, WithinSizeAsksForTheFileAndWritesOnlyWhatFits) {
    const std::string path = Bitmap("a.bmp", 24, 64);
    Open(path);
    const std::string out = dir.File("fit.jpg");
    struct Case {
        const char* name;
        bool accepted;
        int kbytes;
        EncodeOutcome outcome;
    };
    // The successful case must stay last: the two before it expect `out` not to exist, and nothing
    // deletes the file between cases.
    const Case cases[] = {
        {"cancelled", false, 100, EncodeOutcome::kCancelled},
        {"nothing fits", true, 0, EncodeOutcome::kNoneFits},
        {"fits", true, 100, EncodeOutcome::kEncoded},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        host.saveDefaults.clear();
        host.saveReplies.push_back({c.accepted, out});
        // -1 is neither a quality nor a file size, so it shows whether the call wrote its outputs.
        // Only kEncoded may do so.
        int quality = -1;
        int32_t bytes = -1;
        EXPECT_EQ(list.EncodeCurrentPictureWithinSize(c.kbytes, quality, bytes), c.outcome);
        EXPECT_EQ(host.saveDefaults, (std::vector<std::string>{dir.File("a.jpg")}));
        if (c.outcome != EncodeOutcome::kEncoded) {
            EXPECT_EQ(quality, -1);
            EXPECT_EQ(bytes, -1);
            EXPECT_FALSE(FileExists(out));
            continue;
        }
        EXPECT_EQ(quality, 100);  // a 64 x 64 picture fits in 100 KBytes at any quality
        EXPECT_EQ(bytes, static_cast<int32_t>(ReadFile(out).size()));
    }
}

// Guards against crashes on a tab whose picture was accepted but never loaded.
TEST_F(PictureListTest, BadFilesEndAsTheCheckSaysAndNothingBreaksAfter) {
    const std::string missing = dir.File("missing.bmp");
    Open(missing);
    const std::string oblong = dir.File("oblong.bmp");
    // Taller than wide, where the earlier oblong file was wider than tall, so the square rule is
    // tested both ways. The messages are not cleared between the two files and must appear in the
    // order of opening.
    WriteFile(oblong, BuildBitmap({.width = 16, .height = 32}));
    Open(oblong);
    EXPECT_TRUE(list.empty());
    EXPECT_EQ(host.fakeDisplay.messages, (std::vector<std::string>{UnableToOpenMessage(missing),
                                                                    NotSquareMessage(oblong)}));
}

// Guards against crashes, swaps or files written on a tab whose picture was
// accepted by the check but could not be loaded.
TEST_F(PictureListTest, UnloadedPicturesKeepATabAndEveryCommandIsHarmless) {
    struct Case {
        const char* name;
        BitmapRecipe recipe;
        int32_t expectedSize;
    };
    // The expected size counts pixel bytes only for the 32-bit picture: 16 * 16 * 4 + 54 = 1078.
    // For the 1-bit, 4-bit and 0 x 0 pictures just the 54 header bytes remain.
    const Case cases[] = {
        {"32-bit", {.width = 16, .height = 16, .bitCount = 32, .clrUsed = 0}, 16 * 16 * 4 + 54},
        {"1-bit", {.width = 16, .height = 16, .bitCount = 1, .clrUsed = 2, .colorTableEntries = 2}, 54},
        {"4-bit", {.width = 16, .height = 16, .bitCount = 4, .clrUsed = 16, .colorTableEntries = 16}, 54},
        {"0x0", {.width = 0, .height = 0, .bitCount = 24, .clrUsed = 0}, 54},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.File("unloaded.bmp");
        WriteFile(path, BuildBitmap(c.recipe));
        Open(path);
        // Exactly one tab, because each case closes its picture at the end. The check accepted the
        // file without a message, yet the picture has neither pixels nor a device bitmap.
        ASSERT_EQ(list.tabs.size(), 1u);
        EXPECT_TRUE(host.fakeDisplay.messages.empty());
        Picture& picture = *list.CurrentPicture();
        EXPECT_FALSE(picture.HasPixels());
        EXPECT_EQ(picture.deviceBitmap, nullptr);
        EXPECT_EQ(host.tabLabels.size(), 1u);
        EXPECT_EQ(BitmapFileSize(picture.infoHeader), c.expectedSize);  // from its headers

        list.SelectCurrentPicture();
        // Called twice so that the flag goes on and off again, covering both directions without
        // pixels to draw.
        list.ToggleRectangles(true);
        list.ToggleRectangles(true);
        list.ApplySamplePercentToCurrent();
        picture.SwapRedBlue();
        EXPECT_EQ(picture.deviceBitmap, nullptr);
        host.saveReplies.push_back({true, dir.File("unloaded.jpg")});
        int quality = 75, size = 0;
        list.EncodeCurrentPicture(quality, size);
        // A failed encode sets the size to -1, while a cancelled one leaves it alone. The quality
        // is kept in both cases.
        EXPECT_EQ(size, -1);
        EXPECT_EQ(quality, 75);
        EXPECT_FALSE(FileExists(dir.File("unloaded.jpg")));
        int32_t bytes = 0;
        EXPECT_EQ(list.EncodeCurrentPictureWithinSize(25, quality, bytes), EncodeOutcome::kFailed);
        EXPECT_EQ(bytes, 0);
        EXPECT_FALSE(FileExists(dir.File("unloaded.jpg")));
        // Drops any reply still queued, so that it cannot answer a save dialog in the next case.
        host.saveReplies.clear();
        list.ResizeView(300, 300);
        // Moves the drag position off its start value of -1, so DragTo has a point to drag from.
        list.dragX = 10;
        list.dragY = 10;
        list.DragTo(3, 3);
        list.CloseCurrentPicture();
        EXPECT_TRUE(list.empty());
    }
}

}  // namespace
}  // namespace tarnwell::test
