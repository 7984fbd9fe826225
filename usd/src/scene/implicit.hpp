#pragma once
// Implicit shapes (Cube, Sphere, Cylinder, Cone, Capsule, Plane) tessellated into triangles with
// normals and texture coordinates, sized and turned by their attributes.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "compose/stage.hpp"
#include "scene/geometry.hpp"

namespace usd {

enum class ImplicitShape : uint8_t { Cube, Sphere, Cylinder, Cone, Capsule, Plane };

std::optional<ImplicitShape> implicitShapeOf(std::string_view typeName);
// `ancestors` (nearest first) are those whose constant primvars the shape inherits.
GeometryRead readImplicit(const Stage& stage, uint32_t prim, ImplicitShape shape,
                          std::span<const uint32_t> ancestors, uint64_t triangleBudget);
Box implicitBounds(const Stage& stage, uint32_t prim, ImplicitShape shape);
// Equal for shapes that tessellate to the same arrays.
std::string implicitKey(const Stage& stage, uint32_t prim, ImplicitShape shape,
                        std::span<const uint32_t> ancestors);

}  // namespace usd
