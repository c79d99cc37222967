/*
 * Checks JSON values one at a time and hands them back as plain C++ values, or throws through Fail
 * with the place in front of the reason. Callers build that place with Member and Item as they
 * descend; the fixed-size array readers extend it themselves, so a bad second entry is reported at
 * place[1]. Object, Array, Find and Need give references or pointers into the caller's document,
 * which must outlive them. An unknown key only logs a warning.
 */
#include "engine/xr/JsonFields.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "engine/core/Log.h"

namespace eng::jsonfields {

using nlohmann::json;

void Fail(const std::string& place, const std::string& reason) { throw JsonFieldError(place + ": " + reason); }

std::string Member(const std::string& place, const char* key) { return place + "." + key; }
std::string Item(const std::string& place, std::size_t index) { return place + "[" + std::to_string(index) + "]"; }

const json& Object(const json& value, const std::string& place) {
    if (!value.is_object()) Fail(place, "must be an object");
    return value;
}

const json& Array(const json& value, const std::string& place) {
    if (!value.is_array()) Fail(place, "must be an array");
    return value;
}

void WarnUnknownKeys(std::string_view tag, const json& object, const std::string& place,
                     std::initializer_list<const char*> known) {
    for (const auto& item : object.items()) {
        const std::string& key = item.key();
        // The std::string on the left makes this compare text, not pointers.
        if (std::none_of(known.begin(), known.end(), [&](const char* k) { return key == k; })) {
            Log::Warning("{} {}.{}: unknown key, ignored", tag, place, key);
        }
    }
}

const json* Find(const json& object, const char* key) {
    // A key whose value is JSON null is still found, so the caller gets a pointer to that null and
    // not nullptr.
    auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

const json& Need(const json& object, const char* key, const std::string& place) {
    const json* value = Find(object, key);
    if (!value) Fail(Member(place, key), "is missing");
    return *value;
}

double Number(const json& value, const std::string& place) {
    if (!value.is_number()) Fail(place, "must be a number");
    double number = value.get<double>();
    if (!std::isfinite(number)) Fail(place, "must be a finite number");
    return number;
}

double NumberIn(const json& value, const std::string& place, double min, double max) {
    double number = Number(value, place);
    // Both bounds are allowed. Number has already refused NaN, which would slip through these two
    // comparisons.
    if (number < min || number > max) {
        Fail(place, fmt::format("must be a number from {} to {}", min, max));
    }
    return number;
}

double Positive(const json& value, const std::string& place) {
    // The type test must come first: get<double> on a string throws the library's own error, which
    // does not carry the place.
    if (!value.is_number() || !std::isfinite(value.get<double>()) || !(value.get<double>() > 0)) {
        Fail(place, "must be a positive number");
    }
    return value.get<double>();
}

long long IntegerIn(const json& value, const std::string& place, long long min, long long max) {
    // A number written as 3.0 is refused, because the parser stores it as floating point.
    if (!value.is_number_integer() || value.get<long long>() < min || value.get<long long>() > max) {
        Fail(place, fmt::format("must be a whole number from {} to {}", min, max));
    }
    return value.get<long long>();
}

std::array<int, 2> Resolution(const json& value, const std::string& place, int min, int max) {
    if (!value.is_array() || value.size() != 2) Fail(place, "must be [width, height]");
    // The casts lose nothing, since IntegerIn has held each value between two ints.
    return {static_cast<int>(IntegerIn(value[0], Item(place, 0), min, max)),
            static_cast<int>(IntegerIn(value[1], Item(place, 1), min, max))};
}

std::string Text(const json& value, const std::string& place) {
    if (!value.is_string() || value.get<std::string>().empty()) Fail(place, "must be a non-empty string");
    return value.get<std::string>();
}

std::vector<double> Numbers(const json& value, const std::string& place, std::size_t count) {
    if (!value.is_array() || value.size() != count) Fail(place, fmt::format("must be an array of {} numbers", count));
    std::vector<double> numbers;
    for (std::size_t i = 0; i < count; ++i) numbers.push_back(Number(value[i], Item(place, i)));
    return numbers;
}

Vector3 Vec3(const json& value, const std::string& place) {
    auto n = Numbers(value, place, 3);
    return {static_cast<float>(n[0]), static_cast<float>(n[1]), static_cast<float>(n[2])};
}

Quaternion Rotation(const json& value, const std::string& place) {
    auto n = Numbers(value, place, 4);
    double length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2] + n[3] * n[3]);
    // A length of 1.005 passes and is divided out below. All zeros have length 0 and fail here, so
    // the division never meets a zero.
    if (std::abs(length - 1) > 0.01) {
        Fail(place, fmt::format("must be a unit quaternion [x, y, z, w] (its length is {:.4g})", length));
    }
    return Quaternion(static_cast<float>(n[0] / length), static_cast<float>(n[1] / length),
                      static_cast<float>(n[2] / length), static_cast<float>(n[3] / length));
}

}  // namespace eng::jsonfields
