/*
 * Feeds JsonReader good and bad texts under small byte and depth limits and checks the document or
 * the JsonError that comes back. An error has a kind, a place and a text, and the tests pin all
 * three, along with the rule that the text never repeats the input. Accepted texts are compared
 * with what nlohmann::json builds itself, for both the sorted and the ordered variant. The last
 * test covers JsonText, which goes the other way, from a value to text.
 */
#include "engine/core/JsonReader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using eng::JsonError;
using eng::JsonReader;
using Kind = JsonError::Kind;

// Wraps a single 0 in the given number of containers: two levels give [[0]] or {"k":{"k":0}}. An
// array level adds one byte before the next opening and an object level adds five, which is where
// the expected offsets of the depth cases come from.
std::string Nested(int levels, char open, char close) {
    std::string text;
    for (int i = 0; i < levels; ++i) text += open == '{' ? std::string("{\"k\":") : std::string(1, open);
    text += "0";
    for (int i = 0; i < levels; ++i) text += close;
    return text;
}

struct ParseCase {
    const char* what;
    std::string text;
    Kind kind;
    std::size_t offset, line, column;
    std::string expected;  // the whole error text, or a part of it
};

TEST(JsonReaderTest, RefusesBadTextsWithThePlaceOfTheFirstFault) {
    // Both limits are inclusive, and the fault is placed at the first byte beyond them. Sixty
    // spaces plus "[1, 2]" make 66 bytes, refused at offset 64, column 65. With three levels
    // allowed, the fourth bracket is at offset 3, and the fourth brace at 3 * 5 = 15.
    const eng::JsonLimits limits{.maxBytes = 64, .maxDepth = 3};
    const std::vector<ParseCase> cases = {
        {"valid", R"( {"a": [1, {"b": null}], "c": "\u00e9"} )", Kind::None, 0, 0, 0, ""},
        {"three levels of arrays", Nested(3, '[', ']'), Kind::None, 0, 0, 0, ""},
        {"three levels of objects", Nested(3, '{', '}'), Kind::None, 0, 0, 0, ""},
        {"empty text", "", Kind::Syntax, 0, 1, 1,
         "not valid JSON: parse error at line 1, column 1: syntax error while parsing value - unexpected end of "
         "input; expected '[', '{', or a literal (byte 1)"},
        {"only white space", " \n ", Kind::Syntax, 3, 2, 2, "unexpected end of input"},
        {"too large", std::string(60, ' ') + "[1, 2]", Kind::TooLarge, 64, 1, 65, "the text is larger than 64 bytes"},
        {"arrays too deep", Nested(4, '[', ']'), Kind::TooDeep, 3, 1, 4, "the text is nested deeper than 3 levels"},
        {"objects too deep", Nested(4, '{', '}'), Kind::TooDeep, 15, 1, 16, "the text is nested deeper than 3 levels"},
        {"too deep on a later line", "[\n [\n  {\"a\":\n   [1]}]]", Kind::TooDeep, 16, 4, 4, "nested deeper than 3"},
        {"cut short", R"({"version": 1, "root": )", Kind::Syntax, 23, 1, 24,
         "not valid JSON: parse error at line 1, column 24: syntax error while parsing value - unexpected end of "
         "input; expected '[', '{', or a literal (byte 24)"},
        {"missing value on line 3", "{\"a\": 1,\n  \"b\": [1, 2],\n  \"c\": }", Kind::Syntax, 31, 3, 8,
         "parse error at line 3, column 8: syntax error while parsing value - unexpected '}'"},
        {"trailing comma", "[1,\r\n2,\r\n]", Kind::Syntax, 9, 3, 1, "unexpected ']'"},
        {"a second value", "{} {}", Kind::Syntax, 3, 1, 4, "unexpected '{'; expected end of input"},
        {"bad literal", "[tru]", Kind::Syntax, 4, 1, 5, "syntax error while parsing value - invalid literal (byte 5)"},
        {"number overflow", "[1e999]", Kind::Syntax, 5, 1, 6, "number overflow (byte 6)"},
        {"bad escape", R"(["\u12"])", Kind::Syntax, 6, 1, 7, "'\\u' must be followed by 4 hex digits"},
        {"control character in a string", "[\"a\tb\"]", Kind::Syntax, 3, 1, 4, "control character"},
        {"ill-formed UTF-8", "[\"caf\xc3\"]", Kind::Syntax, 6, 1, 7, "invalid string: ill-formed UTF-8 byte"},
        {"stray continuation byte", "[\"\x80\"]", Kind::Syntax, 2, 1, 3, "ill-formed UTF-8 byte"},
        {"an over-long encoding", "[\"\xc0\xaf\"]", Kind::Syntax, 2, 1, 3, "ill-formed UTF-8 byte"},
        {"non-UTF-8 outside strings", "[1, \xff]", Kind::Syntax, 4, 1, 5, "invalid literal"},
    };
    for (const auto& c : cases) {
        JsonError error;
        auto doc = JsonReader::Parse(c.text, limits, error);
        EXPECT_EQ(error.kind, c.kind) << c.what << ": " << error.Text();
        if (c.kind == Kind::None) {
            EXPECT_TRUE(doc) << c.what;
            EXPECT_TRUE(error.Text().empty()) << c.what;
            // A valid row has no fault to locate, so the place checks below are skipped.
            continue;
        }
        EXPECT_FALSE(doc) << c.what;
        EXPECT_EQ(error.offset, c.offset) << c.what;
        EXPECT_EQ(error.line, c.line) << c.what;
        EXPECT_EQ(error.column, c.column) << c.what;
        EXPECT_NE(error.Text().find(c.expected), std::string::npos) << c.what << ": " << error.Text();
        // The place must appear in the text only for syntax faults; the size and depth messages
        // name the limit instead.
        if (c.kind == Kind::Syntax) {
            EXPECT_NE(error.Text().find(error.Place()), std::string::npos) << c.what;
        }
    }
}

