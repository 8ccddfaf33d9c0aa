// The names of a --files-from list, read as the batch goes: a few at a time,
// in memory bounded by the longest name, so a list of any length (or one
// without end) never has to fit in memory first.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

namespace tarnwell::cli {

// The longest name a list may hold: more than any system's longest path.
constexpr size_t kLongestListedName = size_t{1} << 17;

class NameList {
public:
    // Reads from `stream` (not owned), which `label` names in messages ("-"
    // for standard input). Names end with a line end (a carriage return
    // before it is dropped, a blank line skipped) or, `nullSeparated`, with a
    // NUL byte; the last one needs no end.
    NameList(std::FILE* stream, std::string label, bool nullSeparated);

    enum class Step { kName, kEnd, kError };
    // The next name into `name`; at kError `error` says what is wrong and
    // where (entry N or line N), and the list is not read further.
    Step Next(std::string* name, std::string* error);

    // True when reading failed (rather than the list having ended).
    bool failed() const { return failed_; }

private:
    bool Fill();

    std::FILE* stream_;
    std::string label_;
    bool nullSeparated_;
    char buffer_[1 << 16];
    size_t at_ = 0, end_ = 0;
    bool eof_ = false, failed_ = false;
    size_t position_ = 0;  // the entry or line being read, from 1
};

}  // namespace tarnwell::cli
