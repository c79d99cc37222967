#pragma once
// JSON from outside (a server, a file, a bundle, a request) read with limits the caller picks:
// the size of the text and the nesting of objects and arrays are bounded, and the parse stops at
// the first bracket past the depth limit. Nothing in the input makes it throw. A failure is one
// error with its place (byte offset, line and column) and a reason that never quotes the input,
// so a damaged document that carries an API key does not leak it into a log line.
//
//   eng::JsonError error;
//   auto doc = eng::JsonReader::Parse(body, {.maxBytes = 1 << 20, .maxDepth = 32}, error);
//   if (!doc) eng::Log::Error("[X] The answer is not usable: {}", error.Text());
//
// With the body "{\n  \"name\": \"Gate\",\n  \"year\": 1475,\n}" that logs
//   [X] The answer is not usable: not valid JSON: parse error at line 4, column 1: syntax error
//   while parsing object key - unexpected '}'; expected string literal (byte 37)
// and error.offset is 36, error.line 4, error.column 1.
//
// ParseOrdered keeps the members of each object in the order of the text, for files whose key
// order matters when they are written out again (stored documents, manifests).

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace eng {

struct JsonLimits {
    std::size_t maxBytes;  // the whole text
    int maxDepth;          // objects and arrays inside each other: "[{}]" is 2 levels
};

struct JsonError {
    enum class Kind { None, TooLarge, TooDeep, Syntax };
    Kind kind = Kind::None;
    std::size_t limit = 0;   // the limit that was passed, for TooLarge (bytes) and TooDeep (levels)
    // Where reading stopped: the first byte past the size limit, the bracket past the depth
    // limit, or where the syntax breaks (the text's size when it ends too soon).
    std::size_t offset = 0;  // bytes from the start of the text
    std::size_t line = 0;    // counted from 1
    std::size_t column = 0;  // bytes from the start of the line, counted from 1
    std::string reason;      // for Syntax: what is wrong, in the parser's words without the input

    explicit operator bool() const { return kind != Kind::None; }
    // "line 3, column 9"
    std::string Place() const;
    // "the text is larger than N bytes", "the text is nested deeper than N levels" or
    // "not valid JSON: parse error at line L, column C: <reason> (byte B)", B counted from 1.
    std::string Text() const;
};

class JsonReader {
public:
    // The document, or nothing with `error` set. One value with nothing but white space after it.
    static std::optional<nlohmann::json> Parse(std::string_view text, const JsonLimits& limits, JsonError& error);
    static std::optional<nlohmann::ordered_json> ParseOrdered(std::string_view text, const JsonLimits& limits,
                                                              JsonError& error);
};

// Compact text of a value; invalid UTF-8 in strings is replaced instead of throwing.
std::string JsonText(const nlohmann::json& value);
std::string JsonText(const nlohmann::ordered_json& value);

}  // namespace eng
