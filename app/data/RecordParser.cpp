#include "app/data/RecordParser.h"

std::optional<nlohmann::json> RecordParser::ParseArray(std::string_view body, std::string& error) {
    if (body.size() > kMaxBodyBytes) {
        error = "the answer is larger than " + std::to_string(kMaxBodyBytes) + " bytes";
        return std::nullopt;
    }
    auto documents = nlohmann::json::parse(body.begin(), body.end(), nullptr, /*allow_exceptions=*/false);
    if (documents.is_discarded()) {
        error = "the answer is not valid JSON (" + std::to_string(body.size()) + " bytes)";
        return std::nullopt;
    }
    if (!documents.is_array()) {
        error = std::string("the answer is not a JSON array but ") + documents.type_name();
        return std::nullopt;
    }
    if (documents.size() > kMaxRecords) {
        error = "the answer has more than " + std::to_string(kMaxRecords) + " documents";
        return std::nullopt;
    }
    return documents;
}
