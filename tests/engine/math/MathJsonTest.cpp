/*
 * Checks the JSON conversions of the math value types in both directions, and that unusable input
 * ends in a json exception. Good values go out through the json constructor and come back through
 * get.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cmath>
#include <string>

#include "engine/math/MathJson.h"

namespace {

using eng::Color;
using eng::Quaternion;
using eng::Rect;
using eng::Vector2;
using eng::Vector3;
using eng::Vector4;
using nlohmann::json;

TEST(MathJsonTest, ValuesRoundTripWithTheirKeys) {
    json v3 = Vector3{1.5f, -2, 0.1f};
    // The components are stored as doubles, so 0.1f shows its widened value 0.10000000149011612
    // and -2 keeps its ".0".
    EXPECT_EQ(v3.dump(), R"({"x":1.5,"y":-2.0,"z":0.10000000149011612})");
    EXPECT_TRUE(Vector3::ExactlyEqual(v3.get<Vector3>(), Vector3(1.5f, -2, 0.1f)));
    EXPECT_TRUE(Vector2::ExactlyEqual(json(Vector2{3, 4}).get<Vector2>(), Vector2(3, 4)));
    EXPECT_TRUE(Vector4::ExactlyEqual(json(Vector4{1, 2, 3, 4}).get<Vector4>(), Vector4(1, 2, 3, 4)));
    Quaternion q = Quaternion::Euler(10, 20, 30);
    EXPECT_TRUE(Quaternion::ExactlyEqual(json(q).get<Quaternion>(), q));
    json colour = Color{1, 0.5f, 0, 0.25f};
    EXPECT_TRUE(colour.contains("r") && colour.contains("a"));
    EXPECT_TRUE(Color::ExactlyEqual(colour.get<Color>(), Color(1, 0.5f, 0, 0.25f)));
    EXPECT_EQ(json(Rect{1, 2, 3, 4}).get<Rect>(), Rect(1, 2, 3, 4));
    // Integers and extra keys are accepted.
    EXPECT_TRUE(Vector3::ExactlyEqual(json::parse(R"({"x":1,"y":2,"z":3,"note":"ok"})").get<Vector3>(),
                                      Vector3(1, 2, 3)));
}

TEST(MathJsonTest, MalformedValuesThrowJsonErrors) {
    const char* documents[] = {
        R"({"x":1,"y":2})",               // missing z
        R"({"x":1,"y":"2","z":3})",       // a string
        R"({"x":1,"y":true,"z":3})",      // a boolean
        R"({"x":1,"y":null,"z":3})",      // null (as NaN is written)
        R"({"x":1,"y":1e39,"z":3})",      // beyond the float range
        R"([1,2,3])",                     // not an object
        R"(5)",
    };
    // Each text is valid JSON and is parsed outside EXPECT_THROW, so the exception has to come
    // from the conversion to Vector3. 1e39 fits a double, but float ends near 3.4e38.
    for (const char* text : documents) {
        json document = json::parse(text);
        EXPECT_THROW(document.get<Vector3>(), json::exception) << text;
    }
    // NaN is refused on two paths: directly from the in-memory number, and after dump has turned
    // it into null.
    json nan = Vector3{std::nanf(""), 0, 0};
    EXPECT_THROW(nan.get<Vector3>(), json::exception);
    EXPECT_EQ(nan.dump(), R"({"x":null,"y":0.0,"z":0.0})");
    EXPECT_THROW(json::parse(nan.dump()).get<Vector3>(), json::exception);
}

}  // namespace
