// The place list over 10,000 places: the category filter and the distance order (distances
// given, a tenth of them unknown as before the first fix), the name order with Czech collation
// (one sort key per place, made in the timed part), and a search with a typing error over the
// lower-cased names.

#include <benchmark/benchmark.h>

#include <memory>

#include <limits>
#include <random>
#include <string>
#include <vector>

#include "app/data/FuzzySearch.h"
#include "app/map/POIListOrder.h"
#include "app/map/PlaceOfInterest.h"
#include "engine/l10n/TextCollator.h"
#include "engine/l10n/UnicodeText.h"

namespace {

// Builds one fixed set of made-up places and times three operations on it: ordering by distance
// with a category count, ordering by Czech name, and a fuzzy search. The set is generated on first
// use, then shared read-only by the benchmarks. The ordering ones work on a copy that is refreshed
// with the clock paused, so each pass starts from the same unsorted input.
constexpr std::size_t kPlaceListCount = 10000;

// The two vectors run in parallel: names[i] is the display text of places[i], whose own Name field
// holds only a text table and a key.
struct PlaceListData {
    std::vector<PlaceOfInterest> places;
    std::vector<std::string> names;
};

const PlaceListData& PlaceListPlaces() {
    static const PlaceListData data = [] {
        static const char* const parts[] = {"Stará", "Nová", "Radnice", "Kostel", "Chrám", "Čertovka", "Náměstí",
                                            "Most", "Brána", "Věž", "Park", "Muzeum", "Galerie", "Zámek", "Hrad",
                                            "Cukrárna", "Žižkov", "Dům", "Ulice", "Mlýn"};
        // The fixed seed repeats the same data on every run with a given standard library. Adding,
        // dropping or reordering draws below changes the whole set.
        std::mt19937 random(7);
        std::uniform_int_distribution<std::size_t> part(0, std::size(parts) - 1);
        std::uniform_int_distribution<int> words(1, 3), category(0, 4);
        std::uniform_real_distribution<double> km(0, 12);
        PlaceListData d;
        for (std::size_t i = 0; i < kPlaceListCount; ++i) {
            PlaceOfInterest poi;
            poi.ID = "poi_" + std::to_string(i);
            poi.CategoryID = "cat_" + std::to_string(category(random));
            poi.Location = "49.61,15.55";
            poi.Name = {PlaceOfInterest::kTextTable, poi.ID + "_name"};
            poi.Description = {PlaceOfInterest::kTextTable, poi.ID + "_description"};
            poi.ImageID = poi.ID + ".jpg";
            poi.WebLink = "https://brodec.example/" + poi.ID;
            // Places 3, 13, 23 and so on get NaN, 1,000 of the 10,000, and draw no random
            // distance.
            poi.Distance = i % 10 == 3 ? std::numeric_limits<double>::quiet_NaN() : km(random);
            std::string name;
            // One to three words, possibly repeated, joined by spaces. The index added next makes
            // every name unique, as in "Nová Most 42".
            for (int w = words(random); w > 0; --w) name += std::string(name.empty() ? "" : " ") + parts[part(random)];
            d.names.push_back(name + " " + std::to_string(i));
            d.places.push_back(std::move(poi));
        }
        return d;
    }();
    return data;
}

void BM_FilterAndOrderByDistance(benchmark::State& state) {
    const auto& data = PlaceListPlaces();
    auto places = data.places;
    for (auto _ : state) {
        state.PauseTiming();
        places = data.places;  // the old copy is freed here, outside the timed part
        state.ResumeTiming();
        POIListOrder::ByDistance(places);
        std::size_t shown = 0;
        // Adds one for each match, about a fifth of the places as categories run from 0 to 4.
        for (const auto& poi : places) shown += poi.CategoryID == "cat_2";
        benchmark::DoNotOptimize(shown);
    }
}
BENCHMARK(BM_FilterAndOrderByDistance)->Unit(benchmark::kMillisecond);

void BM_OrderByNameCzech(benchmark::State& state) {
    const auto& data = PlaceListPlaces();
    eng::TextCollator czech("cs");
    auto places = data.places;
    for (auto _ : state) {
        state.PauseTiming();
        // Brings back generation order, so places[i] lines up with names[i] again. Without it,
        // later passes would get places already sorted.
        places = data.places;
        state.ResumeTiming();
        POIListOrder::ByName(places, data.names, czech);
        benchmark::DoNotOptimize(places.data());
    }
}
BENCHMARK(BM_OrderByNameCzech)->Unit(benchmark::kMillisecond);

// The first order after a language change: every key is made.
void BM_OrderByNameCzechMakingKeys(benchmark::State& state) {
    const auto& data = PlaceListPlaces();
    auto places = data.places;
    for (auto _ : state) {
        state.PauseTiming();
        places = data.places;
        // A new collator for each pass starts with no keys; it is built and destroyed while the
        // clock is paused.
        auto czech = std::make_unique<eng::TextCollator>("cs");
        state.ResumeTiming();
        POIListOrder::ByName(places, data.names, *czech);
        benchmark::DoNotOptimize(places.data());
        state.PauseTiming();
        czech.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_OrderByNameCzechMakingKeys)->Unit(benchmark::kMillisecond);

void BM_SearchWithATypo(benchmark::State& state) {
    const auto& data = PlaceListPlaces();
    FuzzySearch search;
    for (const auto& name : data.names) search.AddTerm(eng::UnicodeText::ToLower(name, "cs"));
    // "Čertovka" with its "o" missing, lower-cased by the same Czech rules as the terms.
    const std::string query = eng::UnicodeText::ToLower("Čertvka 4711", "cs");
    for (auto _ : state) benchmark::DoNotOptimize(search.FindClosest(query));
}
BENCHMARK(BM_SearchWithATypo)->Unit(benchmark::kMillisecond);

}  // namespace
