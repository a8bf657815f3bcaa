#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Builds one JSON object on a single line. Values are added in order; nested objects and arrays
// are added as already built JSON text with Raw().
class CJsonObject {
public:
    CJsonObject& Add(std::string_view key, std::string_view value);
    CJsonObject& Add(std::string_view key, const char* value) {
        return Add(key, std::string_view(value));
    }
    CJsonObject& Add(std::string_view key, int64_t value);
    CJsonObject& Add(std::string_view key, double value);
    CJsonObject& Add(std::string_view key, bool value);
    CJsonObject& AddNull(std::string_view key);
    CJsonObject& Raw(std::string_view key, std::string_view json);
    // Appends every member of `other`, in its order.
    CJsonObject& Merge(const CJsonObject& other);

    std::string Text() const { return "{" + m_body + "}"; }

private:
    void Key(std::string_view key);
    std::string m_body;
};

std::string JsonString(std::string_view text);
// "[a,b,c]" from already built JSON texts.
std::string JsonArray(const std::vector<std::string>& items);
