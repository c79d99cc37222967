// The place search: the cases the search must keep, and the fast paths checked against the plain
// full-table algorithm on random inputs.

#include "app/data/FuzzySearch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

namespace {

// The straightforward algorithm: a full table per term, candidates first.
int ReferenceDistance(const std::u16string& a, const std::u16string& b) {
    // Cell d[i][j] holds the cost of turning the first i units of a into the first j units of b.
    // The extra row and column stand for the empty prefixes, so an empty string needs no special
    // case.
    std::vector<std::vector<int>> d(a.size() + 1, std::vector<int>(b.size() + 1));
    // Against an empty prefix the cost is the length of the other: i removals here, j insertions
    // in the next loop.
    for (std::size_t i = 0; i <= a.size(); ++i) d[i][0] = static_cast<int>(i);
    for (std::size_t j = 0; j <= b.size(); ++j) d[0][j] = static_cast<int>(j);
    // Row by row, left to right, so the cells above, to the left and on the diagonal are final
    // before they are read. Turning "flaw" into "lawn" drops the f and appends an n: 2.
    for (std::size_t i = 1; i <= a.size(); ++i)
        for (std::size_t j = 1; j <= b.size(); ++j)
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1)});
    return d[a.size()][b.size()];
}

// Terms that contain the query compete first, and all terms compete only when none does. The
// answer is the term with the smallest distance, or nullopt for an empty list.
std::optional<std::string> ReferenceClosest(const std::vector<std::string>& terms, const std::string& query) {
    auto q = FuzzySearch::ToUtf16(query);
    std::vector<std::size_t> candidates;
    for (std::size_t i = 0; i < terms.size(); ++i)
        if (FuzzySearch::ToUtf16(terms[i]).find(q) != std::u16string::npos) candidates.push_back(i);
    // An empty query is found in every term, so it doesn't get here. With no terms this adds
    // nothing and best stays empty.
    if (candidates.empty())
        for (std::size_t i = 0; i < terms.size(); ++i) candidates.push_back(i);
    std::optional<std::string> best;
    int bestDistance = 0;
    for (std::size_t i : candidates) {
        int distance = ReferenceDistance(FuzzySearch::ToUtf16(terms[i]), q);
        // The first candidate is taken whatever its distance, so the starting 0 is not compared.
        // The strict less-than leaves a tie with the earlier term.
        if (!best || distance < bestDistance) {
            best = terms[i];
            bestDistance = distance;
        }
    }
    return best;
}

// The order of adding matters, since ties go to the earlier term. Duplicates are added as they
// come.
FuzzySearch With(const std::vector<std::string>& terms) {
    FuzzySearch search;
    for (const auto& t : terms) search.AddTerm(t);
    return search;
}

TEST(FuzzySearch, ClosestTerm) {
    struct Case {
        std::vector<std::string> terms;
        std::string query;
        std::optional<std::string> expected;
    };
    // In the first case both terms contain "town", at distances 9 and 5, so the shorter wins. No
    // term contains "astronomicl": the clock tower is 13 removals away and "zoo" only 9 edits, so
    // a short unrelated word wins.
    const Case cases[] = {
        {{"old town hall", "town hall"}, "town", "town hall"},
        {{"old town hall", "town hall"}, "tovn hall", "town hall"},
        {{"bridge", "bridge"}, "brige", "bridge"},
        {{"zoo", "old town square", "bridge"}, "", "zoo"},
        {{"ab", "cd"}, "", "ab"},
        {{"town hall"}, "Town", "town hall"},  // no capitals in the terms: only the distance decides
        {{"kostel sv. jakuba", "orloj", "radnice"}, "Orloj", "orloj"},
        {{"astronomical clock tower", "old town square", "bridge", "zoo"}, "astronomicl", "zoo"},
        {{"náměstí", "namesti"}, "náměs", "náměstí"},
        {{"náměstí", "namesti"}, "namě", "náměstí"},  // neither contains it; a tie, the first wins
        {{"náměstí", "namesti"}, "names", "namesti"},
        {{}, "town", std::nullopt},
    };
    for (const auto& c : cases) {
        auto search = With(c.terms);
        // The written answer pins the behaviour; the next line holds the reference to the same
        // answer, so the random test below can rely on it.
        EXPECT_EQ(search.FindClosest(c.query), c.expected) << c.query;
        EXPECT_EQ(search.FindClosest(c.query), ReferenceClosest(c.terms, c.query)) << c.query;
    }
}

