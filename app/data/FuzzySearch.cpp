#include "app/data/FuzzySearch.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <utility>

namespace {

// Bit-parallel edit distance (Myers, in Hyyro's form) of a pattern of 1 to 64 units against any
// text: one machine word per text unit instead of a table row.
class BitParallelPattern {
public:
    explicit BitParallelPattern(std::u16string_view pattern) : length(pattern.size()) {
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
        std::uint64_t pv = ~std::uint64_t{0};
        std::uint64_t mv = 0;
        const std::uint64_t last = std::uint64_t{1} << (length - 1);
        int score = static_cast<int>(length);
        for (char16_t c : text) {
            std::uint64_t eq = Mask(c);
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
        return score;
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

    std::optional<BitParallelPattern> pattern;
    if (!q.empty() && q.size() <= 64) pattern.emplace(q);
    int bestDistance = std::numeric_limits<int>::max();
    for (const auto& term : terms) {
        // The distance is at least the difference in length; such a term cannot beat the best.
        std::size_t gap = term.units.size() > q.size() ? term.units.size() - q.size() : q.size() - term.units.size();
        if (gap >= static_cast<std::size_t>(bestDistance)) continue;
        int distance = pattern ? pattern->Distance(term.units) : Levenshtein(term.units, q);
        if (distance < bestDistance) {
            bestDistance = distance;
            best = &term;
        }
    }
    return best->text;
}
