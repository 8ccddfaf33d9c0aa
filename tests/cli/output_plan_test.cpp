// Output planning: an output is refused when it is an input or an earlier
// input's output under another name, through a hard link, or (POSIX) through
// a symbolic link; decided before anything is coded.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#endif

#include <cstring>

#include <filesystem>
#include <string>
#include <vector>

#include "cli/output_plan.h"
#include "tests/support/bitmap_builder.h"

namespace tarnwell::cli {
namespace {

using test::TempDir;
using test::WriteFile;
namespace fs = std::filesystem;

// Builds the options directly, without the command-line parser. `force` is set so that an output
// that merely exists is no reason to refuse; what remains are refusals for what the output is. A
// test that needs the other setting changes it afterwards.
CliOptions Encode(std::vector<std::string> inputs, std::string output = "", std::string outDir = "") {
    CliOptions options;
    options.command = Command::kEncode;
    options.inputs = std::move(inputs);
    options.output = std::move(output);
    options.outDir = std::move(outDir);
    options.force = true;
    return options;
}

TEST(PlanOutputs, RefusesAnInputOrAnEarlierOutputByAnyName) {
    TempDir dir;
    fs::create_directory(dir.File("sub"));
    const std::string a = dir.File("a.bmp"), b = dir.File("b.bmp");
    WriteFile(a, {1});
    WriteFile(b, {2});
    // The two names share neither stem nor extension, so only the identity of the file behind them
    // can show that writing hard.jpg would overwrite the input.
    fs::create_hard_link(a, dir.File("hard.jpg"));
    WriteFile(dir.File("one.jpg"), {3});
    fs::create_hard_link(dir.File("one.jpg"), dir.File("two.jpg"));
    struct Case {
        const char* name;
        CliOptions options;
        std::vector<std::string> refusals;  // words of each input's refusal; "" for none
    };
    // `refusals` has one entry for each input, in the order of the inputs. With one input given
    // twice, both names lead to a.jpg in sub: the first keeps the output, so its entry is empty,
    // and the second is refused with both names in the message.
    const std::vector<Case> cases = {
        {"the input's own name", Encode({a}, a), {"refusing to replace the input file " + a}},
        {"the input through . and ..", Encode({a}, dir.File("sub/.././a.bmp")), {"refusing to replace the input file"}},
#ifdef _WIN32
        {"the input in other letter case", Encode({a}, dir.File("A.BMP")), {"refusing to replace the input file"}},
#endif
        {"a hard link to the input", Encode({a}, dir.File("hard.jpg")), {"refusing to replace the input file " + a}},
        {"another input's name", Encode({a, b}, "", ""), {"", ""}},
        {"one input twice, by two names, into one folder",
         Encode({a, dir.File("sub/../a.bmp")}, "", dir.File("sub")),
         {"", "both " + a + " and " + dir.File("sub/../a.bmp") + " would write it; " + a + " is written, " +
                  dir.File("sub/../a.bmp") + " is not"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const OutputPlan plan = PlanOutputs(c.options);
        // Has to stop the test on a mismatch, since the loop below indexes both vectors by the
        // same `i`.
        ASSERT_EQ(plan.refusals.size(), c.refusals.size());
        for (size_t i = 0; i < c.refusals.size(); ++i) {
            // Needs a branch of its own: searching for an empty string succeeds in every text, so
            // the search below would let any refusal pass.
            if (c.refusals[i].empty()) {
                EXPECT_EQ(plan.refusals[i], "") << i;
            } else {
                EXPECT_NE(plan.refusals[i].find(c.refusals[i]), std::string::npos) << i << ": " << plan.refusals[i];
            }
        }
    }
    // Two outputs that are one file through a hard link: only the first is written.
    CliOptions linked = Encode({a, b});
    // The counterpart to the linked case: a.jpg and b.jpg do not exist in sub, so two different
    // names there are two different outputs.
    linked.outDir = dir.File("sub");
    OutputPlan plan = PlanOutputs(linked);
    EXPECT_EQ(plan.refusals[0], "");
    EXPECT_EQ(plan.refusals[1], "");
    fs::create_directory(dir.File("o"));
    WriteFile(dir.File("o/a.jpg"), {4});
    // Both outputs must exist before planning, as two names of one file; their paths alone,
    // o/a.jpg and o/b.jpg, show no clash.
    fs::create_hard_link(dir.File("o/a.jpg"), dir.File("o/b.jpg"));
    linked.outDir = dir.File("o");
    plan = PlanOutputs(linked);
    EXPECT_EQ(plan.refusals[0], "");
    EXPECT_EQ(plan.refusals[1], plan.outputs[1] + ": both " + a + " and " + b + " would write it; " + a +
                                    " is written, " + b + " is not");
}

#ifndef _WIN32
// Regression: a FIFO, socket, device, folder or dangling link at the output
// was "already exists (--force replaces it)", and --force then refused it.
TEST(PlanOutputs, SaysWhatIsThereWhenItIsNeverReplaced) {
    TempDir dir;
    const std::string input = dir.File("in.bmp");
    WriteFile(input, {1});
    fs::create_directory(dir.File("folder.jpg"));
    // Opening a FIFO for reading normally waits for a writer, and none comes here, so a plan that
    // looked at the output by opening it would hang.
    ASSERT_EQ(mkfifo(dir.File("fifo.jpg").c_str(), 0600), 0);
    fs::create_symlink(dir.File("nowhere"), dir.File("dangling.jpg"));
    const int socketFd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The relative target is resolved from the link's own folder, which makes the link lead to
    // itself.
    std::filesystem::create_symlink("loop.jpg", dir.File("loop.jpg"));  // a link to itself
    const std::string socketPath = dir.File("socket.jpg");
    // `sun_path` is a short fixed array and strcpy checks no length. Strictly less leaves room for
    // the closing NUL; a temporary folder with a very long path ends the test here.
    ASSERT_LT(socketPath.size(), sizeof address.sun_path);
    std::strcpy(address.sun_path, socketPath.c_str());
    // It is bind that creates the socket's name in the folder; no listening is needed for it to be
    // found there.
    ASSERT_EQ(bind(socketFd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    struct Case {
        std::string output;
        std::string said;
    };
    const Case cases[] = {
        {dir.File("folder.jpg"), "a folder is there, not a file; it is never replaced"},
        {dir.File("fifo.jpg"), "a FIFO is there, not a file; it is never replaced"},
        {socketPath, "a socket is there, not a file; it is never replaced"},
        {"/dev/null", "a character device is there, not a file; it is never replaced"},
        {dir.File("dangling.jpg"), "a symbolic link to a file that does not exist is there; it is never replaced"},
        {dir.File("loop.jpg"), "a loop of symbolic links is there (they lead back to themselves); it is never replaced"},
    };
    // The answer must be the same with and without `force`. The whole message is compared, so an
    // added hint that --force would help fails the test too.
    for (const Case& c : cases) {
        for (const bool force : {false, true}) {
            SCOPED_TRACE(c.output + (force ? " --force" : ""));
            CliOptions options = Encode({input}, c.output);
            options.force = force;
            EXPECT_EQ(PlanOutputs(options).refusals[0], c.output + ": " + c.said);
        }
    }
    close(socketFd);
}
#endif

}  // namespace
}  // namespace tarnwell::cli
