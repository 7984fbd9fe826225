#pragma once
// Meshes to triangles: fans over each face after dropping holes, the winding reversed for
// left-handed meshes, primvars expanded to vertices (a vertex per face corner when any of them
// varies per face or per corner), normals as authored or else smooth (flat for meshes that are
// not subdivided), and the triangles of bound subsets grouped first.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "compose/stage.hpp"
#include "scene/geometry.hpp"

namespace usd {

// Throws ReadError naming the prim when the mesh cannot be drawn (see MeshCheck::fault).
// `ancestors` (nearest first) are those whose constant primvars the mesh inherits.
GeometryRead readMesh(const Stage& stage, uint32_t prim, const std::vector<BoundSubset>& subsets,
                      std::span<const uint32_t> ancestors, uint64_t triangleBudget);

struct MeshCheck {
  std::string fault;  // why the mesh cannot be drawn (a face naming a point that is not there…)
  Box bounds;         // of the finite points that drawn faces use
  size_t notFinite = 0;  // drawn points left out of the bounds
};
MeshCheck checkMesh(const Stage& stage, uint32_t prim);

// The names of the UV sets meshes are read with, in order of preference.
inline constexpr const char* kUvSetNames[] = {"st", "st0", "UVMap", "uv", "map1", "st_0"};

}  // namespace usd
