#pragma once
// The arrays of one drawable geometry, as `read` hands them out.
#include <cstdint>
#include <string>
#include <vector>

#include "scene/matrix.hpp"

namespace usd {

// A range of the index list drawn with one material: a bound subset's, or (unnamed) the
// instance's own.
struct GeometryGroup {
  uint32_t start = 0;  // in indices, 3 per triangle
  uint32_t count = 0;
  std::string subset;  // empty: unnamed
};

struct GeometryArrays {
  std::vector<float> positions, normals, colors;  // 3 a vertex; colors may be empty
  std::vector<std::string> uvSets;
  std::vector<std::vector<float>> uvs;  // 2 a vertex, one list per UV set
  std::vector<uint32_t> indices;        // 3 a triangle
  std::vector<GeometryGroup> groups;
  uint32_t maxIndex = 0;
  Box bounds;

  size_t vertexCount() const { return positions.size() / 3; }
};

struct GeometryRead {
  enum class Status { Drawn, OverBudget, Empty } status = Status::Empty;
  uint64_t triangles = 0;
  GeometryArrays arrays;  // filled when drawn
};

// A subset of a mesh's faces bound to a material of its own.
struct BoundSubset {
  std::string name;
  uint32_t prim;
};

}  // namespace usd
