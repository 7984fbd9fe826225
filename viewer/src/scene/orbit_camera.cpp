/*
 * Derives the eye position, clip planes, view and projection from a target, a distance and two
 * angles. frame() sets all four values, orbit() and zoom() change the angles and the distance, and
 * the matrices are worked out anew on each call.
 */
#include "scene/orbit_camera.hpp"

#include <algorithm>
#include <cmath>

namespace viewer {

void OrbitCamera::frame(const Box& box) {
  Vec3 size = box.empty() ? Vec3{} : box.max - box.min;
  target_ = box.empty() ? Vec3{} : (box.min + box.max) * 0.5f;
  float diagonal = length(size);
  // A NaN fails the < test, so it is asked for separately. The floor gives a single point a
  // distance of 0.00125 rather than zero.
  if (std::isnan(diagonal) || diagonal < 0.001f) diagonal = 0.001f;
  distance_ = diagonal * 1.25f;
  yaw_ = 0.6f;
  pitch_ = 0.35f;
}

// Inputs that are not finite numbers are ignored rather than poisoning the camera for good.
void OrbitCamera::orbit(float dx, float dy) {
  if (!std::isfinite(dx) || !std::isfinite(dy)) return;
  yaw_ -= dx * 0.008f;
  // The limits stop short of a quarter turn (about 1.571), where forward would be parallel to the
  // up axis and view() would lose its right vector.
  pitch_ = std::clamp(pitch_ + dy * 0.008f, kMinPitch, kMaxPitch);
}

void OrbitCamera::zoom(float delta) {
  if (!std::isfinite(delta)) return;
  // A delta of 100 multiplies the distance by 1.15; one below about -667 makes the factor
  // negative, and the clamp then gives kMinDistance.
  distance_ = std::clamp(distance_ * (1 + delta * 0.0015f), kMinDistance, kMaxDistance);
}

Vec3 OrbitCamera::position() const {
  Vec3 offset{std::sin(yaw_) * std::cos(pitch_), std::sin(pitch_),
              std::cos(yaw_) * std::cos(pitch_)};
  return target_ + offset * distance_;
}

float OrbitCamera::nearPlane() const {
  float near = distance_ * 0.01f;
  // std::max would return a NaN given as its first argument, hence the separate test.
  return std::isnan(near) ? 0.0001f : std::max(near, 0.0001f);
}

float OrbitCamera::farPlane() const { return distance_ * 100; }

Mat4 OrbitCamera::view() const {
  Vec3 eye = position();
  Vec3 forward = normalize(target_ - eye);
  Vec3 right = normalize(cross(forward, Vec3{0, 1, 0}));
  Vec3 up = cross(right, forward);
  Mat4 m;
  m.at(0, 0) = right.x, m.at(0, 1) = right.y, m.at(0, 2) = right.z, m.at(0, 3) = -dot(right, eye);
  m.at(1, 0) = up.x, m.at(1, 1) = up.y, m.at(1, 2) = up.z, m.at(1, 3) = -dot(up, eye);
  // The camera looks along its own negative z axis, so the third row is forward negated.
  m.at(2, 0) = -forward.x, m.at(2, 1) = -forward.y, m.at(2, 2) = -forward.z,
          m.at(2, 3) = dot(forward, eye);
  return m;
}

Mat4 OrbitCamera::projection(float aspect) const {
  float near = nearPlane(), far = farPlane();
  float f = 1.0f / std::tan(kFieldOfView / 2);
  Mat4 m;
  m.at(0, 0) = f / aspect;
  m.at(1, 1) = f;
  m.at(2, 2) = (far + near) / (near - far);
  m.at(2, 3) = 2 * far * near / (near - far);
  // Copies -z into w, so that the division by w shrinks what is farther away.
  m.at(3, 2) = -1;
  m.at(3, 3) = 0;
  return m;
}

}  // namespace viewer
