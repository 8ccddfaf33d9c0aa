// A --force batch raced by someone who plants a link at an output name, or
// swaps the output folder for a link to the inputs' folder, once the batch's
// first file is in place: every input keeps its bytes whatever the timing.
// The links are made beforehand and moved into place by a rename. (Wine's
// Win32 side can neither make nor move a Unix link: batch_race_wine.sh runs
// the same races against the Windows tool from the Unix side.)
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "cli/cli.h"
#include "tests/support/bitmap_builder.h"
#include "tests/support/test_pictures.h"

#ifndef _WIN32
namespace tarnwell::cli {
namespace {

namespace fs = std::filesystem;
using test::BuildBitmap;
using test::ReadFile;
using test::TempDir;
using test::WriteFile;
using Bytes = std::vector<uint8_t>;

constexpr int kTries = 20;
// Enough large pictures that the batch commits its first group well before its last.
constexpr int kLargeInputs = 6;

int RunTool(const std::vector<std::string>& args) {
    std::FILE* out = std::tmpfile();
    std::FILE* err = std::tmpfile();
    const int status = RunCli(args, out, err);
    std::fclose(out);
    std::fclose(err);
    return status;
}

// The folder of one try: lk/ the inputs, o/ the output folder, and the links
// to put in place, spare/zz_small.jpg (to ../lk/zz_small.bmp) and olink (to lk).
fs::path TryFolder(const TempDir& dir, const std::string& kind, int attempt) {
    const fs::path folder = fs::path(dir.path()) / kind / std::to_string(attempt);
    fs::create_directories(folder / "spare");
    fs::create_symlink("../lk/zz_small.bmp", folder / "spare" / "zz_small.jpg");
    fs::create_directory_symlink("lk", folder / "olink");
    return folder;
}

// The bytes of every file in `folder`, by name.
std::map<std::string, Bytes> Contents(const fs::path& folder) {
    std::map<std::string, Bytes> files;
    for (const auto& entry : fs::directory_iterator(folder)) {
        files[entry.path().filename().string()] = ReadFile(entry.path().string());
    }
    return files;
}

// Waits until a JPEG is in `folder` (or the batch ended), then does `attack`.
std::thread Attacker(const fs::path& folder, const std::atomic<bool>& ended, std::function<void()> attack) {
    return std::thread([folder, &ended, attack] {
        for (bool seen = false; !seen && !ended.load();) {
            std::error_code error;
            for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
                seen = seen || it->path().extension() == ".jpg";
            }
            std::this_thread::yield();
        }
        attack();
    });
}

// Runs `args` while `attack` strikes, and checks that lk/ holds exactly the inputs it held.
void RaceAndCheck(const fs::path& folder, const std::vector<std::string>& args, std::function<void()> attack) {
    const std::map<std::string, Bytes> before = Contents(folder / "lk");
    std::atomic<bool> ended{false};
    std::thread attacker = Attacker(folder / "o", ended, attack);
    RunTool(args);
    ended = true;
    attacker.join();
    EXPECT_TRUE(Contents(folder / "lk") == before) << folder.string() << ": an input changed or a file appeared";
}

std::vector<std::string> Inputs(const fs::path& folder, const char* extension) {
    std::vector<std::string> inputs;
    for (const auto& entry : fs::directory_iterator(folder / "lk")) {
        if (entry.path().extension() == extension) inputs.push_back(entry.path().string());
    }
    return inputs;
}

TEST(BatchRace, ALinkPlantedAtAnOutputNameNeverLeadsTheWriteToAnInput) {
    const TempDir dir;
    const Bytes large = BuildBitmap(test::TexturedRecipe(512));
    const Bytes small = BuildBitmap(test::TexturedRecipe(64));
    for (int attempt = 1; attempt <= kTries; ++attempt) {
        const fs::path folder = TryFolder(dir, "link", attempt);
        fs::create_directories(folder / "lk");
        fs::create_directories(folder / "o");
        for (int k = 0; k < kLargeInputs; ++k) WriteFile((folder / "lk" / test::NumberedName("p", k, ".bmp")).string(), large);
        WriteFile((folder / "lk" / "zz_small.bmp").string(), small);
        std::vector<std::string> args = {"encode", "--force", "--jobs", "1", "--out-dir", (folder / "o").string()};
        for (const std::string& input : Inputs(folder, ".bmp")) args.push_back(input);
        RaceAndCheck(folder, args, [&] {
            std::error_code ignored;
            fs::rename(folder / "spare" / "zz_small.jpg", folder / "o" / "zz_small.jpg", ignored);
        });
    }
}

TEST(BatchRace, AnOutputFolderSwappedForALinkToTheInputsDoesNotRedirectTheBatch) {
    const TempDir dir;
    // JPEG inputs, whose outputs in o/ have their names.
    const std::string picture = dir.File("picture.bmp");
    WriteFile(picture, BuildBitmap(test::TexturedRecipe(512)));
    std::vector<Bytes> jpegs;
    for (int k = 0; k < kLargeInputs; ++k) {
        ASSERT_EQ(RunTool({"encode", picture, "-q", std::to_string(50 + k), "-o", dir.File("p.jpg"), "--force"}), 0);
        jpegs.push_back(ReadFile(dir.File("p.jpg")));
    }
    for (int attempt = 1; attempt <= kTries; ++attempt) {
        const fs::path folder = TryFolder(dir, "swap", attempt);
        fs::create_directories(folder / "lk");
        fs::create_directories(folder / "o");
        for (int k = 0; k < kLargeInputs; ++k) {
            WriteFile((folder / "lk" / test::NumberedName("p", k, ".jpg")).string(), jpegs[static_cast<size_t>(k)]);
        }
        std::vector<std::string> args = {"encode", "--force", "--jobs", "1", "--out-dir", (folder / "o").string()};
        for (const std::string& input : Inputs(folder, ".jpg")) args.push_back(input);
        RaceAndCheck(folder, args, [&] {
            std::error_code ignored;
            fs::rename(folder / "o", folder / "o.old", ignored);
            fs::rename(folder / "olink", folder / "o", ignored);
        });
#ifndef _WIN32
        // Once swapped, what the batch wrote went into the folder it opened, now o.old: every output.
        if (fs::exists(folder / "o.old")) {
            EXPECT_EQ(Contents(folder / "o.old").size(), size_t{kLargeInputs});
        }
#endif
    }
}

}  // namespace
}  // namespace tarnwell::cli
#endif
