// Just enough JSON for one object per input: strings escaped, numbers that
// are not finite written as null.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace tarnwell::cli {

// `text` as a JSON string literal, quotes included, always valid UTF-8:
// control characters are escaped, well-formed UTF-8 passes through, and each
// byte that is not part of a well-formed UTF-8 sequence (a file name in
// another encoding) becomes \ufffd, the replacement character.
std::string JsonString(const std::string& text);

// Builds {"key": value, ...} in the order the members are added.
class JsonObject {
public:
    JsonObject& Text(const std::string& key, const std::string& value);
    JsonObject& Integer(const std::string& key, int64_t value);
    JsonObject& Integer(const std::string& key, std::optional<int64_t> value);  // null when empty
    JsonObject& Number(const std::string& key, double value);
    JsonObject& Boolean(const std::string& key, bool value);
    JsonObject& Raw(const std::string& key, const std::string& json);  // an array or object already made
    std::string Finish() const { return body_ + "}"; }

private:
    JsonObject& Key(const std::string& key);
    std::string body_ = "{";
};

}  // namespace tarnwell::cli
