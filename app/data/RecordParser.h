#pragma once
// Parses a database answer: a JSON array of documents, each into one record (the records'
// from_json). The answer is bounded in size and count; anything that is not an array of
// objects of the expected shape fails the whole parse with a reason, never an exception.

#include <cstddef>
#include <exception>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/data/RecordFields.h"

class RecordParser {
public:
    static constexpr std::size_t kMaxBodyBytes = 8 * 1024 * 1024;
    static constexpr int kMaxDepth = 64;  // the answer's array, its documents and what they hold
    static constexpr std::size_t kMaxRecords = 100000;

    template <class T>
    static std::optional<std::vector<T>> ParseList(std::string_view body, std::string& error) {
        auto documents = ParseArray(body, error);
        if (!documents) return std::nullopt;
        std::vector<T> records;
        records.reserve(documents->size());
        for (std::size_t i = 0; i < documents->size(); ++i) {
            try {
                T record;
                from_json((*documents)[i], record);
                records.push_back(std::move(record));
            } catch (const std::exception& e) {
                error = "document " + std::to_string(i) + ": " + e.what();
                return std::nullopt;
            }
        }
        return records;
    }

private:
    static std::optional<nlohmann::json> ParseArray(std::string_view body, std::string& error);
};
