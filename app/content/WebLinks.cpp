/*
 * Turns text into an absolute http or https link, or refuses it, in one pass over the input
 * without changing it. The public call first drops text with unusable bytes or length, then looks
 * for a leading scheme, and finally checks the host before it returns the text or a prefixed copy.
 * No state is kept between calls.
 */
#include "app/content/WebLinks.h"

#include "engine/core/AsciiText.h"

namespace {

bool IsSchemeChar(char c, bool first) {
    bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    if (first) return letter;
    // Dots and digits count as scheme characters, so "example.com:8080" also yields a scheme
    // length, here 11.
    return letter || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
}

// The length of a scheme followed by ':' at the start of `text`, or 0.
std::size_t SchemeLength(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && IsSchemeChar(text[i], i == 0)) ++i;
    return (i > 0 && i < text.size() && text[i] == ':') ? i : 0;
}

bool AllDigits(std::string_view text) {
    if (text.empty()) return false;
    for (char c : text)
        if (c < '0' || c > '9') return false;
    return true;
}

// "host[:port][/...]" with a host that is not empty.
bool HasHost(std::string_view rest) {
    auto end = rest.find_first_of("/?#");
    std::string_view authority = rest.substr(0, end);
    // User information ends at the last '@', so "a@b@host" is judged by "host" alone.
    auto at = authority.rfind('@');
    if (at != std::string_view::npos) authority = authority.substr(at + 1);
    auto colon = authority.rfind(':');
    std::string_view host = authority.substr(0, colon);
    // A colon must be followed by digits: "host:80" passes, "host:" does not.
    if (colon != std::string_view::npos && !AllDigits(authority.substr(colon + 1))) return false;
    return !host.empty();
}

}  // namespace

bool WebLinks::HasControlCharacters(std::string_view text) {
    for (unsigned char c : text)
        if (c < 0x20 || c == 0x7f) return true;
    return false;
}

std::optional<std::string> WebLinks::ToWebLink(std::string_view text) {
    if (text.empty() || text.size() > kMaxLinkBytes) return std::nullopt;
    // Read as unsigned, so UTF-8 bytes from 0x80 up pass; as negative chars they would be refused.
    for (unsigned char c : text)
        if (c <= 0x20 || c == 0x7f) return std::nullopt;
    if (std::size_t length = SchemeLength(text)) {
        std::string scheme = eng::AsciiLower(text.substr(0, length));
        std::string_view rest = text.substr(length + 1);
        if (scheme == "http" || scheme == "https") {
            if (!rest.starts_with("//") || !HasHost(rest.substr(2))) return std::nullopt;
            return std::string(text);
        }
        // "host:port/..." reads like a scheme; a number after the colon makes it a port.
        auto portEnd = rest.find_first_of("/?#");
        // "localhost:8080/x" leaves "8080" and goes on as a host with a port, while "mailto:bob"
        // stops here.
        if (!AllDigits(rest.substr(0, portEnd))) return std::nullopt;
    }
    if (text.starts_with("/") || !HasHost(text)) return std::nullopt;
    std::string link = "https://" + std::string(text);
    // The prefix adds 8 bytes, so text without a scheme may have at most 2040.
    if (link.size() > kMaxLinkBytes) return std::nullopt;
    return link;
}
