#pragma once
// Reading one member of a database document into a record field, with the rules every record
// follows: a missing key keeps the field's default, JSON null makes a text field null, and a value
// of another type fails the whole parse (RecordError, caught by RecordParser).

#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>

class RecordError : public std::runtime_error {
public:
    explicit RecordError(const std::string& what) : std::runtime_error(what) {}
};

class RecordFields {
public:
    static void Read(const nlohmann::json& document, const char* key, std::optional<std::string>& field) {
        auto it = document.find(key);
        if (it == document.end()) return;
        if (it->is_null()) {
            field.reset();
        } else if (it->is_string()) {
            field = it->get<std::string>();
        } else {
            throw RecordError(std::string("\"") + key + "\" must be a text or null, not " + it->type_name());
        }
    }
    static void Read(const nlohmann::json& document, const char* key, bool& field) {
        auto it = document.find(key);
        if (it == document.end()) return;
        if (!it->is_boolean())
            throw RecordError(std::string("\"") + key + "\" must be true or false, not " + it->type_name());
        field = it->get<bool>();
    }
    static void RequireObject(const nlohmann::json& document) {
        if (!document.is_object()) throw RecordError(std::string("a record must be an object, not ") + document.type_name());
    }
};
