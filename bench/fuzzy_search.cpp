// FuzzySearch.FindClosest over 10,000 place names: a query with a typing error (no name contains
// it, so every name is measured), a query that some names contain, and a pasted long text. The
// "Plain" variants run the straightforward algorithm (a dynamic-programming distance for every
// candidate) for
// comparison.

#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

#include "app/data/FuzzySearch.h"

namespace {

// The fixed seed gives the same names on each run with the same standard library, so results can
// be compared. A name is one to four words drawn with repeats, then its index.
std::vector<std::string> PlaceNames(std::size_t count) {
    static const char* const parts[] = {"stará", "nová", "radnice", "kostel", "sv.", "jakuba", "náměstí", "most",
                                        "brána", "věž",   "park",   "muzeum", "galerie", "zámek", "tower", "old",
                                        "town",  "square", "bridge", "hill", "garden", "clock", "mill", "gate"};
    std::mt19937 random(42);
    std::uniform_int_distribution<std::size_t> part(0, std::size(parts) - 1);
    std::uniform_int_distribution<int> words(1, 4);
    std::vector<std::string> names;
    for (std::size_t i = 0; i < count; ++i) {
        std::string name;
        for (int w = words(random); w > 0; --w) {
            if (!name.empty()) name += ' ';
            name += parts[part(random)];
        }
        // The index keeps names distinct when the same words are drawn twice, as in "most 17" and
        // "most 18".
        name += ' ' + std::to_string(i);
        names.push_back(name);
    }
    return names;
}

// Built once and never changed, which lets PlainClosest keep pointers to its elements.
const std::vector<std::string>& Names() {
    static const auto names = PlaceNames(10000);
    return names;
}

// Holds the same names in the same order as Names(), so both algorithms answer over equal data.
FuzzySearch& Search() {
    static FuzzySearch search = [] {
        FuzzySearch s;
        for (const auto& name : Names()) s.AddTerm(name);
        return s;
    }();
    return search;
}

const std::string kTypo = "astronomicl clok";
// Matches names in which "kostel" is directly followed by "sv.", the only word that starts with
// "sv".
const std::string kContained = "kostel sv";
// No word contains an x, so this query too falls back to measuring every name, with 300 characters
// on one side of each distance.
const std::string kLong(300, 'x');

// The straightforward algorithm on the same terms: candidates, then a distance table per term.
std::string PlainClosest(const std::string& query) {
    const auto& names = Names();
    std::vector<const std::string*> candidates;
    for (const auto& name : names)
        if (name.find(query) != std::string::npos) candidates.push_back(&name);
    // Only when no name contains the query does the whole list compete; otherwise a containing
    // name wins even if another is closer by distance.
    if (candidates.empty())
        for (const auto& name : names) candidates.push_back(&name);
    const std::string* best = nullptr;
    int bestDistance = 0;
    for (const auto* name : candidates) {
        int distance = FuzzySearch::Levenshtein(*name, query);
        // The strict comparison keeps the earliest name on a tie. BM_PlainClosest compares the
        // answers as text, so FindClosest has to settle ties the same way.
        if (!best || distance < bestDistance) {
            best = name;
            bestDistance = distance;
        }
    }
    return *best;
}

void BM_FindClosest(benchmark::State& state, const std::string& query) {
    // Fetched before the loop, so that building the index on first use is not timed.
    auto& search = Search();
    for (auto _ : state) benchmark::DoNotOptimize(search.FindClosest(query));
    state.counters["terms"] = static_cast<double>(search.TermsCount());
}

void BM_PlainClosest(benchmark::State& state, const std::string& query) {
    // Checked once, outside the timing; after SkipWithError the loop below runs no iterations, so
    // a differing answer yields no figure.
    if (PlainClosest(query) != Search().FindClosest(query)) state.SkipWithError("the answers differ");
    for (auto _ : state) benchmark::DoNotOptimize(PlainClosest(query));
}

}  // namespace

BENCHMARK_CAPTURE(BM_FindClosest, Typo, kTypo)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_FindClosest, Contained, kContained)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_FindClosest, Long300, kLong)->Unit(benchmark::kMicrosecond);
// The same three queries as above, so each pair of rows gives the gain over the plain algorithm.
BENCHMARK_CAPTURE(BM_PlainClosest, Typo, kTypo)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_PlainClosest, Contained, kContained)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_PlainClosest, Long300, kLong)->Unit(benchmark::kMicrosecond);
