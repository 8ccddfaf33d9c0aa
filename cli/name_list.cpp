/*
 * Cuts a stream into names one call at a time, through a fixed buffer. Next takes bytes between
 * at_ and end_ and calls Fill when they run out, so a name may span several buffers. A failed read
 * looks like the end of the list here, so the caller must ask failed() as well.
 */
#include "cli/name_list.h"

#include <cstring>
#include <utility>

namespace tarnwell::cli {

NameList::NameList(std::FILE* stream, std::string label, bool nullSeparated)
    : stream_(stream), label_(std::move(label)), nullSeparated_(nullSeparated) {}

bool NameList::Fill() {
    if (eof_) return false;
    at_ = 0;
    end_ = std::fread(buffer_, 1, sizeof buffer_, stream_);
    // fread comes up short only at the end or on an error; bytes read before either are still
    // used.
    if (end_ < sizeof buffer_) {
        eof_ = true;
        failed_ = std::ferror(stream_) != 0;
    }
    return end_ > 0;
}

NameList::Step NameList::Next(std::string* name, std::string* error) {
    const char stop = nullSeparated_ ? '\0' : '\n';
    const char* const unit = nullSeparated_ ? "entry " : "line ";
    for (;;) {
        name->clear();
        ++position_;
        bool ended = false, any = false;
        while (!ended) {
            if (at_ == end_ && !Fill()) break;
            any = true;
            const char* start = buffer_ + at_;
            const void* found = std::memchr(start, stop, end_ - at_);
            const size_t length = found != nullptr ? static_cast<const char*>(found) - start : end_ - at_;
            if (!nullSeparated_ && std::memchr(start, '\0', length) != nullptr) {
                *error = "--files-from " + label_ + ": line " + std::to_string(position_) +
                         " holds a NUL byte, which no file name can (-0 reads names that end with NUL bytes)";
                return Step::kError;
            }
            // Tested before the append, so a list without separators cannot grow the name past 131
            // 072 bytes.
            if (name->size() + length > kLongestListedName) {
                *error = "--files-from " + label_ + ": " + unit + std::to_string(position_) + " is longer than " +
                         std::to_string(kLongestListedName) + " bytes, which no file name is";
                return Step::kError;
            }
            name->append(start, length);
            at_ += length;
            if (found != nullptr) {
                ++at_;
                ended = true;
            }
        }
        if (!any && name->empty()) return Step::kEnd;
        if (!nullSeparated_ && !name->empty() && name->back() == '\r') name->pop_back();
        // A last name without a separator is returned here; the next call finds nothing and ends
        // the list.
        if (!name->empty()) return Step::kName;
        if (!ended && !nullSeparated_) return Step::kEnd;  // nothing after the last line end
        if (!nullSeparated_) continue;                     // a blank line
        *error = "--files-from " + label_ + ": entry " + std::to_string(position_) + " is empty (an empty file name)";
        return Step::kError;
    }
}

}  // namespace tarnwell::cli