TEST(JsonReaderTest, NeverQuotesTheInput) {
    // The parser's own texts quote what they read ("last read: '...'", "number overflow parsing
    // '...'"); a key in a damaged document must not reach a log line that way.
    const std::vector<std::string> texts = {
        R"({"api_key": "SECRET-KEY" x})",       R"({"api_key": SECRET-KEY})",
        R"({"api_key": "SECRET-KEY\q"})",       R"({"api_key": "SECRET-KEY)",
        "{\"api_key\": \"SECRET-KEY\xff\"}",     R"({"api_key": 1SECRET})",
        R"({"SECRET-KEY": 1e99999})",           R"({"api_key": "\uSECRET"})",
        "{\"api_key\": \"SECRET-KEY\n\"}",       R"({"a": "SECRET-KEY"} SECRET)",
    };
    // Each text holds the word SECRET, as a value, a bare word, a key, part of an escape or
    // trailing data, so one search serves for all rows.
    for (const auto& text : texts) {
        JsonError error;
        EXPECT_FALSE(JsonReader::Parse(text, {.maxBytes = 1024, .maxDepth = 8}, error)) << text;
        EXPECT_EQ(error.kind, Kind::Syntax) << text;
        EXPECT_EQ(error.Text().find("SECRET"), std::string::npos) << error.Text();
        // These two phrases belong to the library's own messages. Finding either would mean that
        // its text was passed on unfiltered, and with it possibly the quoted input.
        EXPECT_EQ(error.reason.find("last read"), std::string::npos) << error.reason;
        EXPECT_EQ(error.reason.find("json.exception"), std::string::npos) << error.reason;
    }
}

