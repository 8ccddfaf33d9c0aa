// The README's recipes for a batch over many machines, run as they are
// written with GNU parallel on this machine (hosts ":"): every output and every
// JSON line must equal one local run of the whole batch.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>

#include "tests/oracles/tools.h"
#include "tests/support/bitmap_builder.h"
#include "tests/support/test_pictures.h"

namespace tarnwell::test {
namespace {

// The shell block after each "<!-- recipe:" line of the README, its 20K
// target made 1K so that the small pictures here get qualities below 100.
std::vector<std::string> Recipes() {
    const std::vector<uint8_t> bytes = ReadFile(std::string(TARNWELL_SOURCE_DIR) + "/README.md");
    const std::string readme(bytes.begin(), bytes.end());
    std::vector<std::string> recipes;
    for (size_t at = readme.find("<!-- recipe:"); at != std::string::npos; at = readme.find("<!-- recipe:", at + 1)) {
        const size_t start = readme.find("```sh\n", at) + 6;
        std::string recipe = readme.substr(start, readme.find("```", start) - start);
        const size_t size = recipe.find("-s 20K");
        if (size != std::string::npos) recipe.replace(size, 6, "-s 1K");
        recipes.push_back("{ " + recipe + "}");
    }
    return recipes;
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// A JSON line without its "output" member, which names where the file went.
std::string WithoutOutput(const std::string& line) {
    const size_t at = line.find(", \"output\": ");
    if (at == std::string::npos) return line;
    return line.substr(0, at) + line.substr(line.find(", \"side\"", at));
}

TEST(ParallelRecipe, EachRecipeCodesTheBatchAsOneLocalRunDoes) {
    ASSERT_TRUE(RunTool("command -v parallel >/dev/null")) << "GNU parallel is missing (scripts/setup installs it)";
    const std::vector<std::string> recipes = Recipes();
    ASSERT_EQ(recipes.size(), 2u);
    TempDir dir;
    const std::string root = dir.File("batch");
    std::filesystem::create_directories(root + "/scans/sub");
    // 200 small pictures, grey and colour, some a folder down; names unique.
    for (int i = 0; i < 200; ++i) {
        BitmapRecipe recipe = TexturedRecipe(16 + 8 * (i % 5), i % 3 == 0 ? 24 : 8);
        recipe.pixel = [i](size_t k) { return static_cast<uint8_t>((k * (7 + i % 11) + (k * k) % (13 + i)) & 0xFF); };
        WriteFile(root + (i % 4 == 0 ? "/scans/sub/p" : "/scans/p") + std::to_string(i) + ".bmp", BuildBitmap(recipe));
    }
    const std::string names = Output("cd " + Quoted(root) + " && find scans -name '*.bmp'");
    ASSERT_EQ(Lines(names).size(), 200u);
    const std::string tool = TARNWELL_CLI_PATH;
    const std::string folder = std::filesystem::path(tool).parent_path().string();
    // GNU parallel keeps its state in PARALLEL_HOME (~/.parallel otherwise): here, in the test's folder.
    const std::string shell = "cd " + Quoted(root) + " && export PATH=" + Quoted(folder) + ":\"$PATH\" PARALLEL_HOME=" +
                              Quoted(dir.File("parallel-home")) + " && ";

    // One local run of the whole batch.
    ASSERT_TRUE(RunTool(shell + "mkdir local && find scans -name '*.bmp' | tarnwell encode --files-from - -s 1K "
                                "--out-dir local --json > local.jsonl"));
    const std::vector<std::string> local = Lines(Output("cat " + Quoted(root + "/local.jsonl")));
    ASSERT_EQ(local.size(), 200u);
    const size_t belowHundred = std::count_if(local.begin(), local.end(), [](const std::string& line) {
        return line.find("\"quality\": 100,") == std::string::npos;
    });
    EXPECT_GT(belowHundred, 100u);  // the rate curve chose the qualities
    const auto base = [](const std::string& path) { return std::filesystem::path(path).stem().string(); };

    // The shared folder: batches of names through --files-from, outputs in small/.
    WriteFile(root + "/hosts", {':', '\n'});
    ASSERT_TRUE(RunTool(shell + "mkdir small && " + recipes[0])) << recipes[0];
    std::vector<std::string> shared = Lines(Output("cat " + Quoted(root + "/report.jsonl")));
    ASSERT_EQ(shared.size(), 200u);
    for (size_t i = 0; i < shared.size(); ++i) {
        EXPECT_EQ(WithoutOutput(shared[i]), WithoutOutput(local[i]));
    }
    // Files sent and returned: each output beside its picture.
    ASSERT_TRUE(RunTool(shell + "rm report.jsonl && " + recipes[1])) << recipes[1];
    std::vector<std::string> sent = Lines(Output("cat " + Quoted(root + "/report.jsonl")));
    ASSERT_EQ(sent.size(), 200u);
    for (size_t i = 0; i < sent.size(); ++i) {
        EXPECT_EQ(WithoutOutput(sent[i]), WithoutOutput(local[i]));
    }
    for (const std::string& name : Lines(names)) {
        SCOPED_TRACE(name);
        const std::vector<uint8_t> expected = ReadFile(root + "/local/" + base(name) + ".jpg");
        ASSERT_FALSE(expected.empty());
        EXPECT_EQ(ReadFile(root + "/small/" + base(name) + ".jpg"), expected);
        EXPECT_EQ(ReadFile(root + "/" + name.substr(0, name.size() - 4) + ".jpg"), expected);
    }
}

}  // namespace
}  // namespace tarnwell::test
