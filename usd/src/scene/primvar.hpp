#pragma once
// Primvars of a mesh: values with an interpolation (one for the mesh, per face, per point or per
// face corner), optionally through an index list. A primvar whose sizes do not fit the mesh is
// left out rather than read past its end.
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "compose/stage.hpp"
#include "scene/attribute_data.hpp"

namespace usd {

enum class Interpolation { Constant, Uniform, Vertex, FaceVarying };

struct PrimvarShape {
  size_t faces = 0, points = 0, corners = 0;
};

struct Primvar {
  NumberArray<float> values;
  NumberArray<int32_t> indices;
  bool indexed = false;
  Interpolation interpolation = Interpolation::Constant;
  unsigned width = 1;

  bool variesPerFace() const {
    return interpolation == Interpolation::Uniform || interpolation == Interpolation::FaceVarying;
  }
  // The element for a face corner; `face` and `corner` are only read when the primvar varies
  // per face.
  const float* element(size_t face, size_t point, size_t corner) const {
    size_t e = interpolation == Interpolation::Constant  ? 0
               : interpolation == Interpolation::Uniform ? face
               : interpolation == Interpolation::Vertex  ? point
                                                         : corner;
    if (indexed) e = static_cast<size_t>(indices[e]);
    return values.items().data() + e * width;
  }
};

// Where a prim's primvar is read: the prim itself when it authors the primvar, else the nearest
// of `ancestors` (nearest first) that authors it, when it does so with constant interpolation
// (only those are inherited). kNoPrim when none holds it.
uint32_t primvarSource(const Stage& stage, uint32_t prim, const std::string& name,
                       std::span<const uint32_t> ancestors);
// True when the prim authors a primvar that its descendants inherit.
bool holdsInheritedPrimvars(const Stage& stage, uint32_t prim);

// The primvar when it is authored with the given shape (on the prim, or inherited from
// `ancestors`) and fits a mesh of that shape.
std::optional<Primvar> readPrimvar(const Stage& stage, uint32_t prim, const std::string& name,
                                   Shape shape, const PrimvarShape& mesh,
                                   Interpolation fallback = Interpolation::Constant,
                                   std::span<const uint32_t> ancestors = {});

}  // namespace usd
