// The bounded JSON reader against the library's own parser: any bytes give the same document the
// library builds, or one error whose place lies within the text (a refused bracket at a bracket)
// and whose text quotes nothing of the parser's "last read"; the order-keeping variant agrees.

#include "engine/core/JsonReader.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace {

void Require(bool condition) {
    if (!condition) std::abort();
}

void RequirePlace(std::string_view text, const eng::JsonError& error) {
    Require(error.offset <= text.size());
    Require(error.line >= 1 && error.column >= 1 && error.column <= error.offset + 1);
    std::size_t lines = 1;
    for (char c : text.substr(0, error.offset)) lines += c == '\n';
    Require(error.line == lines);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const eng::JsonLimits limits{.maxBytes = 4096, .maxDepth = 6};

    eng::JsonError error;
    auto doc = eng::JsonReader::Parse(text, limits, error);
    eng::JsonError orderedError;
    auto ordered = eng::JsonReader::ParseOrdered(text, limits, orderedError);
    Require(doc.has_value() == ordered.has_value());
    Require(error.kind == orderedError.kind && error.offset == orderedError.offset &&
            error.reason == orderedError.reason);

    const bool accepted = nlohmann::json::accept(text);
    if (doc) {
        Require(accepted && !error);
        Require(*doc == nlohmann::json::parse(text));
        Require(*ordered == nlohmann::ordered_json::parse(text));
        return 0;
    }
    RequirePlace(text, error);
    Require(!error.Text().empty() && error.Text().find("last read") == std::string::npos);
    switch (error.kind) {
        case eng::JsonError::Kind::TooLarge:
            Require(size > limits.maxBytes);
            break;
        case eng::JsonError::Kind::TooDeep:
            Require(error.offset < size && (text[error.offset] == '[' || text[error.offset] == '{'));
            break;
        case eng::JsonError::Kind::Syntax:
            Require(!accepted && !error.reason.empty());
            break;
        case eng::JsonError::Kind::None:
            Require(false);
    }
    return 0;
}
