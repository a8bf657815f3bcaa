#include "Json.h"

#include <cstdio>

std::string JsonString(std::string_view text) {
    std::string out = "\"";
    for (const char c : text) {
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                if (static_cast<unsigned char>(c) < 0x20) {
                    char escaped[8];
                    std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
                    out += escaped;
                } else {
                    out += c;
                }
        }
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
