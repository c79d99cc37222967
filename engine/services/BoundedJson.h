#pragma once
// JSON from outside (a server, a file, a configuration) read with limits: the text's size and the
// nesting depth are bounded, and nothing throws. The error texts never quote the input, so a
// damaged document that carries a key does not leak it into a log line.
//
//   std::string error;
//   auto doc = eng::BoundedJson::Parse(body, {.maxBytes = 1 << 20}, error);
//   if (!doc) eng::Log::Error("[X] The answer is not usable: " + error);

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace eng {

struct JsonLimits {
    std::size_t maxBytes = 1024 * 1024;
    int maxDepth = 32;  // objects and arrays inside each other
};

class BoundedJson {
public:
    // The parsed document, or nothing with `error` set.
    static std::optional<nlohmann::json> Parse(std::string_view text, const JsonLimits& limits, std::string& error);
    // Compact text; invalid UTF-8 in strings is replaced instead of throwing.
    static std::string Dump(const nlohmann::json& value);
};

}  // namespace eng
