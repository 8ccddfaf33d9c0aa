#include "cli/json_text.h"

#include <cmath>
#include <cstdio>

namespace tarnwell::cli {

std::string JsonString(const std::string& text) {
    std::string out = "\"";
    for (const char ch : text) {
        const unsigned char c = static_cast<unsigned char>(ch);
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\b': out += "\\b"; break;
            case '\f': out += "\\f"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                if (c < 0x20 || c == 0x7F) {
                    char escaped[8];
                    std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
                    out += escaped;
                } else {
                    out += ch;
                }
        }
    }
    return out + "\"";
}

JsonObject& JsonObject::Key(const std::string& key) {
    if (body_.size() > 1) body_ += ", ";
    body_ += JsonString(key) + ": ";
    return *this;
}

JsonObject& JsonObject::Text(const std::string& key, const std::string& value) {
    Key(key).body_ += JsonString(value);
    return *this;
}

JsonObject& JsonObject::Integer(const std::string& key, int64_t value) {
    Key(key).body_ += std::to_string(value);
    return *this;
}

JsonObject& JsonObject::Integer(const std::string& key, std::optional<int64_t> value) {
    Key(key).body_ += value ? std::to_string(*value) : "null";
    return *this;
}

JsonObject& JsonObject::Number(const std::string& key, double value) {
    Key(key);
    if (!std::isfinite(value)) {
        body_ += "null";
        return *this;
    }
    char text[32];
    std::snprintf(text, sizeof text, "%.17g", value);
    body_ += text;
    return *this;
}

JsonObject& JsonObject::Boolean(const std::string& key, bool value) {
    Key(key).body_ += value ? "true" : "false";
    return *this;
}

JsonObject& JsonObject::Raw(const std::string& key, const std::string& json) {
    Key(key).body_ += json;
    return *this;
}

}  // namespace tarnwell::cli
