/*
 * Reads and writes the history's one-line flat JSON objects. ParseFlatJson runs a small reader
 * that fills a map and gives nothing on any fault. JsonText and JsonInteger fetch typed members,
 * with a default when the member is absent or of another kind. CJsonLine builds a line from
 * members joined by commas, quoting each key and string through JsonQuoted.
 */
#include "history/FlatJson.h"

#include <cstdio>

namespace {

// A reader over one line; every Parse operation answers false on the first fault.
class CFlatJsonReader {
public:
    // Only views the text, so the line must outlive the reader.
    explicit CFlatJsonReader(std::string_view text) : m_text(text) {}

    // Whitespace may surround every token, but anything after the closing brace fails through
    // AtEnd: `{"a":1}x` is refused. A repeated key keeps its last value.
    bool ParseObject(CFlatJson& object) {
        if (!Take('{')) {
            return false;
        }
        if (Take('}')) {
            return AtEnd();
        }
        do {
            std::string key;
            CJsonValue value;
            if (!ParseString(key) || !Take(':') || !ParseValue(value)) {
                return false;
            }
            object[key] = std::move(value);
        } while (Take(','));
        return Take('}') && AtEnd();
    }

private:
    void SkipSpace() {
        while (m_at < m_text.size() && (m_text[m_at] == ' ' || m_text[m_at] == '\t' ||
                                        m_text[m_at] == '\r' || m_text[m_at] == '\n')) {
            ++m_at;
        }
    }
    // Skips whitespace before matching, whereas TakeWord matches at the current position exactly.
    bool Take(char c) {
        SkipSpace();
        if (m_at < m_text.size() && m_text[m_at] == c) {
            ++m_at;
            return true;
        }
        return false;
    }
    // substr clamps at the text's end, so a word cut short simply fails to compare.
    bool TakeWord(std::string_view word) {
        if (m_text.substr(m_at, word.size()) != word) {
            return false;
        }
        m_at += word.size();
        return true;
    }
    bool AtEnd() {
        SkipSpace();
        return m_at == m_text.size();
    }

    // Anything that is not a quote, t, f or n is read as an integer, so `[` or `{` fails there for
    // lack of digits.
    bool ParseValue(CJsonValue& value) {
        SkipSpace();
        if (m_at >= m_text.size()) {
            return false;
        }
        const char c = m_text[m_at];
        if (c == '"') {
            value.kind = CJsonValue::EKind::String;
            return ParseString(value.text);
        }
        if (c == 't' || c == 'f') {
            value.kind = CJsonValue::EKind::Bool;
            value.integer = c == 't' ? 1 : 0;
            return TakeWord(c == 't' ? "true" : "false");
        }
        if (c == 'n') {
            value.kind = CJsonValue::EKind::Null;
            return TakeWord("null");
        }
        value.kind = CJsonValue::EKind::Integer;
        return ParseInteger(value.integer);
    }

    bool ParseInteger(int64_t& value) {
        const bool negative = m_at < m_text.size() && m_text[m_at] == '-';
        m_at += negative ? 1 : 0;
        const size_t first = m_at;
        uint64_t magnitude = 0;
        while (m_at < m_text.size() && m_text[m_at] >= '0' && m_text[m_at] <= '9') {
            // Refuses a 19th digit, so at most 18 digits are read; 999999999999999999 passes. The
            // magnitude then stays below 10^18, and its negation fits int64_t.
            if (magnitude > (UINT64_MAX - 9) / 10 || m_at - first >= 18) {
                return false;  // larger than the history ever writes
            }
            magnitude = magnitude * 10 + static_cast<uint64_t>(m_text[m_at] - '0');
            ++m_at;
        }
        // Refuses "-" alone and leading zeros such as "01", but accepts "0". A fraction such as
        // "1.5" reads 1 and then fails at the '.'.
        if (m_at == first || (m_text[first] == '0' && m_at - first > 1)) {
            return false;
        }
        value = negative ? -static_cast<int64_t>(magnitude) : static_cast<int64_t>(magnitude);
        return true;
    }

    bool ParseHex4(uint32_t& unit) {
        // m_at never passes the text's size, so this subtraction cannot wrap.
        if (m_text.size() - m_at < 4) {
            return false;
        }
        unit = 0;
        for (int i = 0; i < 4; ++i) {
            const char c = m_text[m_at++];
            const int digit = (c >= '0' && c <= '9')   ? c - '0'
                              : (c >= 'a' && c <= 'f') ? c - 'a' + 10
                              : (c >= 'A' && c <= 'F') ? c - 'A' + 10
                                                       : -1;
            if (digit < 0) {
                return false;
            }
            unit = unit << 4 | static_cast<uint32_t>(digit);
        }
        return true;
    }

