#include "app/data/FuzzySearch.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <utility>

namespace {

// One column step of the bit-parallel edit distance (Myers, in Hyyro's form) for a pattern of
// 1 to 64 units; `eq` has the bits of the pattern positions equal to the text unit.
struct BitParallelState {
    std::uint64_t pv = ~std::uint64_t{0};
    std::uint64_t mv = 0;
    std::uint64_t last;
    int score;

    explicit BitParallelState(std::size_t patternLength)
        : last(std::uint64_t{1} << (patternLength - 1)), score(static_cast<int>(patternLength)) {}

    void Step(std::uint64_t eq) {
        std::uint64_t xv = eq | mv;
        std::uint64_t xh = (((eq & pv) + pv) ^ pv) | eq;
        std::uint64_t ph = mv | ~(xh | pv);
        std::uint64_t mh = pv & xh;
        if (ph & last) ++score;
        if (mh & last) --score;
        ph = (ph << 1) | 1;  // the first row grows by one per text unit
        mh <<= 1;
        pv = mh | ~(xv | ph);
        mv = ph & xv;
    }
};

// The query as the pattern (1 to 64 units): one machine word per unit of each term.
class QueryPattern {
public:
    explicit QueryPattern(std::u16string_view pattern) : length(pattern.size()) {
        ascii.fill(0);
        for (std::size_t i = 0; i < pattern.size(); ++i) {
            char16_t c = pattern[i];
            std::uint64_t bit = std::uint64_t{1} << i;
            if (c < 128) {
                ascii[c] |= bit;
                continue;
            }
            auto it = std::find_if(other.begin(), other.end(), [c](const auto& p) { return p.first == c; });
            if (it == other.end())
                other.emplace_back(c, bit);
            else
                it->second |= bit;
        }
    }

    int Distance(std::u16string_view text) const {
        BitParallelState state(length);
        for (char16_t c : text) state.Step(Mask(c));
        return state.score;
    }

private:
    std::uint64_t Mask(char16_t c) const {
        if (c < 128) return ascii[c];
        for (const auto& [unit, mask] : other)
            if (unit == c) return mask;
        return 0;
    }

    std::size_t length;
    std::array<std::uint64_t, 128> ascii;
    std::vector<std::pair<char16_t, std::uint64_t>> other;
};

// A long query against terms of 1 to 64 units: each term is the pattern (the distance is
// symmetric) and the query the text. The query's distinct units are numbered once; per term only
// the masks of those units are built.
class LongQuery {
public:
    explicit LongQuery(std::u16string_view query) : unitIndex(65536, 0) {
        symbols.reserve(query.size());
        for (char16_t c : query) {
            if (unitIndex[c] == 0) unitIndex[c] = static_cast<std::uint16_t>(++distinct);
            symbols.push_back(unitIndex[c]);
        }
        masks.assign(distinct + 1, 0);
    }

    int Distance(std::u16string_view term) {
        for (std::size_t j = 0; j < term.size(); ++j) masks[unitIndex[term[j]]] |= std::uint64_t{1} << j;
        masks[0] = 0;  // units the query does not have never match
        BitParallelState state(term.size());
        for (std::uint16_t symbol : symbols) state.Step(masks[symbol]);
        for (char16_t c : term) masks[unitIndex[c]] = 0;
        return state.score;
    }

private:
    std::vector<std::uint16_t> unitIndex;  // unit -> 1-based number among the query's units, 0: none
    std::vector<std::uint16_t> symbols;    // the query as those numbers
    std::vector<std::uint64_t> masks;
    std::size_t distinct = 0;
};

}  // namespace

