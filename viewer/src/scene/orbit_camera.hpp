#pragma once
// The camera that orbits the model: framing after a load, turning by drag, moving by wheel, and the
// matrices of a frame.
#include "scene/math.hpp"

namespace viewer {

class OrbitCamera {
 public:
  // Aims at the box's centre from 1.25 × its diagonal and resets the turn; an empty box (a model
  // without geometry) counts as a point at the origin.
  void frame(const Box& box);
  // Drag by dx, dy pixels: yaw falls with dx, pitch rises with dy within ±1.45.
  void orbit(float dx, float dy);
  // Wheel by delta: a positive delta moves away; the distance stays within 0.0005 … 5000.
  void zoom(float delta);

  Vec3 target() const { return target_; }
  float distance() const { return distance_; }
  float yaw() const { return yaw_; }
  float pitch() const { return pitch_; }

  Vec3 position() const;
  float nearPlane() const;
  float farPlane() const;
  Mat4 view() const;
  Mat4 projection(float aspect) const;

  static constexpr float kFieldOfView = 0.6981317f;  // 40°
  static constexpr float kMinPitch = -1.45f, kMaxPitch = 1.45f;
  static constexpr float kMinDistance = 0.0005f, kMaxDistance = 5000.0f;

 private:
  Vec3 target_;
  float distance_ = 3;
  float yaw_ = 0.6f;
  float pitch_ = 0.35f;
};

}  // namespace viewer
