/*
 * Generates the troff manual page and the bash completion script as strings, both from the option
 * rows that --help prints. For the page, wrapped help text goes through Joined to become one
 * paragraph and then through Roff to be escaped, and macros and font changes are added around the
 * result. That order matters: text escaped twice, or markup passed through Roff, would show its
 * backslashes on the page. The completion script needs no such escaping and takes the names from
 * the rows as they are.
 */
#include "cli/man_page.h"

#include <algorithm>
#include <set>
#include <vector>

#include "cli/help_pieces.h"
#include "cli/option_table.h"
#include "resources/version.h"

namespace tarnwell::cli {

namespace {

// Text as troff shows it: backslashes and dashes escaped (a plain "-" may
// become a hyphen), a line that would begin with a control character guarded.
std::string Roff(const std::string& text) {
    std::string out;
    // The text is taken to begin a line. Where it really follows other output, the guard added
    // before a leading dot has no width and does no harm.
    bool lineStart = true;
    for (const char c : text) {
        // A line beginning with a dot or an apostrophe would be read as a troff request and vanish
        // from the page; ".5" becomes "\&.5".
        if (lineStart && (c == '.' || c == '\'')) out += "\\&";
        if (c == '\\') {
            out += "\\e";
        } else if (c == '-') {
            out += "\\-";
        } else {
            out += c;
        }
        lineStart = c == '\n';
    }
    return out;
}

// The help's wrapped lines as one paragraph for troff to fill.
std::string Joined(const std::string& text) {
    std::string out;
    for (size_t start = 0; start < text.size();) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        size_t first = text.find_first_not_of(' ', start);
        // A blank line, or trailing spaces at the end of the text, has no word before `end`; the
        // search then runs past it or gives npos. Clamping makes the piece empty, so no second
        // space is added: "ab\n\n  cd" gives "ab cd".
        if (first > end) first = end;
        if (!out.empty() && first < end) out += ' ';
        out += text.substr(first, end - first);
        start = end + 1;
    }
    return out;
}

// A group title without its colon ("Sampling"); the modes' title is a
// paragraph of its own below the heading "Modes".
std::string Heading(OptionGroup group) {
    if (group == OptionGroup::kMode) return "Modes";
    std::string title = Joined(GroupTitle(group));
    // Joined has already dropped the line end after the colon, so "Sampling:\n" arrives here as
    // "Sampling:".
    if (!title.empty() && title.back() == ':') title.pop_back();
    return title;
}

std::string Label(const OptionRow& row) {
    // A note whose name does not begin with a dash is nothing to type, so it is shown in plain
    // type, without the bold of an option.
    if (row.id == OptionId::kNote && row.longName[0] != '-') return Roff(row.longName);
    std::string label;
    if (row.shortName != nullptr) label += "\\fB" + Roff(row.shortName) + "\\fR, ";
    label += "\\fB" + Roff(row.longName) + "\\fR";
    if (row.valueName != nullptr) label += " \\fI" + Roff(row.valueName) + "\\fR";
    return label;
}

// The commands that take a row, as the man page names them: "(encode)".
std::string CommandsOf(const OptionRow& row) {
    // Rows for all commands need no remark, and rows for none belong to the program itself.
    // Otherwise the result looks like " (curve, encode)", with a leading space because it is
    // appended to a heading.
    if (row.commands == kEveryCommand || row.commands == 0) return "";
    std::string names;
    for (Command command : {Command::kInfo, Command::kCurve, Command::kEncode}) {
        if ((row.commands & CommandBit(command)) == 0) continue;
        names += std::string(names.empty() ? "" : ", ") + CommandName(command);
    }
    return " (" + names + ")";
}

// The groups in the order of the rows, the program's own (--version) last.
std::vector<OptionGroup> Groups() {
    std::vector<OptionGroup> groups;
    for (const OptionRow& row : OptionRows()) {
        // The search keeps a group from being listed twice when its rows are not next to each
        // other; its first row decides its place.
        if (row.group != OptionGroup::kProgram && std::find(groups.begin(), groups.end(), row.group) == groups.end()) {
            groups.push_back(row.group);
        }
    }
    groups.push_back(OptionGroup::kProgram);
    return groups;
}

std::string OptionItems(OptionGroup group) {
    std::string text;
    for (const OptionRow& row : OptionRows()) {
        if (row.group != group) continue;
        // .TP takes the next line as the tag and what follows as the indented body, so the label
        // must stay on one line.
        text += ".TP\n" + Label(row) + "\n" + Roff(Joined(OptionHelp(row))) + "\n";
    }
    return text;
}

// The usage lines as --help wraps them; continuation lines line up after the
// program's name, as they line up after "usage: " there.
std::string Synopsis() {
    std::string text = ".nf\n";
    for (const CommandText& c : CommandTexts()) {
        std::string usage = c.usage;
        // Seven spaces, the width of "usage: ", are taken from each continuation line: an indent
        // of 16 becomes 9. Nine spaces still match the pattern, so the search goes on from at + 1;
        // starting again at `at` would shorten the same line twice.
        for (size_t at = usage.find("\n       "); at != std::string::npos; at = usage.find("\n       ", at + 1)) {
            usage.erase(at + 1, 7);
        }
        text += "\\fB" TARNWELL_PROGRAM_NAME "\\fR " + Roff(usage);
    }
    return text + ".fi\n";
}

// Kept as plain text, since ManPage escapes it; troff fills it as one paragraph.
constexpr const char* kDescription =
    TARNWELL_PROGRAM_NAME " turns pictures (BMP of every kind and any size, PNG, JPEG, binary PGM and PPM, TIFF, WebP, GIF) "
    "into baseline JPEG files: at a quality from 0 to 100, at the quality that a rate curve "
    "measured on a random sample of the picture's 16x16 rectangles predicts for a size, or at the highest "
    "quality whose whole file fits in a size. It is the command-line side of the Tarnwell window, and codes "
    "as it does; the window opens square BMPs only (8, 16 or 24 bits per pixel, the side a multiple of 8). "
    "'" TARNWELL_PROGRAM_NAME " help COMMAND' shows one command's options.";

// Shown unfilled, so the line breaks and indents here are those of the page, and the last line
// needs its line end for the .fi after it. The 50K in the second example is 50 x 1024 = 51 200
// bytes.
constexpr const char* kExamples =
    TARNWELL_PROGRAM_NAME " encode photo.bmp\n"
    "    photo.jpg at quality 75\n"
    TARNWELL_PROGRAM_NAME " encode scans/*.bmp --max-size 50K --out-dir small --json > report.jsonl\n"
    "    the highest quality within 51 200 bytes, one JSON line per picture\n"
    "find scans -name '*.bmp' -print0 | " TARNWELL_PROGRAM_NAME " encode --files-from - -0 -s 20K --dry-run\n"
    "    the output and predicted size of each picture; nothing written\n"
    "cat photo.bmp | " TARNWELL_PROGRAM_NAME " encode - -q 80 -o - | djpeg -pnm > photo.pnm\n"
    "    standard input to standard output\n"
    "cat photo.png | " TARNWELL_PROGRAM_NAME " encode - > photo.jpg\n"
    "    the same without -o: standard input alone goes to standard output\n"
    TARNWELL_PROGRAM_NAME " encode scans/*.bmp -s 20K --out-dir small --skip-existing\n"
    "    run again, codes only the pictures whose output is not there yet\n";

}  // namespace

