#pragma once
// Triangle soups (STL, OBJ and 3MF meshes repeat each shared corner) welded into indexed meshes of
// at most 65,536 vertices each, so that they upload with 16-bit indices and each shared corner is
// stored and shaded once.
#include <array>
#include <cstdint>
#include <vector>

#include "scene/scene.hpp"

namespace viewer {

inline constexpr size_t kMaxWeldedVertices = 65536;

// Takes corners three by three; corners whose attributes are bitwise equal become one vertex.
class Welder {
 public:
  // Which attributes each corner carries besides its position.
  Welder(bool normals, bool texcoords, bool colors, int material);

  // One corner: its position, then its normal, texture coordinates and colour as announced.
  void addTriangle(const float* const corners[3]);
  // The welded meshes, in the order of their triangles.
  std::vector<Mesh> finish();

 private:
  uint32_t& slot(const float* key);
  void flush();

  bool normals_, texcoords_, colors_;
  int material_;
  size_t width_;
  std::vector<uint32_t> slots_;
  std::vector<float> keys_;  // the chunk's vertices, width_ floats each
  std::vector<uint32_t> indices_;
  std::vector<Mesh> done_;
};

// A soup as welded meshes sharing its material. A mesh that is already indexed, or not made of
// triangles, comes back as it is.
std::vector<Mesh> weld(Mesh soup);

}  // namespace viewer
