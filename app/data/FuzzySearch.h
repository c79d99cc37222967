#pragma once
// Finds the term closest to what the visitor typed, tolerating typing errors.
//
// - Terms that contain the query (exact, case-sensitive) win over all others; among them, and
//   among all terms when none contains it, the smallest edit distance wins, the earliest on ties.
// - Distances are counted in UTF-16 code units (texts are UTF-8; invalid bytes count as U+FFFD).
// - Every call looks at every term; no index is kept. A term that contains the query is exactly
//   |term| - |query| edits away, and other terms are measured with a bit-parallel distance (the
//   query or the term as the pattern, whichever has at most 64 units), so the answer is the one
//   the plain table gives, only sooner.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class FuzzySearch {
public:
    void AddTerm(std::string term);
    void ClearTerms();
    int TermsCount() const { return static_cast<int>(terms.size()); }

    // The closest term, or none when there are no terms.
    std::optional<std::string> FindClosest(std::string_view query) const;

    // The edit distance (unit costs) of two texts, in UTF-16 code units.
    static int Levenshtein(std::string_view a, std::string_view b);
    static int Levenshtein(std::u16string_view a, std::u16string_view b);

    static std::u16string ToUtf16(std::string_view text);

private:
    struct Term {
        std::string text;
        std::u16string units;
    };
    std::vector<Term> terms;
};
