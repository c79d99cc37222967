#pragma once
// One language the app offers: a short code ("cs", "en") and the name shown for it.

#include <string>

namespace eng {

struct Locale {
    std::string code;
    std::string displayName;

    bool operator==(const Locale&) const = default;
};

}  // namespace eng
