/*
 * Shortens UTF-8 text by code points and lower-cases it through ICU's UTF-16 strings, without
 * keeping state.
 */
#include "engine/l10n/UnicodeText.h"

#include <unicode/locid.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cstdint>

namespace eng {

std::string UnicodeText::Truncate(std::string_view utf8, std::size_t maxCharacters) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(utf8.data());
    const auto length = static_cast<int32_t>(std::min(utf8.size(), static_cast<std::size_t>(INT32_MAX)));
    int32_t offset = 0;
    std::size_t characters = 0;
    while (offset < length && characters < maxCharacters) {
        UChar32 c;
        // Moves `offset` past one code point. An ill-formed sequence also moves it and counts as
        // one character. For "Žižkov" and a limit of 2, `offset` ends at 3, since "Ž" takes two
        // bytes, and the result is "Ži".
        U8_NEXT(bytes, offset, length, c);
        (void)c;
        ++characters;
    }
    return std::string(utf8.substr(0, static_cast<std::size_t>(offset)));
}

std::string UnicodeText::ToLower(std::string_view utf8, std::string_view localeCode) {
    std::string cut;
    // The size test also guarantees that the byte at index MaxBytes exists for the loop below to
    // read.
    if (utf8.size() > MaxBytes) {
        // Cut at the last character boundary within the limit.
        std::size_t end = MaxBytes;
        while (end > 0 && (static_cast<unsigned char>(utf8[end]) & 0xC0) == 0x80) --end;
        // `cut` is declared outside this block because `utf8` views it until the conversion below.
        cut = std::string(utf8.substr(0, end));
        utf8 = cut;
    }
    icu::UnicodeString text = icu::UnicodeString::fromUTF8(icu::StringPiece(utf8.data(), static_cast<int32_t>(utf8.size())));
    const std::string locale(localeCode);
    text.toLower(locale.empty() ? icu::Locale::getRoot() : icu::Locale(locale.c_str()));
    std::string out;
    text.toUTF8String(out);
    return out;
}

}  // namespace eng
