// The manual page and the bash completion made from the option rows, read by
// the programs that use them: groff (as man does) and bash with the
// bash-completion package.
#include "cli/man_page.h"

#include <gtest/gtest.h>

#include "cli/option_table.h"
#include "tests/oracles/tools.h"
#include "tests/support/bitmap_builder.h"

namespace tarnwell::test {
namespace {

using cli::OptionRow;

std::string Saved(const TempDir& dir, const std::string& name, const std::string& text) {
    const std::string path = dir.File(name);
    WriteFile(path, std::vector<uint8_t>(text.begin(), text.end()));
    return path;
}

// groff renders the page without a warning, and the text shows every option.
TEST(ManPage, RendersWithoutWarningsAndListsEveryOption) {
    TempDir dir;
    const std::string page = Saved(dir, "tarnwell.1", cli::ManPage());
    const std::string warnings = Output("groff -man -Tutf8 -ww -z " + Quoted(page) + " 2>&1");
    EXPECT_EQ(warnings, "");
    const std::string text = Output("MANWIDTH=80 LC_ALL=C.UTF-8 man -l " + Quoted(page) + " | col -b");
    ASSERT_NE(text.find("TARNWELL(1)"), std::string::npos) << text;
    for (const char* heading :
         {"NAME", "SYNOPSIS", "DESCRIPTION", "COMMANDS", "OPTIONS", "A PHOTO UNDER AN UPLOAD LIMIT", "EXIT STATUS"}) {
        std::string line = "\n";
        line += heading;
        line += '\n';
        EXPECT_NE(text.find(line), std::string::npos) << heading;
    }
    for (const OptionRow& row : cli::OptionRows()) {
        // An item's label begins its line, after the man page's indentation
        // (its text follows on the same line when the label is short).
        const std::string label = "\n       " + cli::OptionLabel(row);
        EXPECT_TRUE(text.find(label + "\n") != std::string::npos || text.find(label + " ") != std::string::npos)
            << row.longName;
    }
}

// What bash offers after `line`: the completion run as bash-completion runs it.
std::string Offered(const std::string& script, const std::string& folder, const std::string& line) {
    const std::string command =
        "cd " + Quoted(folder) + " && bash -c '. /usr/share/bash-completion/bash_completion; . \"$0\"; "
        "COMP_LINE=\"$1\"; COMP_POINT=${#1}; read -ra COMP_WORDS <<<\"$1\"; "
        "[[ $1 == *\" \" ]] && COMP_WORDS+=(\"\"); COMP_CWORD=$((${#COMP_WORDS[@]} - 1)); "
        "_tarnwell tarnwell; ((${#COMPREPLY[@]})) && printf \"%s\\n\" \"${COMPREPLY[@]}\" | sort' " +
        Quoted(script) + " " + Quoted(line);
    return Output(command);
}

TEST(BashCompletion, OffersTheCommandsTheirOptionsAndTheNamesAValueTakes) {
    ASSERT_TRUE(RunTool("test -f /usr/share/bash-completion/bash_completion"))
        << "bash-completion is missing (scripts/setup installs it)";
    TempDir dir;
    const std::string script = Saved(dir, "completion", cli::BashCompletion());
    const std::string folder = dir.File("work");
    ASSERT_TRUE(RunTool("mkdir -p " + Quoted(folder + "/sub") + " && touch " + Quoted(folder + "/a.bmp") + " " +
                        Quoted(folder + "/b.txt") + " " + Quoted(folder + "/c.PNG")));
    const struct {
        std::string line, offered;
    } cases[] = {
        {"tarnwell enc", "encode\n"},
        {"tarnwell -", "--help\n--version\n-V\n-h\n"},
        {"tarnwell help c", "curve\n"},
        {"tarnwell encode a.bmp --max", "--max-pixels\n--max-side\n--max-size\n"},
        {"tarnwell info --f", "--files-from\n"},  // --force is encode's only
        {"tarnwell curve --s", "--sample-percent\n--seed\n"},
        {"tarnwell encode --out-dir ", "sub\n"},  // folders only
        {"tarnwell encode ", "a.bmp\nc.PNG\nsub\n"},  // pictures of any format read (and folders to reach them)
        {"tarnwell info --files-from ", "a.bmp\nb.txt\nc.PNG\nsub\n"},
        {"tarnwell encode -q ", ""},  // a number: nothing to offer
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Offered(script, folder, c.line), c.offered) << "'" << c.line << "'";
    }
}

}  // namespace
}  // namespace tarnwell::test
