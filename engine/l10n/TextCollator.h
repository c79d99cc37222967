#pragma once
// Orders texts as a language's dictionary does (ICU collation): in Czech "ch" follows "h" and
// "č" follows "c"; in English accents are a secondary difference. Sort keys are made once per
// text and compared as bytes, which is what a list of thousands of names needs.
//
//   eng::TextCollator czech("cs");
//   std::string key = czech.SortKey("Čertovka");   // compare keys with <
//
// A collator whose locale ICU does not know falls back to the root order (with a log line).
// Not thread-safe: one collator per thread.

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

namespace eng {

class TextCollator {
public:
    explicit TextCollator(std::string_view localeCode);
    ~TextCollator();
    TextCollator(const TextCollator&) = delete;
    TextCollator& operator=(const TextCollator&) = delete;

    // Bytes whose order (std::string's <) is the collation order of the texts.
    std::string SortKey(std::string_view utf8) const;
    // The same, remembered: a list sorted again and again by the same names makes each key once.
    // At most kMaxRememberedKeys are kept; beyond that the memory starts afresh.
    static constexpr std::size_t kMaxRememberedKeys = 65536;
    const std::string& RememberedSortKey(const std::string& utf8) const;
    // < 0, 0 or > 0 as `a` sorts before, equal to or after `b`.
    int Compare(std::string_view a, std::string_view b) const;

    const std::string& LocaleCode() const { return localeCode; }

private:
    struct Impl;
    std::unique_ptr<Impl> impl;
    mutable std::unordered_map<std::string, std::string> remembered;
    std::string localeCode;
};

}  // namespace eng
