#pragma once
// Scalar helpers of the math module. Everything is float32; angles are in degrees unless a name
// says radians.
//
// Rules that callers rely on:
// - Approximately(a, b) is a relative test: |a - b| < max(1e-6 * max(|a|, |b|), 8 * Epsilon). Near
//   zero it is almost exact (1e-20 is not "approximately" 0); compare against an explicit
//   tolerance there.
// - Repeat(t, length) = t - floor(t / length) * length, clamped to [0, length]. Negative t wraps
//   up (Repeat(-10, 360) = 350). The clamp can return `length` itself when t is a tiny negative.
//   Repeat and PingPong expect length > 0 (a length of 0 gives NaN).
// - Sign(0) = +1.
// - Round and RoundToInt round halves to even (2.5 -> 2, 3.5 -> 4, -2.5 -> -2), whatever the
//   floating-point rounding mode.
// - The ...ToInt conversions saturate at the int range and give 0 for NaN.

#include <cfloat>
#include <climits>
#include <cmath>
#include <limits>

namespace eng {

class Mathf {
public:
    static constexpr float PI = 3.14159265358979323846f;
    static constexpr float Deg2Rad = PI / 180.0f;
    static constexpr float Rad2Deg = 180.0f / PI;
    // The smallest positive float (a denormal), as the tolerance floor of Approximately.
    static constexpr float Epsilon = FLT_TRUE_MIN;
    static constexpr float Infinity = std::numeric_limits<float>::infinity();
    static constexpr float NegativeInfinity = -std::numeric_limits<float>::infinity();

    static bool IsFinite(float f) { return std::isfinite(f); }

    static bool Approximately(float a, float b) {
        float scale = std::fmax(std::fabs(a), std::fabs(b));
        return std::fabs(b - a) < std::fmax(1e-6f * scale, Epsilon * 8.0f);
    }

    static constexpr float Min(float a, float b) { return a < b ? a : b; }
    static constexpr float Max(float a, float b) { return a > b ? a : b; }
    static constexpr int Min(int a, int b) { return a < b ? a : b; }
    static constexpr int Max(int a, int b) { return a > b ? a : b; }
    static float Abs(float f) { return std::fabs(f); }
    static constexpr int Abs(int i) { return i < 0 ? -i : i; }

    // NaN passes through unchanged (both comparisons are false).
    static constexpr float Clamp(float value, float min, float max) {
        return value < min ? min : (value > max ? max : value);
    }
    static constexpr int Clamp(int value, int min, int max) { return value < min ? min : (value > max ? max : value); }
    static constexpr float Clamp01(float value) { return Clamp(value, 0.0f, 1.0f); }

    static constexpr float Lerp(float a, float b, float t) { return a + (b - a) * Clamp01(t); }
    static constexpr float LerpUnclamped(float a, float b, float t) { return a + (b - a) * t; }
    // Where `value` lies between a and b, clamped to [0, 1]; 0 when a == b.
    static constexpr float InverseLerp(float a, float b, float value) {
        return a != b ? Clamp01((value - a) / (b - a)) : 0.0f;
    }

    static float Repeat(float t, float length) { return Clamp(t - std::floor(t / length) * length, 0.0f, length); }
    // 0 -> length -> 0 -> ... as t grows.
    static float PingPong(float t, float length) {
        t = Repeat(t, length * 2.0f);
        return length - std::fabs(t - length);
    }

    static constexpr float Sign(float f) { return f >= 0.0f ? 1.0f : -1.0f; }

    static float Floor(float f) { return std::floor(f); }
    static float Ceil(float f) { return std::ceil(f); }
    static float Round(float f) {
        float low = std::floor(f);
        float fraction = f - low;  // exact for every float
        if (fraction > 0.5f) return low + 1.0f;
        if (fraction < 0.5f) return low;
        return std::fmod(low, 2.0f) == 0.0f ? low : low + 1.0f;
    }
    static int FloorToInt(float f) { return SaturatingToInt(std::floor(f)); }
    static int CeilToInt(float f) { return SaturatingToInt(std::ceil(f)); }
    static int RoundToInt(float f) { return SaturatingToInt(Round(f)); }

    // Moves current toward target by at most maxDelta without overshooting; a negative maxDelta
    // moves away.
    static float MoveTowards(float current, float target, float maxDelta) {
        if (std::fabs(target - current) <= maxDelta) return target;
        return current + Sign(target - current) * maxDelta;
    }
    // Hermite interpolation between from and to with t clamped to [0, 1].
    static constexpr float SmoothStep(float from, float to, float t) {
        t = Clamp01(t);
        t = -2.0f * t * t * t + 3.0f * t * t;
        return to * t + from * (1.0f - t);
    }

    // The shortest signed difference target - current, in (-180, 180].
    static float DeltaAngle(float current, float target) {
        float delta = Repeat(target - current, 360.0f);
        if (delta > 180.0f) delta -= 360.0f;
        return delta;
    }
    // Interpolates angles the short way round; t is clamped.
    static float LerpAngle(float a, float b, float t) { return a + DeltaAngle(a, b) * Clamp01(t); }
    static float MoveTowardsAngle(float current, float target, float maxDelta) {
        float delta = DeltaAngle(current, target);
        if (-maxDelta < delta && delta < maxDelta) return target;
        return MoveTowards(current, current + delta, maxDelta);
    }

private:
    static int SaturatingToInt(float whole) {
        if (std::isnan(whole)) return 0;
        if (whole >= 2147483648.0f) return INT_MAX;
        if (whole < -2147483648.0f) return INT_MIN;
        return static_cast<int>(whole);
    }
};

}  // namespace eng
