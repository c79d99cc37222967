#pragma once
// Reading the fields of a JSON description (a visit's world, a recording) where every problem names
// its place: "world.targets[2].widthM: must be a positive number". The readers throw
// JsonFieldError with that text; the caller catches it once and the whole description is refused.

#include <array>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "engine/math/Quaternion.h"
#include "engine/math/Vector3.h"

namespace eng {

struct JsonFieldError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

namespace jsonfields {

[[noreturn]] void Fail(const std::string& place, const std::string& reason);
std::string Member(const std::string& place, const char* key);  // "place.key"
std::string Item(const std::string& place, std::size_t index);  // "place[index]"

const nlohmann::json& Object(const nlohmann::json& value, const std::string& place);
const nlohmann::json& Array(const nlohmann::json& value, const std::string& place);
// Keys a reader does not know are typos more often than not: a warning "<tag> place.key: unknown
// key, ignored" for each.
void WarnUnknownKeys(std::string_view tag, const nlohmann::json& object, const std::string& place,
                     std::initializer_list<const char*> known);
const nlohmann::json* Find(const nlohmann::json& object, const char* key);  // null when absent
const nlohmann::json& Need(const nlohmann::json& object, const char* key, const std::string& place);

double Number(const nlohmann::json& value, const std::string& place);  // finite
double NumberIn(const nlohmann::json& value, const std::string& place, double min, double max);
double Positive(const nlohmann::json& value, const std::string& place);
long long IntegerIn(const nlohmann::json& value, const std::string& place, long long min, long long max);
// [width, height], each a whole number from min to max.
std::array<int, 2> Resolution(const nlohmann::json& value, const std::string& place, int min, int max);
std::string Text(const nlohmann::json& value, const std::string& place);  // non-empty
std::vector<double> Numbers(const nlohmann::json& value, const std::string& place, std::size_t count);
Vector3 Vec3(const nlohmann::json& value, const std::string& place);
// [x, y, z, w]; a length within 1% of one is normalised, anything else is an error.
Quaternion Rotation(const nlohmann::json& value, const std::string& place);

}  // namespace jsonfields
}  // namespace eng