std::string ManPage() {
    std::string page;
    // The empty argument is the date: the page depends only on the texts and the version, not on
    // the day it is made.
    page += ".TH TARNWELL 1 \"\" \"" TARNWELL_PROGRAM_NAME " " TARNWELL_VERSION_TEXT "\" \"User Commands\"\n";
    // The "name \- summary" form on one line is what whatis and apropos look for.
    page += ".SH NAME\n" TARNWELL_PROGRAM_NAME " \\- " + Roff(kProgramSummary) + "\n";
    page += ".SH SYNOPSIS\n" + Synopsis();
    page += ".SH DESCRIPTION\n" + Roff(kDescription) + "\n.PP\n" + Roff(Joined(kListNote)) + "\n";
    page += ".SH COMMANDS\n";
    for (const CommandText& c : CommandTexts()) {
        if (c.command == Command::kNone) continue;
        page += ".TP\n.B " + std::string(CommandName(c.command)) + "\n" + Roff(Joined(c.description)) + "\n";
        // .IP without a tag continues at the indent of the .TP above, so the JSON members stay
        // under their command. The text is empty where the description already holds them.
        if (*c.json != '\0') page += ".IP\n" + Roff(Joined(c.json)) + "\n";
    }
    page += ".SH OPTIONS\n";
    for (OptionGroup group : Groups()) {
        std::string heading = Heading(group);
        for (const OptionRow& row : OptionRows()) {
            // The first row that is not a note speaks for the whole group, so a row taken by other
            // commands than that one is not told apart in the heading.
            if (row.group == group && row.id != OptionId::kNote) {
                heading += CommandsOf(row);
                break;
            }
        }
        page += ".SS \"" + Roff(heading) + "\"\n";
        if (group == OptionGroup::kMode) page += Roff(Joined(GroupTitle(group))) + "\n";
        page += OptionItems(group);
        if (group == OptionGroup::kCommon) page += ".PP\n" + Roff(Joined(kCommonNotes)) + "\n";
        // These notes keep their own line breaks. They must end with a line end, or .fi would land
        // inside the last line and be printed as text.
        if (group == OptionGroup::kReading) page += ".PP\n.nf\n" + Roff(kReadsNotes) + ".fi\n";
    }
    page += ".SH \"A PHOTO UNDER AN UPLOAD LIMIT\"\n.nf\n" + Roff(kUploadNote) + ".fi\n";
    page += ".SH \"EXIT STATUS\"\n" + Roff(Joined(kStatusNotes)) + "\n";
    page += ".SH EXAMPLES\n.nf\n" + Roff(kExamples) + ".fi\n";
    page += ".SH \"SEE ALSO\"\n.BR cjpeg (1),\n.BR djpeg (1),\n.BR parallel (1)\n.PP\n" TARNWELL_HOME_PAGE "\n";
    return page;
}