TEST(JsonReaderTest, BuildsTheSameDocumentAsTheLibrary) {
    // The deepest path is root object, "a" object, "nested" array, inner array, "x" object: five
    // levels, exactly the limit used below. The fourth number is 2^64 - 1, which fits only an
    // unsigned 64-bit integer, and the escaped surrogate pair has to become one character.
    const std::string text = R"({"z": [1, -2, 3.5, 18446744073709551615, true, false, null],
        "a": {"nested": [[], {}, [{"x": "caf\u00e9 \ud83d\ude00"}]]}, "z2": "", "a": "again"})";
    JsonError error;
    auto doc = JsonReader::Parse(text, {.maxBytes = 4096, .maxDepth = 5}, error);
    ASSERT_TRUE(doc) << error.Text();
    EXPECT_EQ(*doc, nlohmann::json::parse(text));
    EXPECT_TRUE((*doc)["z"][3].is_number_unsigned());
    EXPECT_TRUE((*doc)["z"][1].is_number_integer());
    EXPECT_EQ((*doc)["a"], "again") << "a repeated key keeps its last value";
}

TEST(JsonReaderTest, TheOrderedVariantKeepsTheKeysInTheirOrder) {
    // The repeated "zeta" keeps its first position but takes its last value, so the dump starts
    // with "zeta":4. The object holding "m" is at level four, the deepest allowed here.
    const std::string text = R"({"zeta": 1, "alpha": {"y": [{"m": 1, "b": 2}], "c": 3}, "mid": null, "zeta": 4})";
    JsonError error;
    auto doc = JsonReader::ParseOrdered(text, {.maxBytes = 4096, .maxDepth = 4}, error);
    ASSERT_TRUE(doc) << error.Text();
    EXPECT_EQ(doc->dump(), R"({"zeta":4,"alpha":{"y":[{"m":1,"b":2}],"c":3},"mid":null})");
    EXPECT_EQ(*doc, nlohmann::ordered_json::parse(text));

    EXPECT_FALSE(JsonReader::ParseOrdered(Nested(5, '{', '}'), {.maxBytes = 4096, .maxDepth = 4}, error));
    EXPECT_EQ(error.kind, Kind::TooDeep);
    // Four levels of five bytes each come before the fifth brace, so it stands at column 21.
    EXPECT_EQ(error.column, 21u);
    EXPECT_FALSE(JsonReader::ParseOrdered("{\"a\":\n}", {.maxBytes = 4096, .maxDepth = 4}, error));
    EXPECT_EQ(error.Place(), "line 2, column 1");
}

TEST(JsonReaderTest, ADeepTextStopsAtTheLimitAndAnErrorIsClearedByTheNextRead) {
    // A megabyte of brackets is refused at the first one past the limit, not built.
    const std::string deep(1 << 20, '[');
    JsonError error;
    // The text is exactly maxBytes long, so the size check lets it through and the depth limit has
    // to stop it.
    EXPECT_FALSE(JsonReader::Parse(deep, {.maxBytes = 1 << 20, .maxDepth = 64}, error));
    EXPECT_EQ(error.kind, Kind::TooDeep);
    // Brackets at offsets 0 to 63 use up the 64 levels; the next one, at offset 64, is the fault.
    EXPECT_EQ(error.offset, 64u);
    EXPECT_EQ(error.limit, 64u);
    // The same error object still holds the depth fault from above, so this read has to reset it.
    // Two bytes and one level are both right at their limits.
    EXPECT_TRUE(JsonReader::Parse("[]", {.maxBytes = 2, .maxDepth = 1}, error));
    EXPECT_FALSE(error) << "a read that succeeds leaves no error behind";
    EXPECT_FALSE(JsonReader::Parse("[]", {.maxBytes = 2, .maxDepth = 0}, error)) << "depth 0 allows scalars only";
    EXPECT_TRUE(JsonReader::Parse("7", {.maxBytes = 2, .maxDepth = 0}, error));
}

TEST(JsonReaderTest, JsonTextReplacesInvalidUtf8) {
    // The three expected bytes are U+FFFD, the replacement character, in UTF-8. The library's
    // default dump throws on such a string.
    EXPECT_EQ(eng::JsonText(nlohmann::json("a\xff")), "\"a\xEF\xBF\xBD\"");
    // The plain json type sorts its keys, so "a" is printed first although "b" was given first.
    EXPECT_EQ(eng::JsonText(nlohmann::json{{"b", {1, 2}}, {"a", nullptr}}), R"({"a":null,"b":[1,2]})");
}

}  // namespace
