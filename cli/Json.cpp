/*
 * Builds JSON text by hand. JsonString quotes and escapes a string, replacing any byte that does
 * not begin valid UTF-8, and JsonArray joins texts that are already JSON. CJsonObject adds members
 * to its body in call order: Key writes the separating comma and the quoted key, and each Add,
 * AddNull or Raw writes the value. Text wraps the body in braces on demand, so an object can take
 * more members after Text has been called.
 */
#include "Json.h"

#include <cstdio>

#include "Formatting.h"

std::string JsonString(std::string_view text) {
    std::string out = "\"";
    for (size_t i = 0; i < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        // A length of 0 means the byte at i does not start valid UTF-8; only that one byte is
        // replaced and skipped.
        const size_t length = Utf8SequenceLength(text, i);
        if (length == 0) {
            out += "\\ufffd";  // not UTF-8: the replacement character keeps parsers content
            ++i;
            continue;
        }
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20 || c == 0x7F) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
            out += escaped;
        } else {
            out.append(text.substr(i, length));
        }
        i += length;
    }
    return out + "\"";
}

std::string JsonArray(const std::vector<std::string>& items) {
    std::string out = "[";
    for (size_t i = 0; i < items.size(); ++i) {
        out += (i ? "," : "") + items[i];
    }
    return out + "]";
}

void CJsonObject::Key(std::string_view key) {
    // A comma goes in before every member but the first.
    if (!m_body.empty()) {
        m_body += ',';
    }
    m_body += JsonString(key) + ':';
}

CJsonObject& CJsonObject::Add(std::string_view key, std::string_view value) {
    Key(key);
    m_body += JsonString(value);
    return *this;
}

CJsonObject& CJsonObject::Add(std::string_view key, int64_t value) {
    Key(key);
    m_body += std::to_string(value);
    return *this;
}

CJsonObject& CJsonObject::Add(std::string_view key, double value) {
    Key(key);
    char text[64];
    // Always three decimals: 1.5 is written as 1.500.
    std::snprintf(text, sizeof text, "%.3f", value);
    m_body += text;
    return *this;
}

CJsonObject& CJsonObject::Add(std::string_view key, bool value) {
    Key(key);
    m_body += value ? "true" : "false";
    return *this;
}

CJsonObject& CJsonObject::AddNull(std::string_view key) {
    Key(key);
    m_body += "null";
    return *this;
}

CJsonObject& CJsonObject::Raw(std::string_view key, std::string_view json) {
    Key(key);
    m_body += json;
    return *this;
}

CJsonObject& CJsonObject::Merge(const CJsonObject& other) {
    // A comma is needed only when both sides have members. Keys are not checked, so a key on both
    // sides appears twice.
    if (!m_body.empty() && !other.m_body.empty()) {
        m_body += ',';
    }
    m_body += other.m_body;
    return *this;
}
