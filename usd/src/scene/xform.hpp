#pragma once
// A prim's own transform from its ordered transform operations.
#include <cstdint>
#include <optional>

#include "compose/stage.hpp"
#include "scene/matrix.hpp"

namespace usd {

struct LocalTransform {
  Mat4 matrix;
  bool resetsStack = false;  // the parent's transform does not apply
};

LocalTransform localTransform(const Stage& stage, uint32_t prim);
// The same at a given stage time, for transforms that are animated.
LocalTransform localTransformAt(const Stage& stage, uint32_t prim, double time);

}  // namespace usd
