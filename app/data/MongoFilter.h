#pragma once
// The strict patterns for what goes into a database request, and the one filter the app builds
// from a value: an equality on one field. Nothing that fails a pattern is sent, so a value can
// neither break the request's JSON nor add operators to the filter.

#include <optional>
#include <string>
#include <string_view>

class MongoFilter {
public:
    // A language code: letters and "-", 1 to 16 characters ("cs", "en", "pt-BR").
    static bool IsSafeCode(std::string_view code);
    // A collection, field or type name: letters, digits, "_" and "-", 1 to 64 characters.
    static bool IsSafeName(std::string_view name);
    // "{'<field>':'<value>'}" (the client turns the apostrophes into double quotes), or none when
    // either part fails IsSafeName.
    static std::optional<std::string> Equals(std::string_view field, std::string_view value);
};
