/*
 * Writes JSON by appending to one string. The adders of JsonObject go through Key, which places
 * the comma and the escaped name, and then append their value; JsonString escapes names and text
 * values alike and leans on Utf8SequenceAt to tell valid multi-byte characters from stray bytes.
 * Duplicate keys are not checked for, and the closing brace is added only by Finish, to a copy.
 */
#include "cli/json_text.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace tarnwell::cli {

namespace {

// Length of the well-formed UTF-8 sequence at text[i] (no overlong forms, no
// surrogates, nothing above U+10FFFF), or 0 when there is none.
size_t Utf8SequenceAt(const std::string& text, size_t i) {
    const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char c = byte(i);
    size_t length = 0;
    unsigned char low = 0x80, high = 0xBF;  // bounds of the second byte
    // C0 and C1 could only begin overlong forms, and 80 to BF only continue a sequence, so none of
    // them starts one here.
    if (c >= 0xC2 && c <= 0xDF) {
        length = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
        length = 3;
        // The narrowed second byte shuts out overlong forms after E0 and F0, surrogates after ED
        // (ED A0 80 would be U+D800) and values above U+10FFFF after F4.
        if (c == 0xE0) low = 0xA0;
        if (c == 0xED) high = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        length = 4;
        if (c == 0xF0) low = 0x90;
        if (c == 0xF4) high = 0x8F;
    } else {
        return 0;
    }
    // A sequence cut off by the end of the text fails here, before its missing bytes are read.
    if (i + length > text.size()) return 0;
    if (byte(i + 1) < low || byte(i + 1) > high) return 0;
    for (size_t k = 2; k < length; ++k) {
        if (byte(i + k) < 0x80 || byte(i + k) > 0xBF) return 0;
    }
    return length;
}

}  // namespace

std::string JsonString(const std::string& text) {
    std::string out = "\"";
    for (size_t i = 0; i < text.size(); ++i) {
        const char ch = text[i];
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
                } else if (c < 0x80) {
                    out += ch;
                } else if (const size_t length = Utf8SequenceAt(text, i); length > 0) {
                    out.append(text, i, length);
                    i += length - 1;
                } else {
                    out += "\\ufffd";  // a byte that is not part of UTF-8 text
                }
        }
    }
    return out + "\"";
}

JsonObject& JsonObject::Key(const std::string& key) {
    // body_ starts as "{", so a longer one already has a member.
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
    // The shortest text that reads back as the same double.
    char text[32];
    // to_chars writes no terminating zero and ignores the locale, so the decimal mark is a point;
    // the end comes from written.ptr.
    const std::to_chars_result written = std::to_chars(text, text + sizeof text, value);
    body_.append(text, written.ptr);
    return *this;
}

JsonObject& JsonObject::Boolean(const std::string& key, bool value) {
    Key(key).body_ += value ? "true" : "false";
    return *this;
}

// The json argument goes in unescaped and unchecked, so it must be valid JSON already.
JsonObject& JsonObject::Raw(const std::string& key, const std::string& json) {
    Key(key).body_ += json;
    return *this;
}

}  // namespace tarnwell::cli
