/*
 * Builds 4 x 4 transforms, chains and inverts them, and carries points and boxes through them. The
 * factories start from the identity that a default Mat4 holds and overwrite just the entries they
 * need, so the fourth column stays 0, 0, 0, 1. Results of `then` are read in order of application,
 * and `Box::transformed` relies on `transformPoint` for its corners. Nothing here changes its
 * operands.
 */
#include "scene/matrix.hpp"

#include <numbers>

namespace usd {

Mat4 Mat4::translation(const Vec3& t) {
  Mat4 r;
  r.at(3, 0) = t.x;
  r.at(3, 1) = t.y;
  r.at(3, 2) = t.z;
  return r;
}

Mat4 Mat4::scaling(const Vec3& s) {
  Mat4 r;
  r.at(0, 0) = s.x;
  r.at(1, 1) = s.y;
  r.at(2, 2) = s.z;
  return r;
}

// The two axes that turn are taken in cyclic order after `axis`, which keeps the sense of rotation
// the same for all three. Axis 2 gives i = 0 and j = 1, so 90 degrees puts 1 at (0, 1) and takes
// the point (1, 0, 0) to (0, 1, 0), up to rounding.
Mat4 Mat4::rotation(int axis, double degrees) {
  double a = degrees * (std::numbers::pi / 180.0);
  double c = std::cos(a), s = std::sin(a);
  int i = (axis + 1) % 3, j = (axis + 2) % 3;
  Mat4 r;
  r.at(i, i) = c;
  r.at(i, j) = s;
  r.at(j, i) = -s;
  r.at(j, j) = c;
  return r;
}

Mat4 Mat4::rotation(double x, double y, double z, double w) {
  double n = std::sqrt(x * x + y * y + z * z + w * w);
  // Written as !(n > 0) so that a NaN length also gives the identity, as does an infinite one.
  if (!(n > 0) || !std::isfinite(n)) return {};
  // The formulas below hold for unit quaternions only; after this division, a quaternion and its
  // double give the same matrix.
  x /= n, y /= n, z /= n, w /= n;
  Mat4 r;
  r.at(0, 0) = 1 - 2 * (y * y + z * z);
  r.at(0, 1) = 2 * (x * y + z * w);
  r.at(0, 2) = 2 * (x * z - y * w);
  r.at(1, 0) = 2 * (x * y - z * w);
  r.at(1, 1) = 1 - 2 * (x * x + z * z);
  r.at(1, 2) = 2 * (y * z + x * w);
  r.at(2, 0) = 2 * (x * z + y * w);
  r.at(2, 1) = 2 * (y * z - x * w);
  r.at(2, 2) = 1 - 2 * (x * x + y * y);
  return r;
}

// Row i of this matrix meets column j of `next`, so the order matters: scaling by 2 then
// translating by 1 takes x = 3 to 7, the reverse takes it to 8.
Mat4 Mat4::then(const Mat4& next) const {
  Mat4 r;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) {
      double sum = 0;
      for (int k = 0; k < 4; ++k) sum += at(i, k) * next.at(k, j);
      r.at(i, j) = sum;
    }
  return r;
}

std::optional<Mat4> Mat4::inverse() const {
  const auto& a = m;
  std::array<double, 16> inv;
  // `inv` first collects the signed cofactors in transposed order (the adjugate); they become the
  // inverse only once divided by the determinant.
  inv[0] = a[5] * a[10] * a[15] - a[5] * a[11] * a[14] - a[9] * a[6] * a[15] + a[9] * a[7] * a[14] +
           a[13] * a[6] * a[11] - a[13] * a[7] * a[10];
  inv[4] = -a[4] * a[10] * a[15] + a[4] * a[11] * a[14] + a[8] * a[6] * a[15] -
           a[8] * a[7] * a[14] - a[12] * a[6] * a[11] + a[12] * a[7] * a[10];
  inv[8] = a[4] * a[9] * a[15] - a[4] * a[11] * a[13] - a[8] * a[5] * a[15] + a[8] * a[7] * a[13] +
           a[12] * a[5] * a[11] - a[12] * a[7] * a[9];
  inv[12] = -a[4] * a[9] * a[14] + a[4] * a[10] * a[13] + a[8] * a[5] * a[14] -
            a[8] * a[6] * a[13] - a[12] * a[5] * a[10] + a[12] * a[6] * a[9];
  inv[1] = -a[1] * a[10] * a[15] + a[1] * a[11] * a[14] + a[9] * a[2] * a[15] -
           a[9] * a[3] * a[14] - a[13] * a[2] * a[11] + a[13] * a[3] * a[10];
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
  // The first row times the first column of the adjugate is the determinant, so no further
  // cofactors are needed.
  double det = a[0] * inv[0] + a[1] * inv[4] + a[2] * inv[8] + a[3] * inv[12];
  if (det == 0 || !std::isfinite(det)) return std::nullopt;
  Mat4 r;
  for (int i = 0; i < 16; ++i) r.m[i] = inv[i] / det;
  return r;
}

// The point's fourth coordinate is taken as 1, which lets the last row add the translation. The
// fourth column is not read, so there is no perspective divide.
Vec3 Mat4::transformPoint(const Vec3& p) const {
  return {p.x * at(0, 0) + p.y * at(1, 0) + p.z * at(2, 0) + at(3, 0),
          p.x * at(0, 1) + p.y * at(1, 1) + p.z * at(2, 1) + at(3, 1),
          p.x * at(0, 2) + p.y * at(1, 2) + p.z * at(2, 2) + at(3, 2)};
}

Box Box::transformed(const Mat4& m) const {
  Box out;
  // An empty box has infinite corners, and infinity times a zero entry would be NaN, so it stays
  // empty without being transformed.
  if (empty()) return out;
  // Each bit of `corner` picks min or max on one axis: 5 is binary 101 and takes max.x, min.y,
  // max.z. A rotation can make any of the eight the outermost.
  for (int corner = 0; corner < 8; ++corner)
    out.add(m.transformPoint(
        {corner & 1 ? max.x : min.x, corner & 2 ? max.y : min.y, corner & 4 ? max.z : min.z}));
  return out;
}

}  // namespace usd
