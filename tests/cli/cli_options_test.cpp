/*
 * Checks how a command line becomes a CliOptions or a usage error, how an output path is derived
 * from an input, and how text and numbers come out as JSON. Nearly all of it is tables of rows
 * walked by a loop. Accepted lines go through ParseCommandLine and are compared either as the one
 * line of text that Summary makes or, for the size and strip options, field by field. Refused
 * lines go through twice: ParseCommandLine gives the reason, then RunCli must print that same
 * reason. Each parse starts from a new CliOptions, so a row can be added or moved without regard
 * to the others.
 */
#include "cli/cli_options.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <limits>

#include "cli/cli.h"
#include "cli/json_text.h"
#include "cli/option_table.h"
#include "cli/output_name.h"
#include "files/file_path.h"
#include "tests/support/bitmap_builder.h"

namespace tarnwell::cli {
namespace {

// What a parse produced, in one line that a table row can spell out.
std::string Summary(const CliOptions& o) {
    // The three arrays are indexed by the enums' numeric values, so their order has to follow the
    // declarations of Command, EncodeMode and Verbosity. An enumerator inserted in the middle
    // shifts the words, and one added at the end reads past the array until its word is added
    // here.
    const char* commands[] = {"none", "info", "curve", "encode"};
    const char* modes[] = {"q", "s", "max"};
    const char* verbosity[] = {"quiet", "normal", "verbose"};
    std::string text = commands[static_cast<int>(o.command)];
    if (o.help) text += " help";
    if (o.version) text += " version";
    // The mode always has a value for encode, since no mode means quality 75, so it is shown only
    // where it matters. A line that asks for help stays "encode help", without a "q=75" that
    // nobody typed.
    if (o.command == Command::kEncode && !o.help) {
        // One number stands for whichever mode is set: quality for -q, and kbytes for both -s and
        // --max-size, which differ only in the word before it. So "-s 1M" reads "s=1024" and
        // "--max-size 20480B" reads "max=20".
        text += std::string(" ") + modes[static_cast<int>(o.mode)] + "=" +
                std::to_string(o.mode == EncodeMode::kQuality ? o.quality : o.kbytes);
    }
    // From here on a field is printed only when it differs from its default, which keeps the rows
    // short and makes an option set by mistake show up as extra text. A field that is not printed
    // here goes unnoticed by the table; the size, strip and strip-kind fields are such, and have a
    // test of their own.
    if (!o.output.empty()) text += " o=" + o.output;
    if (!o.outDir.empty()) text += " dir=" + o.outDir;
    if (o.force) text += " force";
    if (o.json) text += " json";
    // The "normal" entry is never printed; it only holds the place between quiet and verbose so
    // that the index stays right.
    if (o.verbosity != Verbosity::kNormal) text += std::string(" ") + verbosity[static_cast<int>(o.verbosity)];
    // The 15 is written out rather than read from the option table. If the default changes, rows
    // that do not give --sample-percent gain a " p=" and fail until this number follows.
    if (o.samplePercent != 15) text += " p=" + std::to_string(o.samplePercent);
    // The default comes from the option table, so an absent seed and one equal to the default both
    // print nothing. A row can therefore not tell "--seed" with the default value from no --seed
    // at all; rows use other numbers, such as 7, 12 and 0.
    if (o.seed && o.seed != FindOption("--seed")->defaultValue) text += " seed=" + std::to_string(*o.seed);
    if (o.predict) text += " predict";
    if (o.jobs != 0) text += " jobs=" + std::to_string(o.jobs);
    if (o.dryRun) text += " dry-run";
    // The -0 flag is shown only beside the list it belongs to. If nullSeparated were set without
    // filesFrom, the text would not show it; the parser's refusal of that pair is checked in the
    // table of usage errors.
    if (!o.filesFrom.empty()) text += " from=" + o.filesFrom + (o.nullSeparated ? " -0" : "");
    // Brackets mark where each input begins and ends, and the inputs keep the order of the command
    // line. That is how "info -- --json -" can be seen to give two file names, "[--json] [-]", and
    // no JSON option.
    for (const std::string& input : o.inputs) text += " [" + input + "]";
    return text;
}

// Rows compare the whole summary, not a part of it, so an option that also changes some other
// printed field fails. Spellings of one option share a result: "-q75" and "--quality=75" both give
// "q=75". A short option takes everything attached to it as its value, so "-o=x.jpg" names the
// file "=x.jpg" and the summary reads "o==x.jpg".
TEST(ParseCommandLine, AcceptsEveryFormOfTheOptions) {
    const struct {
        std::vector<std::string> args;
        // An empty summary marks a line that must be refused. No accepted line can give an empty
        // text, because Summary starts with the command's word, "none" at the least.
        const char* summary;
    } cases[] = {
        {{"encode", "a.bmp", "-q", "0", "-o", "a.jpg"}, "encode q=0 o=a.jpg [a.bmp]"},
        {{"encode", "-q", "100", "a.bmp", "b.bmp"}, "encode q=100 [a.bmp] [b.bmp]"},
        {{"encode", "a.bmp", "-s", "25", "--seed", "7", "--sample-percent", "40"}, "encode s=25 p=40 seed=7 [a.bmp]"},
        {{"encode", "a.bmp", "b.bmp", "--max-size", "10", "--out-dir", "d", "--force", "--json"},
         "encode max=10 dir=d force json [a.bmp] [b.bmp]"},
        {{"curve", "a.bmp", "--sample-percent", "100", "--json"}, "curve json p=100 [a.bmp]"},
        {{"curve", "a.bmp", "--seed", "12", "--sample-percent", "1"}, "curve p=1 seed=12 [a.bmp]"},
        {{"info", "a.bmp", "b.bmp", "c.bmp"}, "info [a.bmp] [b.bmp] [c.bmp]"},
        {{"encode", "a.bmp", "-q", "5", "--predict", "--jobs", "3"}, "encode q=5 predict jobs=3 [a.bmp]"},
        {{"info", "a.bmp", "--jobs=1"}, "info jobs=1 [a.bmp]"},
        // --name=value beside --name value, long forms beside short ones, attached short values.
        {{"encode", "--quality=75", "--output=x.jpg", "a.bmp"}, "encode q=75 o=x.jpg [a.bmp]"},
        {{"encode", "--size", "30", "--output", "x.jpg", "a.bmp"}, "encode s=30 o=x.jpg [a.bmp]"},
        {{"encode", "-q75", "a.bmp", "--max-size=3"}, ""},  // two modes: refused below
        {{"encode", "-q75", "a.bmp"}, "encode q=75 [a.bmp]"},
        {{"encode", "--max-size=3", "--out-dir=o", "--sample-percent=5", "--seed=0", "a.bmp"},
         "encode max=3 dir=o p=5 seed=0 [a.bmp]"},
        {{"encode", "-s", "8", "-o=x.jpg", "a.bmp"}, "encode s=8 o==x.jpg [a.bmp]"},
        // "--" ends the options; "-" is standard input and, for -o, standard output.
        {{"encode", "-q", "5", "-o", "x.jpg", "--", "-a.bmp"}, "encode q=5 o=x.jpg [-a.bmp]"},
        {{"info", "--", "--json", "-"}, "info [--json] [-]"},
        {{"encode", "-", "-q", "5", "-o", "-"}, "encode q=5 o=- [-]"},
        {{"encode", "-", "-q", "5", "-o-"}, "encode q=5 o=- [-]"},
        {{"info", "-", "--quiet"}, "info quiet [-]"},
        {{"curve", "a.bmp", "--verbose", "--json"}, "curve json verbose [a.bmp]"},
        // --quiet keeps the JSON lines: it only drops warnings and progress.
        {{"info", "a.bmp", "--quiet", "--json"}, "info json quiet [a.bmp]"},
        // No mode is quality 75, as cjpeg's default.
        {{"encode", "a.bmp"}, "encode q=75 [a.bmp]"},
        {{"encode", "a.bmp", "--predict", "--dry-run"}, "encode q=75 predict dry-run [a.bmp]"},
        // Sizes in KBytes of 1024 bytes, with or without a unit, letters in either case.
        {{"encode", "a.bmp", "-s", "20k"}, "encode s=20 [a.bmp]"},
        {{"encode", "a.bmp", "-s20K"}, "encode s=20 [a.bmp]"},
        {{"encode", "a.bmp", "--size=20KB"}, "encode s=20 [a.bmp]"},
        {{"encode", "a.bmp", "--max-size", "20KiB"}, "encode max=20 [a.bmp]"},
        {{"encode", "a.bmp", "--max-size", "20480B"}, "encode max=20 [a.bmp]"},
        {{"encode", "a.bmp", "-s", "1M"}, "encode s=1024 [a.bmp]"},
        {{"encode", "a.bmp", "-s", "1MB"}, "encode s=1024 [a.bmp]"},
        {{"encode", "a.bmp", "-s", "1mib"}, "encode s=1024 [a.bmp]"},
        {{"encode", "a.bmp", "-s", "1953M"}, "encode s=1999872 [a.bmp]"},
        // The names may come from a list, read later; -0 says how they end.
        {{"info", "--files-from", "list.txt"}, "info from=list.txt"},
        {{"encode", "a.bmp", "--files-from=-", "-0", "--out-dir", "d"}, "encode q=75 dir=d from=- -0 [a.bmp]"},
        // Help and version, whatever else the line holds.
        {{"--help"}, "none help"},
        {{"-h"}, "none help"},
        {{"help"}, "none help"},
        {{"help", "encode"}, "encode help"},
        {{"encode", "--help"}, "encode help"},
        {{"curve", "-h", "--bogus"}, "curve help"},
        {{"info", "--bogus", "--help"}, "info help"},
        {{"--version"}, "none version"},
        {{"-V"}, "none version"},
    };
    // The result is kept in a variable because a row may expect either outcome. An accepted row
    // uses ASSERT, which ends the whole test at the first refusal, since a summary of half-filled
    // options would say nothing useful.
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        CliOptions options;
        std::string error;
        const bool parsed = ParseCommandLine(c.args, &options, &error);
        if (std::string(c.summary).empty()) {
            EXPECT_FALSE(parsed);
            continue;
        }
        ASSERT_TRUE(parsed) << error;
        EXPECT_EQ(Summary(options), c.summary);
    }
}

// The size options and --strip with kinds, as the parser records them.
TEST(ParseCommandLine, TakesTheSizeOptionsAndTheKindsToStrip) {
    // Each row lists only the fields its line should set; members left out of the braces keep
    // their defaults. As the loop compares every listed field of the size, "--resize 800x" also
    // proves that height, maxSide and percent stay unset.
    const struct {
        std::vector<std::string> args;
        SizeRequest size;
        // A bare --strip and a --strip with kinds are recorded apart: the first sets this flag and
        // leaves the kinds empty, the second sets only the kinds it names.
        bool stripAll;
        StripKinds kinds;
        std::vector<std::string> inputs;
    } cases[] = {
        {{"encode", "a.jpg", "--max-side", "2048"}, {.maxSide = 2048}, false, {}, {"a.jpg"}},
        {{"encode", "a.jpg", "--resize", "800x600"}, {.width = 800, .height = 600}, false, {}, {"a.jpg"}},
        {{"encode", "a.jpg", "--resize=800x"}, {.width = 800}, false, {}, {"a.jpg"}},
        {{"encode", "a.jpg", "--resize", "x600"}, {.height = 600}, false, {}, {"a.jpg"}},
        {{"encode", "a.jpg", "--scale", "50%"}, {.percent = 50}, false, {}, {"a.jpg"}},
        {{"encode", "a.jpg", "--scale", "250", "--upscale"}, {.percent = 250, .upscale = true}, false, {}, {"a.jpg"}},
        {{"encode", "a.jpg", "--strip"}, {}, true, {}, {"a.jpg"}},
        // The next argument is taken as kinds only when it names nothing else.
        {{"encode", "--strip", "gps,thumbnail", "a.jpg"}, {}, false, {.gps = true, .thumbnail = true}, {"a.jpg"}},
        {{"encode", "--strip", "a.jpg"}, {}, true, {}, {"a.jpg"}},
        {{"encode", "--strip=exif,xmp,icc,comment", "a.jpg"}, {}, false,
         {.exif = true, .xmp = true, .icc = true, .comment = true}, {"a.jpg"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        CliOptions options;
        std::string error;
        ASSERT_TRUE(ParseCommandLine(c.args, &options, &error)) << error;
        EXPECT_EQ(options.size.maxSide, c.size.maxSide);
        EXPECT_EQ(options.size.width, c.size.width);
        EXPECT_EQ(options.size.height, c.size.height);
        EXPECT_EQ(options.size.percent, c.size.percent);
        EXPECT_EQ(options.size.upscale, c.size.upscale);
        EXPECT_EQ(options.strip, c.stripAll);
        const StripKinds& k = options.stripKinds;
        // The six flags are compared as one list, so a failure prints them together. Both lists
        // must keep the same order, and a new kind has to be added to both or it goes unchecked.
        EXPECT_EQ(std::vector<bool>({k.exif, k.gps, k.xmp, k.icc, k.comment, k.thumbnail}),
                  std::vector<bool>({c.kinds.exif, c.kinds.gps, c.kinds.xmp, c.kinds.icc, c.kinds.comment, c.kinds.thumbnail}));
        // The inputs show whether --strip took the argument after it. With "--strip gps,thumbnail
        // a.jpg" only a.jpg may remain, while with "--strip a.jpg" the name must still be here and
        // not have been read as a kind.
        EXPECT_EQ(options.inputs, c.inputs);
    }
}

TEST(ParseCommandLine, UsageErrorsSayWhatIsWrongAndExitTwo) {
    // Sizes are refused for different reasons. "1954M" is 1954 x 1024 = 2000896 KBytes, past the
    // limit of 2000000, while 1953M (1999872) is accepted above. "20000B" is no multiple of 1024.
    // In "1.5M" the number ends at the point, so ".5M" is reported as the unit. The 20-digit
    // number is beyond 64 bits and is called "not a size" rather than out of range.
    const struct {
        std::vector<std::string> args;
        // A part of the message is enough here, so a row can pin the words that matter, such as
        // the spelling of the option as typed: "-q takes" for -q and "--quality takes" for the
        // long form.
        const char* says;
    } cases[] = {
        {{}, "no command"},
        {{"convert", "a.bmp"}, "unknown command convert"},
        {{"-q", "5", "a.bmp"}, "give a command before the options"},
        {{"help", "bogus"}, "help takes one command name"},
        {{"--version", "x"}, "--version takes no other argument"},
        {{"-V", "info"}, "-V takes no other argument"},
        {{"encode", "a.bmp", "-q", "50", "-s", "20"}, "give at most one of -q, -s and --max-size"},
        {{"encode", "a.bmp", "-q", "50", "--quality=60"}, "give at most one of"},
        {{"encode", "a.bmp", "-q", "101"}, "-q takes a whole number from 0 to 100, not \"101\""},
        {{"encode", "a.bmp", "-q", "-1"}, "-q takes a whole number from 0 to 100, not \"-1\""},
        {{"encode", "a.bmp", "--quality=-1"}, "--quality takes a whole number from 0 to 100, not \"-1\""},
        {{"encode", "a.bmp", "-q", "5x"}, "not \"5x\""},
        {{"encode", "a.bmp", "-q", " 5"}, "not \" 5\""},
        {{"encode", "a.bmp", "-q"}, "-q needs a value"},
        {{"encode", "a.bmp", "--quality="}, "not \"\""},
        {{"encode", "a.bmp", "-s", "0"}, "-s takes a size from 1 to 2000000 KBytes"},
        {{"encode", "a.bmp", "--size=2000001"}, "--size takes a size from 1 to 2000000 KBytes"},
        {{"encode", "a.bmp", "-s", "1954M"}, "not \"1954M\": out of range"},
        {{"encode", "a.bmp", "-s", "0K"}, "not \"0K\": out of range"},
        {{"encode", "a.bmp", "--max-size", "-3"}, "--max-size takes a size from 1"},
        {{"encode", "a.bmp", "-s", "20G"}, "not \"20G\": the unit G is none of K, KB, KiB, M, MB, MiB and B"},
        {{"encode", "a.bmp", "-s", "20kbit"}, "the unit kbit is none of"},
        {{"encode", "a.bmp", "-s", "1.5M"}, "the unit .5M is none of"},
        {{"encode", "a.bmp", "-s", "20 K"}, "the unit  K is none of"},
        {{"encode", "a.bmp", "-s", "K"}, "not \"K\": not a size"},
        {{"encode", "a.bmp", "-s", "20000B"}, "sizes are whole KBytes of 1024 bytes, and 20000 bytes is not one"},
        {{"encode", "a.bmp", "-s", "99999999999999999999"}, "not a size"},
        {{"info", "a.bmp", "-0"}, "-0 goes with --files-from"},
        {{"info", "a.bmp", "--dry-run"}, "--dry-run is not an option of info"},
        {{"info", "--files-from"}, "--files-from needs a value"},
        {{"encode", "a.bmp", "b.bmp", "-q", "5", "-o", "x.jpg"}, "-o takes one input only"},
        {{"encode", "a.bmp", "b.bmp", "-q", "5", "-o", "-"}, "-o takes one input only"},
        {{"encode", "a.bmp", "-q", "5", "-o", "x.jpg", "--out-dir", "d"}, "-o and --out-dir exclude each other"},
        {{"encode", "a.bmp", "-q", "5", "--output="}, "--output needs a value"},
        {{"encode", "a.bmp", "-q", "5", "--out-dir"}, "--out-dir needs a value"},
        {{"encode", "-q", "5"}, "no input file"},
        {{"encode", "-q", "5", "--"}, "no input file"},
        {{"encode", "a.bmp", "-q", "5", "--bogus"}, "unknown option --bogus"},
        {{"encode", "a.bmp", "-q", "5", "--bogus=1"}, "unknown option --bogus"},
        {{"encode", "a.bmp", "-x"}, "unknown option -x"},
        {{"encode", "a.bmp", "-q", "5", "--force=yes"}, "--force takes no value"},
        {{"info", "a.bmp", "--json=1"}, "--json takes no value"},
        {{"encode", "a.bmp", "-q", "5", "--sample-percent", "0"}, "--sample-percent takes a whole number from 1 to 100"},
        {{"curve", "a.bmp", "--sample-percent", "101"}, "--sample-percent takes"},
        {{"curve", "a.bmp", "--seed", "-1"}, "--seed takes a whole number from 0"},
        {{"curve", "a.bmp", "-q", "5"}, "-q is not an option of curve"},
        {{"info", "a.bmp", "--seed", "1"}, "--seed is not an option of info"},
        {{"info", "a.bmp", "--force"}, "--force is not an option of info"},
        {{"info", "a.bmp", "--jobs", "0"}, "--jobs takes a whole number from 1 to 1024"},
        {{"encode", "a.bmp", "-q", "5", "--jobs"}, "--jobs needs a value"},
        {{"encode", "a.bmp", "--max-size", "5", "--predict"}, "--predict goes with -q"},
        {{"info", "a.bmp", "--predict"}, "--predict is not an option of info"},
        {{"info", ""}, "an empty file name"},
        {{"info", "-", "-"}, "standard input (-) can be read only once"},
        {{"encode", "-", "a.bmp", "-q", "5"}, "standard input (-) has no name to derive an output from"},
        {{"encode", "-", "-q", "5", "--out-dir", "d"}, "give it alone (its JPEG goes to standard output), or with -o FILE"},
        {{"encode", "-", "-q", "5", "--suffix", "-s"}, "standard input (-) has no name to derive an output from"},
        {{"encode", "a.bmp", "-q", "5", "--force", "--skip-existing"}, "--force and --skip-existing exclude each other"},
        {{"info", "a.bmp", "--skip-existing"}, "--skip-existing is not an option of info"},
        {{"encode", "in.png", "-q", "75", "-o", "a.jpg", "--suffix", "-s"}, "-o and --suffix exclude each other"},
        {{"encode", "in.png", "-q", "75", "--suffix", "d/x"}, "--suffix takes text for the end of the name"},
        {{"encode", "in.png", "-q", "75", "--background", "#12345"}, "--background takes a colour as #RRGGBB"},
        {{"info", "in.png", "--max-pixels", "0"}, "--max-pixels takes a whole number from 1 to 4290250000"},
        {{"info", "in.png", "--strip"}, "--strip is not an option of info"},
        {{"encode", "a.bmp", "--sample", "4x4"}, "--sample takes 2x2, 2x1 or 1x1 (4:2:0, 4:2:2, 4:4:4), not \"4x4\""},
        {{"encode", "a.bmp", "--sample=1X1"}, "--sample takes 2x2, 2x1 or 1x1"},
        {{"encode", "a.bmp", "--sample"}, "--sample needs a value"},
        {{"encode", "a.bmp", "--optimize=1"}, "--optimize takes no value"},
        {{"curve", "a.bmp", "--progressive"}, "--progressive is not an option of curve"},
        {{"encode", "in.jpg", "--max-side", "0"}, "--max-side takes a whole number from 1 to 65500, not \"0\""},
        {{"encode", "in.jpg", "--resize", "0x0"}, "--resize takes WxH, Wx or xH with sides from 1 to 65500 (800x600, "
                                                  "800x, x600), not \"0x0\": a picture cannot fit in no pixels"},
        {{"encode", "in.jpg", "--resize", "800"}, "not \"800\": not such a box"},
        {{"encode", "in.jpg", "--resize", "-5x10"}, "not such a box"},
        {{"encode", "in.jpg", "--scale", "0%"}, "--scale takes a percentage above 0 (50% or 50), not \"0%\""},
        {{"encode", "in.jpg", "--scale", "half"}, "--scale takes a percentage above 0"},
        {{"encode", "in.jpg", "--scale", "150%"}, "--scale 150% enlarges the picture: add --upscale"},
        {{"encode", "in.jpg", "--max-side", "800", "--scale", "50%"}, "give at most one of --max-side, --resize and --scale"},
        {{"encode", "in.jpg", "--resize", "800x", "--resize", "x600"}, "give at most one of --max-side, --resize and --scale"},
        {{"encode", "in.jpg", "--upscale"}, "--upscale goes with --max-side, --resize or --scale"},
        {{"encode", "in.jpg", "--min-quality", "70"}, "--min-quality goes with --max-size"},
        {{"encode", "in.jpg", "-q", "80", "--min-quality", "70"}, "--min-quality goes with --max-size"},
        {{"encode", "in.jpg", "--max-size", "200k", "--min-quality", "101"}, "--min-quality takes a whole number from 0 to 100"},
        {{"encode", "in.jpg", "--strip=gps,colour"}, "--strip takes kinds of metadata from exif, gps, xmp, icc, comment, "
                                                     "thumbnail, not \"colour\""},
        {{"info", "in.jpg", "--max-side", "80"}, "--max-side is not an option of info"},
    };
    // Every row is checked at two levels, the parser alone and then the tool with the same
    // arguments. The files named in the rows are not created: the refusal has to come before an
    // input is opened, or the status would be that of a failed input and not kExitUsage.
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        CliOptions options;
        std::string error;
        EXPECT_FALSE(ParseCommandLine(c.args, &options, &error));
        EXPECT_NE(error.find(c.says), std::string::npos) << error;
        // The tool itself: exit status 2, the reason and the usage on stderr, nothing on stdout.
        test::TempDir dir;
        const std::string outPath = dir.File("out.txt"), errPath = dir.File("err.txt");
        std::FILE* out = std::fopen(outPath.c_str(), "wb");
        std::FILE* err = std::fopen(errPath.c_str(), "wb");
        EXPECT_EQ(RunCli(c.args, out, err), kExitUsage);
        // Both streams are closed before the files are read, because stdio may still hold the text
        // in its buffers and the comparison would then see a short or empty file.
        std::fclose(out);
        std::fclose(err);
        const std::vector<uint8_t> printed = test::ReadFile(errPath);
        const std::string text(printed.begin(), printed.end());
        // rfind with position 0 can match only at the start, so this is a test for a prefix. The
        // message must come first, word for word as the parser gave it, followed at once by the
        // usage; the rest of the usage text is left open.
        EXPECT_EQ(text.rfind("tarnwell: " + error + "\nusage: tarnwell ", 0), 0u) << text;
        EXPECT_TRUE(test::ReadFile(outPath).empty());
    }
}

TEST(OutputPathFor, NamesTheOutputBesideTheInputOrInTheFolder) {
    struct Case {
        const char* input;
        const char* output;
        const char* outDir;
        // Expected paths are written with '/' and converted before the comparison, so one table
        // serves systems with either separator.
        std::string expected;
    };
    // The rows fix the order of precedence. A given output is used as it stands, whatever the
    // input's folder. Otherwise only the last component loses its extension, and outDir, with or
    // without a closing separator, replaces the input's folder. In "v1.2/scan" the dot belongs to
    // the folder, so the result is "out/scan.jpg" and not a name cut at "v1".
    const Case cases[] = {
        {"pic.bmp", "", "", "pic.jpg"},
        {"dir/Pic.BMP", "", "", "dir/Pic.jpg"},
        {"archive.dib", "", "", "archive.jpg"},
        {"ab", "", "", "ab.jpg"},
        // The name of the input's last component only: the folder stays.
        {"noext/ab", "", "", "noext/ab.jpg"},
        {"./abc", "", "", "./abc.jpg"},
        {"dir/pic.bmp", "", "out", "out/pic.jpg"},
        {"dir/pic.bmp", "", "out/", "out/pic.jpg"},
        {"v1.2/scan", "", "out", "out/scan.jpg"},
        {"dir/pic.bmp", "given.jpg", "", "given.jpg"},
        {"dir/pic.bmp", "sub/given.jpg", "", "sub/given.jpg"},
#ifdef _WIN32
        // Printed paths used '/' beside '\' (small/a.jpg beside small\d.jpg): Windows's separator throughout.
        {"small\\d.bmp", "", "", "small\\d.jpg"},
        {"a.bmp", "", "small\\", "small\\a.jpg"},
#endif
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        EXPECT_EQ(OutputPathFor(c.input, c.output, c.outDir), WithNativeSeparators(c.expected));
    }
}

TEST(JsonString, EscapesWhatJsonRequiresAndIsAlwaysUtf8) {
    struct Case {
        // A std::string rather than a char pointer, because one row holds a zero byte: "nul\0x" is
        // given with its length of 5, and a pointer would end the text after "nul".
        std::string text;
        std::string json;
    };
    // The rows of bad UTF-8 sit at the edges of what is valid. C0 AF is '/' in two bytes instead
    // of one, ED A0 80 would be U+D800, the first surrogate, and F4 90 80 80 would be U+110000,
    // one past the last code point. The number of replacements equals the number of bytes, so E2
    // 82, the euro sign without its last byte, gives two and not one. 7F is escaped as well, like
    // the control characters below 20.
    const Case cases[] = {
        {"plain.bmp", "\"plain.bmp\""},
        {"a\"b", "\"a\\\"b\""},
        {"C:\\pics\\a.bmp", "\"C:\\\\pics\\\\a.bmp\""},
        {"tab\there\nline", "\"tab\\there\\nline\""},
        {std::string("nul\0x", 5), "\"nul\\u0000x\""},
        {"\x01\x1f\x7f", "\"\\u0001\\u001f\\u007f\""},
        // Well-formed UTF-8 of 2, 3 and 4 bytes passes as it is.
        {"caf\xc3\xa9", "\"caf\xc3\xa9\""},
        {"Bild_\xc3\xbc \xe2\x82\xac \xf0\x9f\x93\xb7", "\"Bild_\xc3\xbc \xe2\x82\xac \xf0\x9f\x93\xb7\""},
        // Anything else becomes U+FFFD, one for each byte: a Latin-1 name,
        // a lone continuation byte, a cut sequence, an overlong form, a
        // UTF-16 surrogate, a code point past U+10FFFF, bytes never used.
        {"caf\xe9.bmp", "\"caf\\ufffd.bmp\""},
        {"\x80x", "\"\\ufffdx\""},
        {"\xe2\x82", "\"\\ufffd\\ufffd\""},
        {"\xc0\xaf", "\"\\ufffd\\ufffd\""},
        {"\xe0\x80\xaf", "\"\\ufffd\\ufffd\\ufffd\""},
        {"\xed\xa0\x80", "\"\\ufffd\\ufffd\\ufffd\""},
        {"\xf4\x90\x80\x80", "\"\\ufffd\\ufffd\\ufffd\\ufffd\""},
        {"\xfe\xff", "\"\\ufffd\\ufffd\""},
    };
    // No trace is set in this loop; the expected JSON after << tells which row failed, and EXPECT
    // lets the remaining rows run.
    for (const Case& c : cases) EXPECT_EQ(JsonString(c.text), c.json) << c.json;
    // Members appear in the order of the calls, and Finish closes the object. JSON has no way to
    // write NaN, so such a number becomes null, as does an integer without a value; the member
    // itself stays, so a reader finds the same names either way.
    EXPECT_EQ(JsonObject().Text("a", "x").Integer("n", int64_t{-3}).Number("f", std::numeric_limits<double>::quiet_NaN()).Integer("e", std::nullopt).Finish(),
              "{\"a\": \"x\", \"n\": -3, \"f\": null, \"e\": null}");
    // Numbers in the shortest text that reads back as the same double.
    EXPECT_EQ(JsonObject().Number("r", 0.1).Number("s", 4727.0 / 5120.0).Number("t", 2.0).Finish(),
              "{\"r\": 0.1, \"s\": 0.9232421875, \"t\": 2}");
}

}  // namespace
}  // namespace tarnwell::cli
