/*
 * Turns a fault code into the words of its refusal: the code picks a text from a table, and the
 * figures go in, left to right, where it has "{}".
 */
#include "picture/read_faults.h"

#include <iterator>

namespace tarnwell {

namespace {

// The texts, indexed by fault code, from the same list as the enum.
constexpr const char* kFaultTexts[] = {
#define TARNWELL_FAULT_TEXT(code, text) text,
    TARNWELL_READ_FAULTS(TARNWELL_FAULT_TEXT)
#undef TARNWELL_FAULT_TEXT
};

}  // namespace

std::string FaultText(ReadFault fault, std::initializer_list<FaultArg> figures) {
    const auto index = static_cast<size_t>(fault);
    if (index >= std::size(kFaultTexts)) return std::string();
    const std::string format = kFaultTexts[index];
    std::string text;
    auto figure = figures.begin();
    for (size_t at = 0; at < format.size(); ++at) {
        // A "{}" met after the figures run out stays in the text as written; figures left over are
        // dropped.
        if (format.compare(at, 2, "{}") == 0 && figure != figures.end()) {
            text += (figure++)->text;
            ++at;
        } else {
            text += format[at];
        }
    }
    return text;
}

}  // namespace tarnwell
