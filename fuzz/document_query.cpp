// The body of "/find" and "/distinct" as museum-server parses it: any bytes give a query that
// keeps the rules (a valid collection, at most 32 equalities on allowed top-level names, scalar
// values) or an error message, and a document holding exactly the filter's values matches it.

#include "host/museum-server/DocumentQuery.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace {

void Require(bool condition) {
    if (!condition) std::abort();
}

void CheckQuery(const std::optional<museum::DocumentQuery>& query, const std::string& error,
                museum::DocumentQuery::Kind kind) {
    if (!query) {
        Require(!error.empty());
        return;
    }
    Require(query->kind == kind);
    Require(museum::DocumentQuery::IsCollectionName(query->collection));
    Require(kind == museum::DocumentQuery::Kind::Find || museum::DocumentQuery::IsFieldName(query->field));
    Require(query->equalities.size() <= 32);
    nlohmann::json document = nlohmann::json::object();
    for (const auto& [name, value] : query->equalities) {
        Require(museum::DocumentQuery::IsFieldName(name));
        Require(!value.is_structured());
        document[name] = value;
    }
    Require(query->Matches(document));
    Require(!query->Matches(nlohmann::json::array()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view body(reinterpret_cast<const char*>(data), size);
    std::string error;
    CheckQuery(museum::DocumentQuery::ParseFind(body, error), error, museum::DocumentQuery::Kind::Find);
    error.clear();
    CheckQuery(museum::DocumentQuery::ParseDistinct(body, error), error, museum::DocumentQuery::Kind::Distinct);
    return 0;
}
