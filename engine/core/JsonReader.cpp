#include "engine/core/JsonReader.h"

#include <algorithm>
#include <iterator>
#include <utility>
#include <vector>

namespace eng {

namespace {

constexpr const char* kUnreadable = "the text cannot be read";

// Hands the text to the parser byte by byte and notes how far it has read. The parser tells the
// place of a syntax error itself, but not of an opening bracket the builder refuses.
class TrackedIterator {
public:
    using iterator_category = std::input_iterator_tag;
    using value_type = char;
    using difference_type = std::ptrdiff_t;
    using pointer = const char*;
    using reference = const char&;

    TrackedIterator(const char* start, const char** furthest) : at(start), reached(furthest) {}
    reference operator*() const { return *at; }
    TrackedIterator& operator++() {
        *reached = ++at;
        return *this;
    }
    TrackedIterator operator++(int) {
        TrackedIterator before = *this;
        ++*this;
        return before;
    }
    bool operator==(const TrackedIterator& other) const { return at == other.at; }

private:
    const char* at;
    const char** reached;
};

// The parser's own text, e.g. "[json.exception.parse_error.101] parse error at line 1, column 2:
// syntax error while parsing value - invalid literal; last read: 'tru'", cut to what follows the
// place and comes before the part that quotes the input.
std::string Reason(const nlohmann::json::exception& ex) {
    if (ex.id == 406) return "number overflow";  // its text quotes the number
    if (ex.id != 101) return kUnreadable;
    std::string_view what = ex.what();
    auto name = what.find("] ");
    auto place = what.find(": ", name == std::string_view::npos ? 0 : name);
    if (place == std::string_view::npos) return kUnreadable;
    what.remove_prefix(place + 2);
    if (auto quote = what.find("; last read"); quote != std::string_view::npos) what = what.substr(0, quote);
    return std::string(what);
}

// Builds the document as the parser reports it, one level per open object or array, and stops
// the parse at once when an opening bracket would go past the limit.
template <class BasicJson>
class DomBuilder final : public nlohmann::json_sax<BasicJson> {
    using Base = nlohmann::json_sax<BasicJson>;

public:
    DomBuilder(BasicJson& result, std::size_t depthLimit) : root(result), maxDepth(depthLimit) {}

    bool null() override { return Place(BasicJson(nullptr)) != nullptr; }
    bool boolean(bool value) override { return Place(BasicJson(value)) != nullptr; }
    bool number_integer(typename Base::number_integer_t value) override { return Place(BasicJson(value)) != nullptr; }
    bool number_unsigned(typename Base::number_unsigned_t value) override { return Place(BasicJson(value)) != nullptr; }
    bool number_float(typename Base::number_float_t value, const typename Base::string_t&) override {
        return Place(BasicJson(value)) != nullptr;
    }
    bool string(typename Base::string_t& value) override { return Place(BasicJson(std::move(value))) != nullptr; }
    bool binary(typename Base::binary_t& value) override { return Place(BasicJson(std::move(value))) != nullptr; }

    bool start_object(std::size_t) override { return Open(BasicJson::value_t::object); }
    bool key(typename Base::string_t& name) override {
        // A repeated key keeps the last value, in the place of the first.
        member = &(*open.back())[name];
        return true;
    }
    bool end_object() override { return Close(); }
    bool start_array(std::size_t) override { return Open(BasicJson::value_t::array); }
    bool end_array() override { return Close(); }

    bool parse_error(std::size_t position, const std::string&, const nlohmann::json::exception& ex) override {
        // `position` counts the bytes read, the end of the text as one more.
        errorOffset = position > 0 ? position - 1 : 0;
        reason = Reason(ex);
        return false;
    }

    bool tooDeep = false;
    std::size_t errorOffset = 0;
    std::string reason;

private:
    BasicJson* Place(BasicJson&& value) {
        if (open.empty()) {
            root = std::move(value);
            return &root;
        }
        BasicJson& container = *open.back();
        if (container.is_array()) {
            container.push_back(std::move(value));
            return &container.back();
        }
        *member = std::move(value);
        return member;
    }
    bool Open(typename BasicJson::value_t type) {
        if (open.size() >= maxDepth) {
            tooDeep = true;
            return false;
        }
        // Pointers into the parents stay valid: only the innermost open container grows.
        open.push_back(Place(BasicJson(type)));
        return true;
    }
    bool Close() {
        open.pop_back();
        return true;
    }

    BasicJson& root;
    std::size_t maxDepth;
    std::vector<BasicJson*> open;
    BasicJson* member = nullptr;
};

void SetPlace(std::string_view text, std::size_t offset, JsonError& error) {
    std::string_view before = text.substr(0, offset);
    std::size_t lineStart = before.rfind('\n');
    lineStart = lineStart == std::string_view::npos ? 0 : lineStart + 1;
    error.offset = offset;
    error.line = 1;
    for (char c : before)
        if (c == '\n') ++error.line;
    error.column = offset - lineStart + 1;
}

template <class BasicJson>
std::optional<BasicJson> ParseAs(std::string_view text, const JsonLimits& limits, JsonError& error) {
    error = {};
    if (text.size() > limits.maxBytes) {
        error.kind = JsonError::Kind::TooLarge;
        error.limit = limits.maxBytes;
        SetPlace(text, limits.maxBytes, error);
        return std::nullopt;
    }
    const auto maxDepth = static_cast<std::size_t>(std::max(limits.maxDepth, 0));
    BasicJson result;
    DomBuilder<BasicJson> builder(result, maxDepth);
    const char* reached = text.data();
    TrackedIterator first(text.data(), &reached), last(text.data() + text.size(), &reached);
    if (BasicJson::sax_parse(first, last, &builder)) return result;
    if (builder.tooDeep) {
        error.kind = JsonError::Kind::TooDeep;
        error.limit = maxDepth;
        // The refused bracket is the last byte read: the parser reads no further than a bracket.
        SetPlace(text, reached > text.data() ? static_cast<std::size_t>(reached - text.data()) - 1 : 0, error);
        return std::nullopt;
    }
    error.kind = JsonError::Kind::Syntax;
    error.reason = builder.reason.empty() ? std::string(kUnreadable) : builder.reason;
    SetPlace(text, std::min(builder.errorOffset, text.size()), error);
    return std::nullopt;
}

}  // namespace

std::string JsonError::Place() const { return "line " + std::to_string(line) + ", column " + std::to_string(column); }

std::string JsonError::Text() const {
    switch (kind) {
        case Kind::None: return {};
        case Kind::TooLarge: return "the text is larger than " + std::to_string(limit) + " bytes";
        case Kind::TooDeep: return "the text is nested deeper than " + std::to_string(limit) + " levels";
        case Kind::Syntax: break;
    }
    return "not valid JSON: parse error at " + Place() + ": " + reason + " (byte " + std::to_string(offset + 1) + ")";
}

std::optional<nlohmann::json> JsonReader::Parse(std::string_view text, const JsonLimits& limits, JsonError& error) {
    return ParseAs<nlohmann::json>(text, limits, error);
}

std::optional<nlohmann::ordered_json> JsonReader::ParseOrdered(std::string_view text, const JsonLimits& limits,
                                                               JsonError& error) {
    return ParseAs<nlohmann::ordered_json>(text, limits, error);
}

std::string JsonText(const nlohmann::json& value) {
    return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string JsonText(const nlohmann::ordered_json& value) {
    return value.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

}  // namespace eng
