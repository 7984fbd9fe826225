#pragma once
// Implicit shapes (Cube, Sphere, Cylinder, Cone, Capsule, Plane) tessellated into triangles with
// normals and texture coordinates, sized and turned by their attributes.
#include <cstdint>
#include <optional>
#include <string_view>

#include "compose/stage.hpp"
#include "scene/geometry.hpp"

namespace usd {

enum class ImplicitShape : uint8_t { Cube, Sphere, Cylinder, Cone, Capsule, Plane };

std::optional<ImplicitShape> implicitShapeOf(std::string_view typeName);
GeometryRead readImplicit(const Stage& stage, uint32_t prim, ImplicitShape shape,
                          uint64_t triangleBudget);
Box implicitBounds(const Stage& stage, uint32_t prim, ImplicitShape shape);

}  // namespace usd
