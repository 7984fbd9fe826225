#pragma once
// Meshes to triangles: fans over each face after dropping holes, the winding reversed for
// left-handed meshes, primvars expanded to vertices (a vertex per face corner when any of them
// varies per face or per corner), normals as authored or else smooth (flat for meshes that are
// not subdivided), and the triangles of bound subsets grouped first.
#include <cstdint>
#include <vector>

#include "compose/stage.hpp"
#include "scene/geometry.hpp"

namespace usd {

// Throws ReadError naming the prim when a face names a point that is not there.
GeometryRead readMesh(const Stage& stage, uint32_t prim, const std::vector<BoundSubset>& subsets,
                      uint64_t triangleBudget);
// The box of the mesh's points.
Box meshBounds(const Stage& stage, uint32_t prim);

// The names of the UV sets meshes are read with, in order of preference.
inline constexpr const char* kUvSetNames[] = {"st", "st0", "UVMap", "uv", "map1", "st_0"};

}  // namespace usd
