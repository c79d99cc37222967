/*
 * Writes math values as JSON objects and reads them back through FloatMember, which checks each
 * number before it becomes a float.
 */
#include "engine/math/MathJson.h"

#include <nlohmann/json.hpp>

#include <cfloat>
#include <cmath>
#include <string>

namespace eng {

namespace {

float FloatMember(const nlohmann::json& j, const char* key) {
    const nlohmann::json& value = j.at(key);
    double number = value.get<double>();  // type_error 302 for anything but a number
    // The test runs on the double, before narrowing: 1e39 is finite here but above FLT_MAX, so it
    // is refused and never reaches the cast.
    if (!std::isfinite(number) || std::fabs(number) > double(FLT_MAX)) {
        throw nlohmann::json::out_of_range::create(
            406, std::string("number overflow reading \"") + key + "\": " + value.dump(), &value);
    }
    return float(number);
}

}  // namespace

// nlohmann-json makes an object from a list whose items are all pairs starting with a string; the
// inner braces form those pairs.
void to_json(nlohmann::json& j, const Vector2& v) { j = {{"x", v.x}, {"y", v.y}}; }

// Both members are read before the assignment, so a throw leaves v as it was. The other readers
// follow the same pattern.
void from_json(const nlohmann::json& j, Vector2& v) { v = {FloatMember(j, "x"), FloatMember(j, "y")}; }

void to_json(nlohmann::json& j, const Vector3& v) { j = {{"x", v.x}, {"y", v.y}, {"z", v.z}}; }

void from_json(const nlohmann::json& j, Vector3& v) {
    v = {FloatMember(j, "x"), FloatMember(j, "y"), FloatMember(j, "z")};
}

void to_json(nlohmann::json& j, const Vector4& v) { j = {{"x", v.x}, {"y", v.y}, {"z", v.z}, {"w", v.w}}; }

void from_json(const nlohmann::json& j, Vector4& v) {
    v = {FloatMember(j, "x"), FloatMember(j, "y"), FloatMember(j, "z"), FloatMember(j, "w")};
}

void to_json(nlohmann::json& j, const Quaternion& q) { j = {{"x", q.x}, {"y", q.y}, {"z", q.z}, {"w", q.w}}; }

// The components are taken as read, with no normalising here, although Matrix4x4::Rotate expects
// unit length.
void from_json(const nlohmann::json& j, Quaternion& q) {
    q = {FloatMember(j, "x"), FloatMember(j, "y"), FloatMember(j, "z"), FloatMember(j, "w")};
}

void to_json(nlohmann::json& j, const Color& c) { j = {{"r", c.r}, {"g", c.g}, {"b", c.b}, {"a", c.a}}; }

// "a" is required: the constructor's default alpha of 1 does not stand in for a missing key.
void from_json(const nlohmann::json& j, Color& c) {
    c = {FloatMember(j, "r"), FloatMember(j, "g"), FloatMember(j, "b"), FloatMember(j, "a")};
}

void to_json(nlohmann::json& j, const Rect& r) {
    j = {{"x", r.x}, {"y", r.y}, {"width", r.width}, {"height", r.height}};
}

void from_json(const nlohmann::json& j, Rect& r) {
    r = {FloatMember(j, "x"), FloatMember(j, "y"), FloatMember(j, "width"), FloatMember(j, "height")};
}

}  // namespace eng
