/*
 * Turns an answer text into a JSON array within fixed limits, or into a reason why that failed.
 * The reader reports size, depth and syntax errors; the array type and the record count are
 * checked afterwards, before ParseList converts the elements.
 */
#include "app/data/RecordParser.h"

#include "engine/core/JsonReader.h"

std::optional<nlohmann::json> RecordParser::ParseArray(std::string_view body, std::string& error) {
    eng::JsonError jsonError;
    auto documents = eng::JsonReader::Parse(body, {kMaxBodyBytes, kMaxDepth}, jsonError);
    switch (jsonError.kind) {
        case eng::JsonError::Kind::None: break;
        case eng::JsonError::Kind::TooLarge:
            error = "the answer is larger than " + std::to_string(kMaxBodyBytes) + " bytes";
            return std::nullopt;
        case eng::JsonError::Kind::TooDeep:
            error = "the answer is nested deeper than " + std::to_string(kMaxDepth) + " levels";
            return std::nullopt;
        case eng::JsonError::Kind::Syntax:
            error = "the answer is not valid JSON (" + std::to_string(body.size()) + " bytes)";
            return std::nullopt;
    }
    if (!documents->is_array()) {
        error = std::string("the answer is not a JSON array but ") + documents->type_name();
        return std::nullopt;
    }
    // Exactly 100000 documents still pass; 100001 fail the whole answer before a single record is
    // built.
    if (documents->size() > kMaxRecords) {
        error = "the answer has more than " + std::to_string(kMaxRecords) + " documents";
        return std::nullopt;
    }
    return documents;
}
