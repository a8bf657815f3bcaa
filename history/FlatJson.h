#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

// The flat JSON objects of the update history: one object a line, whose values are strings,
// integers, booleans or null (no nested objects or arrays).
struct CJsonValue {
    enum class EKind { String, Integer, Bool, Null };
    EKind kind = EKind::Null;
    std::string text;     // a string's value
    int64_t integer = 0;  // an integer's value; a bool's as 0 or 1
};
using CFlatJson = std::map<std::string, CJsonValue>;

// The object in `line`, or nothing when it is not one flat object (a torn or foreign line).
// A number with a fraction or an exponent counts as no object: the history writes none.
std::optional<CFlatJson> ParseFlatJson(std::string_view line);

// The string at `key`; empty when absent or not a string.
std::string JsonText(const CFlatJson& object, const std::string& key);
// The integer at `key`; nothing when absent or not an integer.
std::optional<int64_t> JsonInteger(const CFlatJson& object, const std::string& key);

// Writes one flat object, members in the order added.
class CJsonLine {
public:
    CJsonLine& Add(const std::string& key, const std::string& value);
    CJsonLine& Add(const std::string& key, const char* value) {
        return Add(key, std::string(value));
    }
    CJsonLine& Add(const std::string& key, int64_t value);
    CJsonLine& AddBool(const std::string& key, bool value);
    CJsonLine& AddNull(const std::string& key);
    // The object, without a line end.
    std::string Text() const { return "{" + m_members + "}"; }

private:
    CJsonLine& Member(const std::string& key, const std::string& rawValue);
    std::string m_members;
};

// `text` as a JSON string, with its quotes.
std::string JsonQuoted(const std::string& text);
