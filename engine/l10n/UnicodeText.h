#pragma once
// Unicode's case mapping for UTF-8 text, as the visitor's language has it ("ŽIŽKOV" -> "žižkov";
// Turkish dotted and dotless i follow "tr"). Bytes that are not UTF-8 become U+FFFD.

#include <cstddef>
#include <string>
#include <string_view>

namespace eng {

class UnicodeText {
public:
    // Longer input is cut (at a character boundary) before it is mapped: a search field or a name
    // never needs more, and the mapping allocates in proportion.
    static constexpr std::size_t MaxBytes = 64 * 1024;

    // `localeCode`: a language code ("cs", "en", "tr"); empty or unknown: the root rules.
    static std::string ToLower(std::string_view utf8, std::string_view localeCode = "");

    // At most `maxCharacters` code points of `utf8`, never splitting a character.
    static std::string Truncate(std::string_view utf8, std::size_t maxCharacters);
};

}  // namespace eng
