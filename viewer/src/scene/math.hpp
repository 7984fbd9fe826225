#pragma once
// The little linear algebra the viewer needs: points, boxes and column-major 4×4 matrices, in the
// layout WebGL takes.
#include <array>
#include <cmath>
#include <limits>

namespace viewer {

struct Vec3 {
  float x = 0, y = 0, z = 0;
};

inline Vec3 operator+(Vec3 a, Vec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline Vec3 operator-(Vec3 a, Vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline Vec3 operator*(Vec3 a, float s) { return {a.x * s, a.y * s, a.z * s}; }
inline float dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline Vec3 cross(Vec3 a, Vec3 b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline float length(Vec3 a) { return std::sqrt(dot(a, a)); }
inline Vec3 normalize(Vec3 a) {
  float l = length(a);
  return l > 0 ? a * (1.0f / l) : a;
}

// An axis-aligned box; empty until a point is added.
struct Box {
  Vec3 min{std::numeric_limits<float>::infinity(), std::numeric_limits<float>::infinity(),
           std::numeric_limits<float>::infinity()};
  Vec3 max{-std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
           -std::numeric_limits<float>::infinity()};

  bool empty() const { return !(min.x <= max.x && min.y <= max.y && min.z <= max.z); }
  // Points with a coordinate that is not finite are left out.
  void add(float x, float y, float z) {
    if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(z)) return;
    min = {std::fmin(min.x, x), std::fmin(min.y, y), std::fmin(min.z, z)};
    max = {std::fmax(max.x, x), std::fmax(max.y, y), std::fmax(max.z, z)};
  }
  void add(const Box& other) {
    if (other.empty()) return;
    add(other.min.x, other.min.y, other.min.z);
    add(other.max.x, other.max.y, other.max.z);
  }
};

// Column-major: element (row r, column c) is m[c * 4 + r].
struct Mat4 {
  std::array<float, 16> m{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

  static Mat4 identity() { return {}; }
  float& at(int row, int column) { return m[column * 4 + row]; }
  float at(int row, int column) const { return m[column * 4 + row]; }
  bool isIdentity() const { return m == Mat4{}.m; }
  Vec3 transformPoint(Vec3 p) const {
    return {at(0, 0) * p.x + at(0, 1) * p.y + at(0, 2) * p.z + at(0, 3),
            at(1, 0) * p.x + at(1, 1) * p.y + at(1, 2) * p.z + at(1, 3),
            at(2, 0) * p.x + at(2, 1) * p.y + at(2, 2) * p.z + at(2, 3)};
  }
};

Mat4 operator*(const Mat4& a, const Mat4& b);

// The box around the eight corners of `box` moved by `transform`.
Box transformBox(const Box& box, const Mat4& transform);

// The upper-left 3×3 of the inverse transpose, column-major, for normals; the plain upper-left
// 3×3 when the matrix cannot be inverted.
std::array<float, 9> normalMatrix(const Mat4& model);

}  // namespace viewer
