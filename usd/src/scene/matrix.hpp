#pragma once
// 4 x 4 transforms as USD writes them: points are row vectors multiplied on the left, so a
// transform applied first is the left factor and the translation is the last row. Written row by
// row, such a matrix is already the column-major matrix of a renderer that multiplies column
// vectors.
#include <array>
#include <cmath>
#include <optional>

namespace usd {

struct Vec3 {
  double x = 0, y = 0, z = 0;
};

struct Mat4 {
  std::array<double, 16> m{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

  double& at(int row, int col) { return m[row * 4 + col]; }
  double at(int row, int col) const { return m[row * 4 + col]; }

  static Mat4 identity() { return {}; }
  static Mat4 translation(const Vec3& t);
  static Mat4 scaling(const Vec3& s);
  // Rotation by degrees about axis 0 (X), 1 (Y) or 2 (Z).
  static Mat4 rotation(int axis, double degrees);
  // Rotation of a quaternion (imaginary part first); the identity for a zero quaternion.
  static Mat4 rotation(double x, double y, double z, double w);

  // This transform, then `next`.
  Mat4 then(const Mat4& next) const;
  std::optional<Mat4> inverse() const;
  Vec3 transformPoint(const Vec3& p) const;
  bool isIdentity() const { return *this == Mat4(); }
  bool operator==(const Mat4&) const = default;
};

// An axis-aligned box; empty until a finite point is added.
struct Box {
  Vec3 min{INFINITY, INFINITY, INFINITY};
  Vec3 max{-INFINITY, -INFINITY, -INFINITY};

  bool empty() const { return !(min.x <= max.x); }
  void add(const Vec3& p) {
    if (std::isnan(p.x) || std::isnan(p.y) || std::isnan(p.z)) return;
    if (p.x < min.x) min.x = p.x;
    if (p.y < min.y) min.y = p.y;
    if (p.z < min.z) min.z = p.z;
    if (p.x > max.x) max.x = p.x;
    if (p.y > max.y) max.y = p.y;
    if (p.z > max.z) max.z = p.z;
  }
  void add(const Box& b) {
    if (b.empty()) return;
    add(b.min);
    add(b.max);
  }
  // The box around this box's corners after a transform.
  Box transformed(const Mat4& m) const;
};

}  // namespace usd
