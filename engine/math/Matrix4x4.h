#pragma once
// A 4x4 float matrix for transforms and projections, acting on column vectors: p' = M * p, so
// A * B applies B first. TRS(t, r, s) = Translate(t) * Rotate(r) * Scale(s).
//
// Storage is column-major: element (row, column) is m[column * 4 + row], and m[12], m[13], m[14]
// hold the translation. A default-constructed matrix is Identity.
//
// Camera and clip-space convention (left-handed, as the rest of the math module):
// - View space is the camera's own frame: +x right, +y up, +z along the viewing direction. The
//   view matrix is TRS(cameraPosition, cameraRotation, One).Inverse(); there is no axis flip.
// - Perspective and Ortho map view space to clip space with w_clip = z_view (perspective) or 1
//   (orthographic). After the divide by w, x and y run from -1 (left, bottom) to +1 (right, top),
//   and z runs from 0 at the near plane to 1 at the far plane. A point behind the camera has
//   w_clip < 0.
// - Screen pixels start at the bottom left: pixel = ((ndc.x + 1) / 2 * width,
//   (ndc.y + 1) / 2 * height), and the screen z of a world point is its view depth z_view.
// - Frustum (Frustum.h) extracts its planes from a view-projection matrix of this kind.
//
// The projections expect 0 < fovY < 180, aspect > 0 and zNear != zFar (zNear > 0 for
// perspective); other values give infinite or NaN elements.

#include <array>
#include <iosfwd>
#include <string>

#include "engine/math/Quaternion.h"
#include "engine/math/Vector3.h"
#include "engine/math/Vector4.h"

namespace eng {

class Matrix4x4 {
public:
    std::array<float, 16> m{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

    constexpr Matrix4x4() = default;
    constexpr Matrix4x4(Vector4 column0, Vector4 column1, Vector4 column2, Vector4 column3)
        : m{column0.x, column0.y, column0.z, column0.w, column1.x, column1.y, column1.z, column1.w,
            column2.x, column2.y, column2.z, column2.w, column3.x, column3.y, column3.z, column3.w} {}

    static const Matrix4x4 Identity;
    static const Matrix4x4 Zero;

    // Element access; row and column 0..3, anything else throws std::out_of_range.
    float& operator()(int row, int column);
    float operator()(int row, int column) const;
    Vector4 GetColumn(int column) const;
    Vector4 GetRow(int row) const;
    void SetColumn(int column, Vector4 value);
    void SetRow(int row, Vector4 value);

    static Matrix4x4 Translate(Vector3 translation);
    // q is taken to be of unit length.
    static Matrix4x4 Rotate(Quaternion q);
    static Matrix4x4 Scale(Vector3 scale);
    static Matrix4x4 TRS(Vector3 translation, Quaternion rotation, Vector3 scale);
    // The transform of an object at `from` whose forward axis points at `to`
    // (TRS(from, LookRotation(to - from, up), One)). Its Inverse() is a camera's view matrix.
    static Matrix4x4 LookAt(Vector3 from, Vector3 to, Vector3 up = Vector3::Up);

    static Matrix4x4 Perspective(float fovYDegrees, float aspect, float zNear, float zFar);
    // Perspective with the view window (left, right, bottom, top) given on the near plane, for
    // off-centre cameras (a principal point away from the image centre).
    static Matrix4x4 PerspectiveOffCenter(float left, float right, float bottom, float top, float zNear, float zFar);
    static Matrix4x4 Ortho(float left, float right, float bottom, float top, float zNear, float zFar);

    // The inverse, computed in double precision; Zero when the matrix is singular.
    Matrix4x4 Inverse() const;
    Matrix4x4 Transpose() const;
    float Determinant() const;
    bool IsIdentity() const { return *this == Identity; }

    // The full product with (p, 1), divided by the resulting w (projective); a w of 0 gives
    // infinite or NaN components.
    Vector3 MultiplyPoint(Vector3 point) const;
    // The affine part only (rotation, scale, translation), for transforms without projection.
    Vector3 MultiplyPoint3x4(Vector3 point) const;
    // The 3x3 part only: directions, no translation.
    Vector3 MultiplyVector(Vector3 vector) const;

    // The translation column.
    Vector3 GetPosition() const { return {m[12], m[13], m[14]}; }
    // The rotation of a TRS matrix: LookRotation(column 2, column 1), which ignores a positive
    // scale. A mirrored matrix (negative determinant) gives the rotation of its column 2 and 1.
    Quaternion GetRotation() const;
    // The lengths of the first three columns (the scale of a TRS matrix, without its sign).
    Vector3 GetLossyScale() const;

    friend Matrix4x4 operator*(const Matrix4x4& a, const Matrix4x4& b);
    friend Vector4 operator*(const Matrix4x4& a, Vector4 v);
    // Exact, element by element.
    friend bool operator==(const Matrix4x4& a, const Matrix4x4& b) { return a.m == b.m; }

    // Four rows of five decimals, for log lines.
    std::string ToString() const;
};

// Every digit needed to read the value back (test failures, diagnostics), row by row.
std::ostream& operator<<(std::ostream& out, const Matrix4x4& matrix);

inline constexpr Matrix4x4 Matrix4x4::Identity{};
inline constexpr Matrix4x4 Matrix4x4::Zero{Vector4::Zero, Vector4::Zero, Vector4::Zero, Vector4::Zero};

}  // namespace eng
