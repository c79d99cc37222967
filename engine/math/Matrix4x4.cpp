/*
 * Builds, combines, inverts and prints 4x4 matrices stored column by column. Translate, Scale, TRS
 * and the projections fill in a starting matrix, so whether that start is identity, a rotation or
 * Zero decides the elements they don't write. Inverse and Determinant share Adjugate, which works
 * in doubles. Accessors taking a row or column check it and throw, while the arithmetic indexes m
 * directly. A world point reaches clip space through projection * view; the Vector4 product keeps
 * w, and MultiplyPoint divides by it.
 */
#include "engine/math/Matrix4x4.h"

#include <fmt/format.h>

#include <cmath>
#include <ostream>
#include <stdexcept>

namespace eng {

namespace {

// Row and column are checked separately because a bad pair can still give a valid flat index: row
// 4 of column 0 would be m[4], which is element (0, 1).
void CheckIndex(int index, const char* what) {
    if (index < 0 || index > 3) {
        throw std::out_of_range(std::string("Matrix4x4 ") + what + " " + std::to_string(index) + " is not 0 to 3");
    }
}

// The adjugate of a column-major matrix (as doubles) and its determinant.
double Adjugate(const std::array<float, 16>& source, std::array<double, 16>& inv) {
    std::array<double, 16> a;
    // The sums below subtract triple products that may nearly cancel, so they are formed in double
    // to lose less than float would.
    for (int i = 0; i < 16; ++i) a[i] = source[i];
    // Each entry is a signed 3x3 minor, already in its transposed place: inv[4], element (0, 1),
    // leaves out row 1 and column 0 of the source. Inverse therefore only has to divide.
    inv[0] = a[5] * a[10] * a[15] - a[5] * a[11] * a[14] - a[9] * a[6] * a[15] + a[9] * a[7] * a[14] +
             a[13] * a[6] * a[11] - a[13] * a[7] * a[10];
    inv[4] = -a[4] * a[10] * a[15] + a[4] * a[11] * a[14] + a[8] * a[6] * a[15] - a[8] * a[7] * a[14] -
             a[12] * a[6] * a[11] + a[12] * a[7] * a[10];
    inv[8] = a[4] * a[9] * a[15] - a[4] * a[11] * a[13] - a[8] * a[5] * a[15] + a[8] * a[7] * a[13] +
             a[12] * a[5] * a[11] - a[12] * a[7] * a[9];
    inv[12] = -a[4] * a[9] * a[14] + a[4] * a[10] * a[13] + a[8] * a[5] * a[14] - a[8] * a[6] * a[13] -
              a[12] * a[5] * a[10] + a[12] * a[6] * a[9];
    inv[1] = -a[1] * a[10] * a[15] + a[1] * a[11] * a[14] + a[9] * a[2] * a[15] - a[9] * a[3] * a[14] -
             a[13] * a[2] * a[11] + a[13] * a[3] * a[10];
    inv[5] = a[0] * a[10] * a[15] - a[0] * a[11] * a[14] - a[8] * a[2] * a[15] + a[8] * a[3] * a[14] +
             a[12] * a[2] * a[11] - a[12] * a[3] * a[10];
    inv[9] = -a[0] * a[9] * a[15] + a[0] * a[11] * a[13] + a[8] * a[1] * a[15] - a[8] * a[3] * a[13] -
             a[12] * a[1] * a[11] + a[12] * a[3] * a[9];
    inv[13] = a[0] * a[9] * a[14] - a[0] * a[10] * a[13] - a[8] * a[1] * a[14] + a[8] * a[2] * a[13] +
              a[12] * a[1] * a[10] - a[12] * a[2] * a[9];
    inv[2] = a[1] * a[6] * a[15] - a[1] * a[7] * a[14] - a[5] * a[2] * a[15] + a[5] * a[3] * a[14] +
             a[13] * a[2] * a[7] - a[13] * a[3] * a[6];
    inv[6] = -a[0] * a[6] * a[15] + a[0] * a[7] * a[14] + a[4] * a[2] * a[15] - a[4] * a[3] * a[14] -
             a[12] * a[2] * a[7] + a[12] * a[3] * a[6];
    inv[10] = a[0] * a[5] * a[15] - a[0] * a[7] * a[13] - a[4] * a[1] * a[15] + a[4] * a[3] * a[13] +
              a[12] * a[1] * a[7] - a[12] * a[3] * a[5];
    inv[14] = -a[0] * a[5] * a[14] + a[0] * a[6] * a[13] + a[4] * a[1] * a[14] - a[4] * a[2] * a[13] -
              a[12] * a[1] * a[6] + a[12] * a[2] * a[5];
    inv[3] = -a[1] * a[6] * a[11] + a[1] * a[7] * a[10] + a[5] * a[2] * a[11] - a[5] * a[3] * a[10] -
             a[9] * a[2] * a[7] + a[9] * a[3] * a[6];
    inv[7] = a[0] * a[6] * a[11] - a[0] * a[7] * a[10] - a[4] * a[2] * a[11] + a[4] * a[3] * a[10] +
             a[8] * a[2] * a[7] - a[8] * a[3] * a[6];
    inv[11] = -a[0] * a[5] * a[11] + a[0] * a[7] * a[9] + a[4] * a[1] * a[11] - a[4] * a[3] * a[9] -
              a[8] * a[1] * a[7] + a[8] * a[3] * a[5];
    inv[15] = a[0] * a[5] * a[10] - a[0] * a[6] * a[9] - a[4] * a[1] * a[10] + a[4] * a[2] * a[9] +
              a[8] * a[1] * a[6] - a[8] * a[2] * a[5];
    // Expands along column 0 of the source, reusing row 0 of the adjugate. For Scale(2, 3, 4),
    // inv[0] is 3 * 4 * 1 = 12 and the determinant 2 * 12 = 24, so the inverse gets 12 / 24 = 0.5
    // in m[0].
    return a[0] * inv[0] + a[1] * inv[4] + a[2] * inv[8] + a[3] * inv[12];
}

}  // namespace

float& Matrix4x4::operator()(int row, int column) {
    CheckIndex(row, "row");
    CheckIndex(column, "column");
    return m[column * 4 + row];
}

float Matrix4x4::operator()(int row, int column) const { return const_cast<Matrix4x4&>(*this)(row, column); }

Vector4 Matrix4x4::GetColumn(int column) const {
    CheckIndex(column, "column");
    return {m[column * 4], m[column * 4 + 1], m[column * 4 + 2], m[column * 4 + 3]};
}

Vector4 Matrix4x4::GetRow(int row) const {
    CheckIndex(row, "row");
    // Neighbours in a row are four floats apart: row 1 is m[1], m[5], m[9], m[13].
    return {m[row], m[4 + row], m[8 + row], m[12 + row]};
}

void Matrix4x4::SetColumn(int column, Vector4 value) {
    CheckIndex(column, "column");
    for (int row = 0; row < 4; ++row) m[column * 4 + row] = value[row];
}

void Matrix4x4::SetRow(int row, Vector4 value) {
    CheckIndex(row, "row");
    for (int column = 0; column < 4; ++column) m[column * 4 + row] = value[column];
}

Matrix4x4 Matrix4x4::Translate(Vector3 translation) {
    // Starts as identity, so the 3x3 part and the bottom row are already right.
    Matrix4x4 result;
    result.m[12] = translation.x;
    result.m[13] = translation.y;
    result.m[14] = translation.z;
    return result;
}

// The columns are the rotated x, y and z axes. A quarter turn about z has z = w = 0.7071, so zz
// and wz are 0.5 and column 0 is (0, 1, 0): x turns into y. There is no normalising, so a q of
// another length can give something that is not a pure rotation.
Matrix4x4 Matrix4x4::Rotate(Quaternion q) {
    float xx = q.x * q.x, yy = q.y * q.y, zz = q.z * q.z;
    float xy = q.x * q.y, xz = q.x * q.z, yz = q.y * q.z;
    float wx = q.w * q.x, wy = q.w * q.y, wz = q.w * q.z;
    return {Vector4{1.0f - 2.0f * (yy + zz), 2.0f * (xy + wz), 2.0f * (xz - wy), 0.0f},
            Vector4{2.0f * (xy - wz), 1.0f - 2.0f * (xx + zz), 2.0f * (yz + wx), 0.0f},
            Vector4{2.0f * (xz + wy), 2.0f * (yz - wx), 1.0f - 2.0f * (xx + yy), 0.0f}, Vector4{0.0f, 0.0f, 0.0f, 1.0f}};
}

Matrix4x4 Matrix4x4::Scale(Vector3 scale) {
    Matrix4x4 result;
    result.m[0] = scale.x;
    result.m[5] = scale.y;
    result.m[10] = scale.z;
    return result;
}

Matrix4x4 Matrix4x4::TRS(Vector3 translation, Quaternion rotation, Vector3 scale) {
    Matrix4x4 result = Rotate(rotation);
    // Multiplying by Scale on the right scales whole columns, so this replaces two matrix
    // products. Each pass handles one row of all three columns; row 3 is skipped because it is 0
    // there.
    for (int row = 0; row < 3; ++row) {
        result.m[row] *= scale.x;
        result.m[4 + row] *= scale.y;
        result.m[8 + row] *= scale.z;
    }
    result.m[12] = translation.x;
    result.m[13] = translation.y;
    result.m[14] = translation.z;
    return result;
}

Matrix4x4 Matrix4x4::LookAt(Vector3 from, Vector3 to, Vector3 up) {
    return TRS(from, Quaternion::LookRotation(to - from, up), Vector3::One);
}

Matrix4x4 Matrix4x4::Perspective(float fovYDegrees, float aspect, float zNear, float zFar) {
    // Dividing by 360 converts degrees to radians and halves the angle in one step. With a field
    // of view of 90 and zNear = 0.1, top is 0.1 * tan(45 degrees) = 0.1, which makes m[5] equal 1.
    double top = double(zNear) * std::tan(double(fovYDegrees) * (3.14159265358979323846 / 360.0));
    double right = top * aspect;
    return PerspectiveOffCenter(float(-right), float(right), float(-top), float(top), zNear, zFar);
}

Matrix4x4 Matrix4x4::PerspectiveOffCenter(float left, float right, float bottom, float top, float zNear,
                                          float zFar) {
    // w_clip = z_view; x_ndc runs from -1 where x_view / z_view = l / n to +1 where it is r / n
    // (y likewise); z_ndc = f (z - n) / ((f - n) z) is 0 at the near plane and 1 at the far one.
    double n = zNear, f = zFar, l = left, r = right, b = bottom, t = top;
    // Zero is needed as the start: identity would leave m[15] at 1, and w_clip would be z_view +
    // 1.
    Matrix4x4 result = Zero;
    result.m[0] = float(2.0 * n / (r - l));
    result.m[5] = float(2.0 * n / (t - b));
    result.m[8] = float(-(r + l) / (r - l));
    result.m[9] = float(-(t + b) / (t - b));
    // With n = 1 and f = 3, m[10] is 1.5 and m[14] is -1.5. Depth 1 gives 0 and depth 3 gives 3 /
    // 3 = 1, but depth 2 gives 1.5 / 2 = 0.75: most of the range is spent near the camera.
    result.m[10] = float(f / (f - n));
    result.m[11] = 1.0f;
    result.m[14] = float(-n * f / (f - n));
    return result;
}

Matrix4x4 Matrix4x4::Ortho(float left, float right, float bottom, float top, float zNear, float zFar) {
    double n = zNear, f = zFar, l = left, r = right, b = bottom, t = top;
    // The identity start supplies m[11] = 0 and m[15] = 1, which keep w at 1, so depth stays
    // linear here.
    Matrix4x4 result;
    result.m[0] = float(2.0 / (r - l));
    result.m[5] = float(2.0 / (t - b));
    result.m[10] = float(1.0 / (f - n));
    // Shifts the window's centre to 0. For left = 0 and right = 10, m[0] is 0.2 and this is -1, so
    // x = 0 maps to -1 and x = 10 to +1.
    result.m[12] = float(-(r + l) / (r - l));
    result.m[13] = float(-(t + b) / (t - b));
    result.m[14] = float(-n / (f - n));
    return result;
}

Matrix4x4 Matrix4x4::Inverse() const {
    std::array<double, 16> adjugate;
    double determinant = Adjugate(m, adjugate);
    // The comparison is exact, with no tolerance: a nearly singular matrix is still inverted and
    // may give very large elements. An overflowed or NaN determinant also returns Zero.
    if (determinant == 0.0 || !std::isfinite(determinant)) return Zero;
    Matrix4x4 result;
    for (int i = 0; i < 16; ++i) result.m[i] = float(adjugate[i] / determinant);
    return result;
}

Matrix4x4 Matrix4x4::Transpose() const {
    Matrix4x4 result;
    for (int row = 0; row < 4; ++row) {
        for (int column = 0; column < 4; ++column) result.m[row * 4 + column] = m[column * 4 + row];
    }
    return result;
}

float Matrix4x4::Determinant() const {
    std::array<double, 16> adjugate;
    // Narrowing can turn a tiny determinant into 0 although Inverse succeeds: a scale of 1e-16 on
    // each axis has determinant 1e-48, below the smallest float.
    return float(Adjugate(m, adjugate));
}

Vector3 Matrix4x4::MultiplyPoint(Vector3 p) const {
    float x = m[0] * p.x + m[4] * p.y + m[8] * p.z + m[12];
    float y = m[1] * p.x + m[5] * p.y + m[9] * p.z + m[13];
    float z = m[2] * p.x + m[6] * p.y + m[10] * p.z + m[14];
    float w = m[3] * p.x + m[7] * p.y + m[11] * p.z + m[15];
    // The sign of w is lost in the divide. Behind a perspective camera w is negative, so x and y
    // come back mirrored yet can look on screen; use the Vector4 product where that matters.
    return {x / w, y / w, z / w};
}

// Agrees with MultiplyPoint only when the bottom row is (0, 0, 0, 1), since that row is not read.
Vector3 Matrix4x4::MultiplyPoint3x4(Vector3 p) const {
    return {m[0] * p.x + m[4] * p.y + m[8] * p.z + m[12], m[1] * p.x + m[5] * p.y + m[9] * p.z + m[13],
            m[2] * p.x + m[6] * p.y + m[10] * p.z + m[14]};
}

// Scale still applies, so a unit direction may come back with another length.
Vector3 Matrix4x4::MultiplyVector(Vector3 v) const {
    return {m[0] * v.x + m[4] * v.y + m[8] * v.z, m[1] * v.x + m[5] * v.y + m[9] * v.z,
            m[2] * v.x + m[6] * v.y + m[10] * v.z};
}

Quaternion Matrix4x4::GetRotation() const {
    // Column 0 is not read, so a scale of (-1, 1, 1) leaves the result unchanged.
    return Quaternion::LookRotation(Vector3{m[8], m[9], m[10]}, Vector3{m[4], m[5], m[6]});
}

Vector3 Matrix4x4::GetLossyScale() const {
    return {Vector3{m[0], m[1], m[2]}.Magnitude(), Vector3{m[4], m[5], m[6]}.Magnitude(),
            Vector3{m[8], m[9], m[10]}.Magnitude()};
}

Matrix4x4 operator*(const Matrix4x4& a, const Matrix4x4& b) {
    Matrix4x4 result = Matrix4x4::Zero;
    for (int column = 0; column < 4; ++column) {
        for (int row = 0; row < 4; ++row) {
            float sum = 0.0f;
            // k runs across a row of a and down a column of b. For two translations along x by 1
            // and 2, m[12] sums 1 * 2 + 0 + 0 + 1 * 1 = 3.
            for (int k = 0; k < 4; ++k) sum += a.m[k * 4 + row] * b.m[column * 4 + k];
            result.m[column * 4 + row] = sum;
        }
    }
    return result;
}

// Nothing is divided by w. With v.w = 1 the translation column is added in full, with v.w = 0 it
// drops out.
Vector4 operator*(const Matrix4x4& a, Vector4 v) {
    const auto& m = a.m;
    return {m[0] * v.x + m[4] * v.y + m[8] * v.z + m[12] * v.w, m[1] * v.x + m[5] * v.y + m[9] * v.z + m[13] * v.w,
            m[2] * v.x + m[6] * v.y + m[10] * v.z + m[14] * v.w, m[3] * v.x + m[7] * v.y + m[11] * v.z + m[15] * v.w};
}

std::string Matrix4x4::ToString() const {
    std::string text;
    for (int row = 0; row < 4; ++row) {
        // Every row ends in a newline, the last one included.
        text += fmt::format("{:.5f}\t{:.5f}\t{:.5f}\t{:.5f}\n", m[row], m[4 + row], m[8 + row], m[12 + row]);
    }
    return text;
}

std::ostream& operator<<(std::ostream& out, const Matrix4x4& matrix) {
    for (int row = 0; row < 4; ++row) {
        // Rows are joined by single spaces, so the matrix stays on one line.
        out << fmt::format("{}[{}, {}, {}, {}]", row == 0 ? "" : " ", matrix.m[row], matrix.m[4 + row],
                           matrix.m[8 + row], matrix.m[12 + row]);
    }
    return out;
}

}  // namespace eng