    // \uXXXX, with a following low surrogate for a high one; appended as UTF-8.
    bool ParseUnicodeEscape(std::string& out) {
        uint32_t code = 0;
        if (!ParseHex4(code)) {
            return false;
        }
        // A high surrogate needs a low one right after it. D83D followed by DE00 gives 0x10000 +
        // (0x3D << 10) + 0x200 = 0x1F600. A lone low surrogate fails.
        if (code >= 0xD800 && code <= 0xDBFF) {
            uint32_t low = 0;
            if (!TakeWord("\\u") || !ParseHex4(low) || low < 0xDC00 || low > 0xDFFF) {
                return false;
            }
            code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
        } else if (code >= 0xDC00 && code <= 0xDFFF) {
            return false;
        }
        AppendUtf8(out, code);
        return true;
    }

    // Codes never exceed 0x10FFFF, so four bytes suffice. For example, 0xE9 becomes 0xC3 0xA9.
    static void AppendUtf8(std::string& out, uint32_t code) {
        if (code < 0x80) {
            out += static_cast<char>(code);
        } else if (code < 0x800) {
            out += static_cast<char>(0xC0 | code >> 6);
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else if (code < 0x10000) {
            out += static_cast<char>(0xE0 | code >> 12);
            out += static_cast<char>(0x80 | (code >> 6 & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | code >> 18);
            out += static_cast<char>(0x80 | (code >> 12 & 0x3F));
            out += static_cast<char>(0x80 | (code >> 6 & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        }
    }

    // Appends to `out` without clearing it. Raw control bytes below 0x20 are refused, and bytes of
    // 0x80 or more are copied unchecked.
    bool ParseString(std::string& out) {
        if (!Take('"')) {
            return false;
        }
        while (m_at < m_text.size()) {
            const char c = m_text[m_at++];
            if (c == '"') {
                return true;
            }
            if (static_cast<unsigned char>(c) < 0x20) {
                return false;
            }
            if (c != '\\') {
                out += c;
                continue;
            }
            if (m_at >= m_text.size()) {
                return false;
            }
            const char escaped = m_text[m_at++];
            // Both strings share positions: an escape's index in kFrom picks its character in kTo.
            static const std::string_view kFrom = "\"\\/bfnrt";
            static const std::string_view kTo = "\"\\/\b\f\n\r\t";
            if (const size_t i = kFrom.find(escaped); i != std::string_view::npos) {
                out += kTo[i];
            } else if (escaped != 'u' || !ParseUnicodeEscape(out)) {
                return false;
            }
        }
        // The text ended before the closing quote.
        return false;
    }

    std::string_view m_text;
    size_t m_at = 0;
};

}  // namespace

std::optional<CFlatJson> ParseFlatJson(std::string_view line) {
    CFlatJson object;
    if (!CFlatJsonReader(line).ParseObject(object)) {
        return std::nullopt;
    }
    return object;
}

std::string JsonText(const CFlatJson& object, const std::string& key) {
    const auto found = object.find(key);
    return found != object.end() && found->second.kind == CJsonValue::EKind::String
               ? found->second.text
               : std::string{};
}

std::optional<int64_t> JsonInteger(const CFlatJson& object, const std::string& key) {
    const auto found = object.find(key);
    if (found == object.end() || found->second.kind != CJsonValue::EKind::Integer) {
        return std::nullopt;
    }
    return found->second.integer;
}

std::string JsonQuoted(const std::string& text) {
    std::string quoted = "\"";
    for (const char c : text) {
        switch (c) {
            case '"':
                quoted += "\\\"";
                break;
            case '\\':
                quoted += "\\\\";
                break;
            case '\n':
                quoted += "\\n";
                break;
            case '\r':
                quoted += "\\r";
                break;
            case '\t':
                quoted += "\\t";
                break;
            default:
                if (static_cast<unsigned char>(c) < 0x20) {
                    char escaped[8];
                    std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(c));
                    quoted += escaped;
                } else {
                    quoted += c;
                }
        }
    }
    return quoted + "\"";
}

// The value goes in unquoted, so callers must pass valid JSON text. A comma goes only between
// members, and repeated keys are not checked.
CJsonLine& CJsonLine::Member(const std::string& key, const std::string& rawValue) {
    if (!m_members.empty()) {
        m_members += ',';
    }
    m_members += JsonQuoted(key) + ":" + rawValue;
    return *this;
}

CJsonLine& CJsonLine::Add(const std::string& key, const std::string& value) {
    return Member(key, JsonQuoted(value));
}

CJsonLine& CJsonLine::Add(const std::string& key, int64_t value) {
    return Member(key, std::to_string(value));
}

CJsonLine& CJsonLine::AddBool(const std::string& key, bool value) {
    return Member(key, value ? "true" : "false");
}

CJsonLine& CJsonLine::AddNull(const std::string& key) {
    return Member(key, "null");
}
