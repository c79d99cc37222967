/*
 * Orders UTF-8 texts with an ICU collator made once in the constructor. Compare asks the collator
 * directly, while SortKey turns a text into bytes that can be compared later without it; both
 * convert to UTF-16 first and fall back to byte order when there is no collator. RememberedSortKey
 * stores the results of SortKey in a mutable map, so even const calls change the object.
 */
#include "engine/l10n/TextCollator.h"

#include <unicode/coll.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <vector>

#include "engine/core/Log.h"

namespace eng {

struct TextCollator::Impl {
    std::unique_ptr<icu::Collator> collator;
};

namespace {

icu::UnicodeString CollatorUtf16(std::string_view utf8) {
    return icu::UnicodeString::fromUTF8(icu::StringPiece(utf8.data(), static_cast<int32_t>(utf8.size())));
}

}  // namespace

TextCollator::TextCollator(std::string_view code) : impl(std::make_unique<Impl>()), localeCode(code) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Locale locale = localeCode.empty() ? icu::Locale::getRoot() : icu::Locale(localeCode.c_str());
    impl->collator.reset(icu::Collator::createInstance(locale, status));
    if (U_FAILURE(status) || !impl->collator) {
        Log::Warning("[L10N] No collation for \"" + localeCode + "\": using the root order");
        // The failed status must be cleared, because ICU functions return at once when given an
        // error. If the root collator fails too, the pointer stays null and the methods use byte
        // order.
        status = U_ZERO_ERROR;
        impl->collator.reset(icu::Collator::createInstance(icu::Locale::getRoot(), status));
    } else if (status == U_USING_DEFAULT_WARNING && !localeCode.empty()) {
        Log::Warning("[L10N] No collation for \"" + localeCode + "\": using the root order");
    }
}

// Defined here, where Impl is complete, because unique_ptr needs the full type to delete it.
TextCollator::~TextCollator() = default;

std::string TextCollator::SortKey(std::string_view utf8) const {
    if (!impl->collator) return std::string(utf8);
    const icu::UnicodeString text = CollatorUtf16(utf8);
    // A first guess at the size. getSortKey returns the length it needs even when the buffer is
    // too small: a key of 100 bytes returns 100, and the second call fills the enlarged buffer.
    std::vector<uint8_t> key(64);
    int32_t needed = impl->collator->getSortKey(text, key.data(), static_cast<int32_t>(key.size()));
    if (needed > static_cast<int32_t>(key.size())) {
        key.resize(static_cast<std::size_t>(needed));
        needed = impl->collator->getSortKey(text, key.data(), needed);
    }
    // The key ends with a zero byte, which std::string does not need.
    if (needed > 0 && key[static_cast<std::size_t>(needed) - 1] == 0) --needed;
    return std::string(reinterpret_cast<const char*>(key.data()), static_cast<std::size_t>(needed < 0 ? 0 : needed));
}

// The returned reference holds until a call with a new text finds the map full and clears it; copy
// the key to keep it longer. Plain insertions leave it valid.
const std::string& TextCollator::RememberedSortKey(const std::string& utf8) const {
    if (auto it = remembered.find(utf8); it != remembered.end()) return it->second;
    if (remembered.size() >= kMaxRememberedKeys) remembered.clear();
    return remembered.emplace(utf8, SortKey(utf8)).first->second;
}

int TextCollator::Compare(std::string_view a, std::string_view b) const {
    // This may give values other than -1, 0 and 1, so callers should test the sign.
    if (!impl->collator) return a.compare(b);
    UErrorCode status = U_ZERO_ERROR;
    const auto result = impl->collator->compare(CollatorUtf16(a), CollatorUtf16(b), status);
    if (U_FAILURE(status)) return a.compare(b);
    return result == UCOL_LESS ? -1 : (result == UCOL_EQUAL ? 0 : 1);
}

}  // namespace eng
