// The history's JSON lines: what is written reads back the same, and what is not one flat
// object is refused.
#include <gtest/gtest.h>

#include <string>

#include "history/FlatJson.h"

namespace {

TEST(FlatJson, WrittenLinesReadBack) {
    // The string mixes every kind of character the writer must escape or carry through: a quote, a
    // backslash, a tab, a newline, a control byte, and multi-byte UTF-8. The round trip therefore
    // checks escaping and unescaping together.
    const std::string awkward =
        "quote \" backslash \\ tab \t line\n bell \x07 \xc3\xa9\xe4\xb8\xad";
    const std::string text = CJsonLine()
                                 .Add("text", awkward)
                                 .Add("number", int64_t{-1234567890123})
                                 .Add("zero", int64_t{0})
                                 .AddBool("yes", true)
                                 .AddNull("none")
                                 .Text();
    const std::optional<CFlatJson> object = ParseFlatJson(text);
    ASSERT_TRUE(object) << text;
    EXPECT_EQ(JsonText(*object, "text"), awkward);
    EXPECT_EQ(JsonInteger(*object, "number"), -1234567890123);
    EXPECT_EQ(JsonInteger(*object, "zero"), 0);
    // A Bool keeps its value in the integer field, with 1 for true.
    EXPECT_EQ(object->at("yes").kind, CJsonValue::EKind::Bool);
    EXPECT_EQ(object->at("yes").integer, 1);
    EXPECT_EQ(object->at("none").kind, CJsonValue::EKind::Null);
    // The typed getters do not convert. JsonText gives an empty string for a non-string, and
    // JsonInteger gives nullopt for a non-integer or a missing key.
    EXPECT_EQ(JsonText(*object, "number"), "");             // not a string
    EXPECT_EQ(JsonInteger(*object, "text"), std::nullopt);  // not an integer
    EXPECT_EQ(JsonInteger(*object, "absent"), std::nullopt);
}

TEST(FlatJson, ReadsEscapesAndSpacesOfOtherWriters) {
    const std::optional<CFlatJson> object =
        ParseFlatJson(" { \"a\" : \"\\u00e9\\ud83c\\udfae\\/\" , \"b\":\t-7 }\r");
    ASSERT_TRUE(object);
    EXPECT_EQ(JsonText(*object, "a"), "\xc3\xa9\xf0\x9f\x8e\xae/");
    EXPECT_EQ(JsonInteger(*object, "b"), -7);
    // An empty object is still one flat object.
    EXPECT_TRUE(ParseFlatJson("{}"));
}

TEST(FlatJson, RefusesWhatIsNotOneFlatObject) {
    // Each line breaks exactly one rule: empty input, a torn line, trailing text, a non-object,
    // nesting, a fraction, an exponent, a leading zero, a bare sign, a bad literal, a bad escape,
    // a lone surrogate, a raw newline in a string, an unquoted key, a trailing comma, or an
    // integer beyond 64 bits.
    const char* lines[] = {
        "",
        "{\"run\":\"a\",\"event\":\"be",  // torn
        "{\"run\":\"a\"} trailing",
        "[1,2]",
        "{\"a\":{\"b\":1}}",
        "{\"a\":[1]}",
        "{\"a\":1.5}",
        "{\"a\":1e3}",
        "{\"a\":01}",
        "{\"a\":-}",
        "{\"a\":tru}",
        "{\"a\":\"\\x\"}",
        "{\"a\":\"\\ud83c\"}",  // a high surrogate alone
        "{\"a\":\"line\nend\"}",
        "{a:1}",
        "{\"a\":1,}",
        "{\"a\":12345678901234567890123}",
    };
    for (const char* line : lines) {
        EXPECT_FALSE(ParseFlatJson(line)) << line;
    }
}

}  // namespace