std::u16string FuzzySearch::ToUtf16(std::string_view text) {
    std::u16string out;
    out.reserve(text.size());
    std::size_t i = 0;
    auto continuation = [&](std::size_t at) {
        return at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80;
    };
    while (i < text.size()) {
        unsigned char b = static_cast<unsigned char>(text[i]);
        std::uint32_t cp = 0xFFFD;
        std::size_t length = 1;
        if (b < 0x80) {
            cp = b;
        } else if (b >= 0xC2 && b <= 0xDF && continuation(i + 1)) {
            cp = ((b & 0x1Fu) << 6) | (static_cast<unsigned char>(text[i + 1]) & 0x3Fu);
            length = 2;
        } else if (b >= 0xE0 && b <= 0xEF && continuation(i + 1) && continuation(i + 2)) {
            std::uint32_t v = ((b & 0x0Fu) << 12) | ((static_cast<unsigned char>(text[i + 1]) & 0x3Fu) << 6) |
                              (static_cast<unsigned char>(text[i + 2]) & 0x3Fu);
            if (v >= 0x800 && (v < 0xD800 || v > 0xDFFF)) {
                cp = v;
                length = 3;
            }
        } else if (b >= 0xF0 && b <= 0xF4 && continuation(i + 1) && continuation(i + 2) && continuation(i + 3)) {
            std::uint32_t v = ((b & 0x07u) << 18) | ((static_cast<unsigned char>(text[i + 1]) & 0x3Fu) << 12) |
                              ((static_cast<unsigned char>(text[i + 2]) & 0x3Fu) << 6) |
                              (static_cast<unsigned char>(text[i + 3]) & 0x3Fu);
            if (v >= 0x10000 && v <= 0x10FFFF) {
                cp = v;
                length = 4;
            }
        }
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(cp));
        }
        i += length;
    }
    return out;
}

void FuzzySearch::AddTerm(std::string term) {
    std::u16string units = ToUtf16(term);
    terms.push_back({std::move(term), std::move(units)});
}

void FuzzySearch::ClearTerms() { terms.clear(); }

int FuzzySearch::Levenshtein(std::string_view a, std::string_view b) { return Levenshtein(ToUtf16(a), ToUtf16(b)); }

int FuzzySearch::Levenshtein(std::u16string_view a, std::u16string_view b) {
    // Two rows of the (|a|+1) x (|b|+1) table; the last cell is the same.
    std::vector<int> previous(b.size() + 1);
    std::vector<int> current(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j) previous[j] = static_cast<int>(j);
    for (std::size_t i = 1; i <= a.size(); ++i) {
        current[0] = static_cast<int>(i);
        for (std::size_t j = 1; j <= b.size(); ++j) {
            int substitution = previous[j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1);
            current[j] = std::min({previous[j] + 1, current[j - 1] + 1, substitution});
        }
        std::swap(previous, current);
    }
    return previous[b.size()];
}

std::optional<std::string> FuzzySearch::FindClosest(std::string_view query) const {
    if (terms.empty()) return std::nullopt;
    const std::u16string q = ToUtf16(query);

    // A term that contains the query is exactly its extra length away from it.
    const Term* best = nullptr;
    std::size_t bestExtra = std::numeric_limits<std::size_t>::max();
    for (const auto& term : terms) {
        if (term.units.size() < q.size() || term.units.size() - q.size() >= bestExtra) continue;
        if (term.units.find(q) == std::u16string::npos) continue;
        best = &term;
        bestExtra = term.units.size() - q.size();
        if (bestExtra == 0) break;
    }
    if (best) return best->text;

    std::optional<QueryPattern> shortQuery;
    std::optional<LongQuery> longQuery;
    if (q.size() <= 64)
        shortQuery.emplace(q);  // never empty here: an empty query is in every term
    else
        longQuery.emplace(q);
    int bestDistance = std::numeric_limits<int>::max();
    for (const auto& term : terms) {
        // The distance is at least the difference in length; such a term cannot beat the best.
        std::size_t gap = term.units.size() > q.size() ? term.units.size() - q.size() : q.size() - term.units.size();
        if (gap >= static_cast<std::size_t>(bestDistance)) continue;
        int distance;
        if (shortQuery)
            distance = shortQuery->Distance(term.units);
        else if (!term.units.empty() && term.units.size() <= 64)
            distance = longQuery->Distance(term.units);
        else
            distance = term.units.empty() ? static_cast<int>(q.size()) : Levenshtein(term.units, q);
        if (distance < bestDistance) {
            bestDistance = distance;
            best = &term;
        }
    }
    return best->text;
}
