// The texts that --help and the manual page are both made of, besides the
// option rows of cli/option_table.h: each command's usage, summary and
// description, the titles of the option groups and the closing notes. Lines
// are wrapped as --help prints them; the manual page joins them.
#pragma once

#include <span>
#include <string>

#include "cli/cli_options.h"
#include "cli/option_table.h"

namespace tarnwell::cli {

struct CommandText {
    Command command;          // kNone: the program's own (help, version)
    const char* usage;        // after the program's name; continuation lines indented 16
    const char* summary;      // for the list of commands (continuation lines indented 10); empty for kNone
    const char* description;  // what the command does, its --json members for info
    const char* json;         // its --json members, when not in the description
};

// info, curve, encode, then the program's own usage.
std::span<const CommandText> CommandTexts();
const CommandText& TextOf(Command command);

// "BMP pictures to baseline JPEG files, by quality or by size"
extern const char* const kProgramSummary;

// The title of a group of options, ending with ":\n" (kMode's spans lines).
const char* GroupTitle(OptionGroup group);

// What the list of every command's options ends with: how values are
// written, standard input, the Windows build's names.
extern const char* const kCommonNotes;

// Where results and messages go, and the exit status.
extern const char* const kStatusNotes;

// What the tool reads: the formats and kinds, grey or colour, and that the
// window opens square BMPs only.
extern const char* const kReadsNotes;

// The one command for a photo under an upload limit, and what is kept of
// its metadata unless --strip says otherwise.
extern const char* const kUploadNote;

// The line after the usage lines: the names may come from a list.
extern const char* const kListNote;

}  // namespace tarnwell::cli
