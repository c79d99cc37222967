#pragma once
// JSON forms of the math types, found by nlohmann-json through argument-dependent lookup:
// `json j = vector; Vector3 v = j.get<Vector3>();`.
//
// Vectors and quaternions are objects with the keys "x", "y", "z", "w" (as many as they have),
// colours "r", "g", "b", "a", rectangles "x", "y", "width", "height". Reading is strict: a
// missing key, a value that is not a number, or a number outside the float range throws a
// nlohmann::json exception (out_of_range 403, type_error 302 or out_of_range 406), so a caller
// can reject the whole document and keep what it had. Other keys are ignored.
//
// A NaN or infinite component is dumped as null (JSON has no such numbers); both the value and
// the null read back as errors.

#include <nlohmann/json_fwd.hpp>

#include "engine/math/Color.h"
#include "engine/math/Quaternion.h"
#include "engine/math/Rect.h"
#include "engine/math/Vector2.h"
#include "engine/math/Vector3.h"
#include "engine/math/Vector4.h"

namespace eng {

void to_json(nlohmann::json& j, const Vector2& v);
void from_json(const nlohmann::json& j, Vector2& v);
void to_json(nlohmann::json& j, const Vector3& v);
void from_json(const nlohmann::json& j, Vector3& v);
void to_json(nlohmann::json& j, const Vector4& v);
void from_json(const nlohmann::json& j, Vector4& v);
void to_json(nlohmann::json& j, const Quaternion& q);
void from_json(const nlohmann::json& j, Quaternion& q);
void to_json(nlohmann::json& j, const Color& c);
void from_json(const nlohmann::json& j, Color& c);
void to_json(nlohmann::json& j, const Rect& r);
void from_json(const nlohmann::json& j, Rect& r);

}  // namespace eng
