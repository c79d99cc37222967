#include "engine/services/BoundedJson.h"

namespace eng {

namespace {

using Json = nlohmann::json;
using DomParser = nlohmann::detail::json_sax_dom_parser<Json>;

// The standard DOM builder with a depth count that stops the parse at once when it is exceeded.
// sax_parse calls these members on the static type, so hiding the base's members is enough.
class DepthLimitedParser : public DomParser {
public:
    DepthLimitedParser(Json& result, int maxDepthIn) : DomParser(result, false), maxDepth(maxDepthIn) {}

    bool start_object(std::size_t elements) { return Enter() && DomParser::start_object(elements); }
    bool end_object() {
        --depth;
        return DomParser::end_object();
    }
    bool start_array(std::size_t elements) { return Enter() && DomParser::start_array(elements); }
    bool end_array() {
        --depth;
        return DomParser::end_array();
    }
    template <class Exception>
    bool parse_error(std::size_t position, const std::string&, const Exception& ex) {
        // The library's text ends with "; last read: '<input>'": keep only what comes before.
        std::string what = ex.what();
        if (auto cut = what.find("; last read"); cut != std::string::npos) what.erase(cut);
        if (auto start = what.find("] "); start != std::string::npos) what.erase(0, start + 2);
        message = what + " (byte " + std::to_string(position) + ")";
        return false;
    }

    bool tooDeep = false;
    std::string message;

private:
    bool Enter() {
        if (++depth > maxDepth) {
            tooDeep = true;
            return false;
        }
        return true;
    }
    int maxDepth;
    int depth = 0;
};

}  // namespace

std::optional<nlohmann::json> BoundedJson::Parse(std::string_view text, const JsonLimits& limits, std::string& error) {
    if (text.size() > limits.maxBytes) {
        error = "the text is larger than " + std::to_string(limits.maxBytes) + " bytes";
        return std::nullopt;
    }
    Json result;
    DepthLimitedParser parser(result, limits.maxDepth);
    bool ok = Json::sax_parse(text.begin(), text.end(), &parser, nlohmann::detail::input_format_t::json, true);
    if (parser.tooDeep) {
        error = "the text is nested deeper than " + std::to_string(limits.maxDepth) + " levels";
        return std::nullopt;
    }
    if (!ok || parser.is_errored()) {
        error = parser.message.empty() ? std::string("the text is not valid JSON") : "not valid JSON: " + parser.message;
        return std::nullopt;
    }
    return result;
}

std::string BoundedJson::Dump(const nlohmann::json& value) {
    return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace eng
