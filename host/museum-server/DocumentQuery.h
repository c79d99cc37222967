#pragma once
// The body of a "/find" or "/distinct" request, parsed and checked.
//
// Accepted: {"collection":"<name>","filter":{<field>:<scalar>,...}} for "/find" and
// {"collection":"<name>","field":"<field>"} (optionally with a "filter") for "/distinct".
// A filter is a conjunction of equalities on top-level fields; {} matches every document, and a
// null matches a null or a missing field. Operators ("$..."), dotted paths, objects and arrays
// as values and unknown members are refused with a message meant for a 400 answer.

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace museum {

class DocumentQuery {
public:
    enum class Kind { Find, Distinct };

    Kind kind = Kind::Find;
    std::string collection;
    std::string field;  // Distinct only
    std::vector<std::pair<std::string, nlohmann::json>> equalities;

    static std::optional<DocumentQuery> ParseFind(std::string_view body, std::string& error);
    static std::optional<DocumentQuery> ParseDistinct(std::string_view body, std::string& error);

    static bool IsCollectionName(std::string_view name);  // ^[A-Za-z][A-Za-z0-9_]{0,63}$
    static bool IsFieldName(std::string_view name);       // ^[A-Za-z_][A-Za-z0-9_-]{0,63}$

    bool MatchesAll() const { return equalities.empty(); }
    bool Matches(const nlohmann::json& document) const;

private:
    static std::optional<DocumentQuery> Parse(Kind kind, std::string_view body, std::string& error);
};

}  // namespace museum