TEST(FuzzySearch, DistancesCountUtf16Units) {
    struct Case {
        const char* a;
        const char* b;
        int distance;
    };
    // The emoji is a surrogate pair, so removing it costs 2, while its neighbour shares the first
    // half and costs 1. The byte ff is not valid UTF-8 and counts as U+FFFD.
    const Case cases[] = {
        {"", "", 0},           {"kitten", "sitting", 3}, {"", "abc", 3},       {"abc", "", 3},
        {"town", "Town", 1},   {"ř", "r", 1},            {"ř", "", 1},         {"\U0001F600", "", 2},
        {"\U0001F600", "\U0001F601", 1}, {"flaw", "lawn", 2}, {"\xff", "\xef\xbf\xbd", 0},
    };
    for (const auto& c : cases) {
        // Both argument orders are tried because the distance must be symmetric.
        EXPECT_EQ(FuzzySearch::Levenshtein(c.a, c.b), c.distance) << c.a << " / " << c.b;
        EXPECT_EQ(FuzzySearch::Levenshtein(c.b, c.a), c.distance) << c.b << " / " << c.a;
    }
}

TEST(FuzzySearch, TermsCanBeCountedAndCleared) {
    auto search = With({"a", "b", "a"});
    EXPECT_EQ(search.TermsCount(), 3);
    search.ClearTerms();
    EXPECT_EQ(search.TermsCount(), 0);
    EXPECT_EQ(search.FindClosest("a"), std::nullopt);
}

// Random names and queries over a small alphabet (so that substrings and ties are common), with
// queries up to 80 units so that both distance paths are taken.
TEST(FuzzySearch, MatchesThePlainAlgorithmOnRandomInputs) {
    // A fixed seed, so a failing round comes up again on the next run.
    std::mt19937 random(20261222);
    const std::vector<std::string> alphabet = {"a", "b", "c", " ", "č", "ř", "\U0001F600"};
    // The length counts alphabet entries, not bytes or units: "č" takes two bytes, the emoji four
    // bytes and two units.
    auto word = [&](int maxLength) {
        std::string text;
        int length = std::uniform_int_distribution<int>(0, maxLength)(random);
        for (int i = 0; i < length; ++i)
            text += alphabet[std::uniform_int_distribution<std::size_t>(0, alphabet.size() - 1)(random)];
        return text;
    };
    for (int round = 0; round < 400; ++round) {
        std::vector<std::string> terms;
        int count = std::uniform_int_distribution<int>(0, 30)(random);
        // Every tenth round uses long terms and every seventh long queries, so rounds such as 0
        // and 70 have both.
        for (int i = 0; i < count; ++i) terms.push_back(word(round % 10 == 0 ? 90 : 14));
        auto search = With(terms);
        for (int i = 0; i < 5; ++i) {
            std::string query = round % 7 == 0 ? word(80) : word(6);
            // A prefix of an existing term makes a substring hit likely. The cut is in bytes, so
            // it can split a letter and pass incomplete UTF-8 to both algorithms.
            if (i == 0 && !terms.empty()) query = terms[static_cast<std::size_t>(round) % terms.size()].substr(0, 3);
            ASSERT_EQ(search.FindClosest(query), ReferenceClosest(terms, query)) << "round " << round << ": " << query;
        }
        if (terms.size() >= 2) {
            // The distance is called on UTF-16 strings here; the table of cases above passes
            // UTF-8.
            auto a = FuzzySearch::ToUtf16(terms[0]);
            auto b = FuzzySearch::ToUtf16(terms[1]);
            ASSERT_EQ(FuzzySearch::Levenshtein(a, b), ReferenceDistance(a, b));
        }
    }
}

}  // namespace