// Writes the script in the order bash runs it: the first word, then the value of the option just
// before the cursor, then the options of the command in words[1]. With -s, _init_completion splits
// "--name=value" so that the name arrives in `prev`, and "$split && return" stops there once a
// value has been dealt with.
std::string BashCompletion() {
    std::string script =
        "# bash completion for " TARNWELL_PROGRAM_NAME ", made from its option table.\n"
        "_" TARNWELL_PROGRAM_NAME "() {\n"
        "    local cur prev words cword split\n"
        "    _init_completion -s || return\n"
        "    if ((cword == 1)); then\n"
        "        COMPREPLY=($(compgen -W 'info curve encode help";
    for (const OptionRow& row : OptionRows()) {
        // The first word may be a command, one of the program's own options or the help option;
        // options of the commands are left out until a command is given.
        if (row.group != OptionGroup::kProgram && row.id != OptionId::kHelp) continue;
        script += std::string(" ") + row.longName + (row.shortName ? std::string(" ") + row.shortName : "");
    }
    script +=
        "' -- \"$cur\"))\n"
        "        return\n"
        "    fi\n"
        "    case $prev in\n";
    // Values: file names, folder names, or nothing to offer (numbers, sizes, other text).
    std::set<std::string> files, folders, others;
    for (const OptionRow& row : OptionRows()) {
        // Switches take no value and notes are no options, so neither may stop completion of the
        // word that follows them.
        if (row.kind == ValueKind::kSwitch || row.id == OptionId::kNote) continue;
        std::set<std::string>* kind = row.kind == ValueKind::kFile     ? &files
                                      : row.kind == ValueKind::kFolder ? &folders
                                                                       : &others;
        kind->insert(row.longName);
        if (row.shortName != nullptr) kind->insert(row.shortName);
    }
    const auto alternatives = [](const std::set<std::string>& names) {
        std::string text;
        // The names become one case pattern: "--name" and "-n" give "--name|-n".
        for (const std::string& name : names) text += (text.empty() ? "" : "|") + name;
        return text;
    };
    const auto branch = [&](const std::set<std::string>& names, const char* action) {
        // An empty set writes nothing, because a branch without a pattern is a syntax error in
        // bash.
        if (!names.empty()) script += "        " + alternatives(names) + ") " + action + " ;;\n";
    };
    branch(files, "_filedir; return");
    branch(folders, "_filedir -d; return");
    branch(others, "return");
    script +=
        "    esac\n"
        "    $split && return\n"
        "    local options\n"
        "    case ${words[1]} in\n"
        "        help) ((cword == 2)) && COMPREPLY=($(compgen -W 'info curve encode' -- \"$cur\")); return ;;\n";
    for (Command command : {Command::kInfo, Command::kCurve, Command::kEncode}) {
        std::string names;
        for (const OptionRow& row : OptionRows()) {
            // A row for several commands is repeated in the list of each, by its bit.
            if (row.id == OptionId::kNote || (row.commands & CommandBit(command)) == 0) continue;
            names += std::string(names.empty() ? "" : " ") + row.longName;
            if (row.shortName != nullptr) names += std::string(" ") + row.shortName;
        }
        script += "        " + std::string(CommandName(command)) + ") options='" + names + "' ;;\n";
    }
    // A name that ends with "=" gets no space after it, so its value can be typed at once. Words
    // that do not begin with a dash complete to folders and to files with these endings.
    script +=
        "        *) return ;;\n"
        "    esac\n"
        "    if [[ $cur == -* ]]; then\n"
        "        COMPREPLY=($(compgen -W \"$options\" -- \"$cur\"))\n"
        "        [[ ${COMPREPLY-} == *= ]] && compopt -o nospace\n"
        "    else\n"
        "        _filedir '@(bmp|dib|png|jpg|jpeg|jpe|jfif|pgm|ppm|pnm|tif|tiff|webp|gif)'\n"
        "    fi\n"
        "} &&\n"
        "    complete -F _" TARNWELL_PROGRAM_NAME " " TARNWELL_PROGRAM_NAME "\n";
    return script;
}

}  // namespace tarnwell::cli
