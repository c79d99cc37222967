#pragma once
// A curve of the scene data: keys (time, value, in and out tangents) joined by cubic Hermite
// segments. Outside the keys the curve holds the first or last value; with no keys it is 0.
//
//   eng::AnimationCurve scale({{-1, 0.5f}, {0, 1}, {1, 0.5f}});   // flat tangents
//   float s = scale.Evaluate(0.25f);

#include <cstddef>
#include <initializer_list>
#include <vector>

namespace eng {

struct Keyframe {
    float time = 0;
    float value = 0;
    float inTangent = 0;   // slope arriving at the key
    float outTangent = 0;  // slope leaving it
};

class AnimationCurve {
public:
    AnimationCurve() = default;
    AnimationCurve(std::initializer_list<Keyframe> keys);
    explicit AnimationCurve(std::vector<Keyframe> keys);

    // A straight line from (t0, v0) to (t1, v1), flat outside.
    static AnimationCurve Linear(float t0, float v0, float t1, float v1);
    static AnimationCurve Constant(float t0, float t1, float value);

    // Keeps the keys ordered by time; a key at the time of another replaces it.
    void AddKey(Keyframe key);
    const std::vector<Keyframe>& Keys() const { return keys; }
    std::size_t Length() const { return keys.size(); }

    float Evaluate(float time) const;

private:
    std::vector<Keyframe> keys;
};

}  // namespace eng
