#include "app/map/POIListOrder.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>

#include "engine/l10n/TextCollator.h"

void POIListOrder::Permute(std::vector<PlaceOfInterest>& pois, const std::vector<std::size_t>& order) {
    // In place, cycle by cycle: each place moves once, and no second list is made and freed.
    std::vector<bool> placed(pois.size(), false);
    for (std::size_t start = 0; start < pois.size(); ++start) {
        if (placed[start] || order[start] == start) continue;
        PlaceOfInterest held = std::move(pois[start]);
        std::size_t at = start;
        while (order[at] != start) {
            pois[at] = std::move(pois[order[at]]);
            placed[at] = true;
            at = order[at];
        }
        pois[at] = std::move(held);
        placed[at] = true;
    }
}

void POIListOrder::ByDistance(std::vector<PlaceOfInterest>& pois) {
    // Sorting (distance, old index) pairs is stable by construction and moves no places; NaN
    // never meets < (which would break the sort), it is sent behind every number instead.
    struct Key {
        double distance;
        std::size_t index;
    };
    std::vector<Key> keys;
    keys.reserve(pois.size());
    std::vector<std::size_t> unknown;
    for (std::size_t i = 0; i < pois.size(); ++i) {
        if (std::isnan(pois[i].Distance))
            unknown.push_back(i);
        else
            keys.push_back({pois[i].Distance, i});
    }
    std::sort(keys.begin(), keys.end(), [](const Key& a, const Key& b) {
        return a.distance < b.distance || (a.distance == b.distance && a.index < b.index);
    });
    std::vector<std::size_t> order;
    order.reserve(pois.size());
    for (const auto& key : keys) order.push_back(key.index);
    order.insert(order.end(), unknown.begin(), unknown.end());
    Permute(pois, order);
}

void POIListOrder::ByName(std::vector<PlaceOfInterest>& pois, const std::vector<std::string>& names,
                          const eng::TextCollator& collator) {
    // The collator remembers the keys it made, so a list sorted again costs only the sort. The
    // first eight bytes of a key, read big-endian, order as the key does: most comparisons end there.
    struct NameKey {
        std::uint64_t prefix;
        const std::string* key;
        std::size_t index;
    };
    std::vector<NameKey> keys;
    keys.reserve(pois.size());
    static const std::string kNoName;
    for (std::size_t i = 0; i < pois.size(); ++i) {
        const std::string& key = collator.RememberedSortKey(i < names.size() ? names[i] : kNoName);
        std::uint64_t prefix = 0;
        for (std::size_t b = 0; b < 8; ++b)
            prefix = (prefix << 8) | (b < key.size() ? static_cast<unsigned char>(key[b]) : 0u);
        keys.push_back({prefix, &key, i});
    }
    // The index breaks ties: stable.
    std::sort(keys.begin(), keys.end(), [](const NameKey& a, const NameKey& b) {
        if (a.prefix != b.prefix) return a.prefix < b.prefix;
        const int c = a.key->compare(*b.key);
        return c < 0 || (c == 0 && a.index < b.index);
    });
    std::vector<std::size_t> order;
    order.reserve(keys.size());
    for (const auto& key : keys) order.push_back(key.index);
    Permute(pois, order);
}

std::string POIListOrder::DistanceText(double kilometres) {
    if (!std::isfinite(kilometres)) return "-- km";
    // Rounded here, not by the formatter: printf rounds an exact half to even, so 1.25 would
    // show "1.2" while the rest of the app rounds halves up.
    const double tenths = std::round(kilometres * 10.0);
    return fmt::format("{:.1f} km", tenths / 10.0);
}
