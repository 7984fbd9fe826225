/*
 * Turns a triangle soup into indexed meshes. weld() lays out each corner as one run of floats and
 * hands them over in threes; addTriangle() looks each up in a hash table and stores only new ones;
 * flush() splits the runs back into separate attribute arrays whenever a chunk is full, and once
 * more at the end.
 */
#include "scene/weld.hpp"

#include <algorithm>
#include <cstring>

namespace viewer {

namespace {
// Marks a free slot; it cannot clash with a vertex index, which stays below 65,536.
constexpr uint32_t kEmpty = UINT32_MAX;
}  // namespace

Welder::Welder(bool normals, bool texcoords, bool colors, int material)
    : normals_(normals),
      texcoords_(texcoords),
      colors_(colors),
      material_(material),
      width_(3 + (normals ? 3 : 0) + (texcoords ? 2 : 0) + (colors ? 4 : 0)),
      slots_(kMaxWeldedVertices * 2, kEmpty) {}

// Open addressing over the chunk's vertices, with twice as many slots as vertices.
uint32_t& Welder::slot(const float* key) {
  // Hashes the bits, not the values, to agree with the memcmp below: 0.0 and -0.0 remain different
  // vertices.
  uint64_t hash = 0;
  for (size_t i = 0; i < width_; ++i) {
    uint32_t bits;
    std::memcpy(&bits, key + i, 4);
    hash = (hash + bits) * 0x9E3779B97F4A7C15ull;
  }
  size_t mask = slots_.size() - 1;
  // The mask needs a power of two, here 131,072 slots. The search ends because at least half of
  // them are free.
  for (size_t at = (hash >> 40) & mask;; at = (at + 1) & mask) {
    uint32_t& slot = slots_[at];
    if (slot == kEmpty || std::memcmp(&keys_[size_t(slot) * width_], key, width_ * 4) == 0)
      return slot;
  }
}

void Welder::addTriangle(const float* const corners[3]) {
  // Makes room for three new vertices even if some turn out to be shared, so a triangle never
  // spans two meshes: 65,533 stored vertices still fit one, 65,534 start a new chunk.
  if (keys_.size() / width_ + 3 > kMaxWeldedVertices) flush();
  for (int corner = 0; corner < 3; ++corner) {
    uint32_t& found = slot(corners[corner]);
    if (found == kEmpty) {
      // Writing through the reference fills the slot itself.
      found = static_cast<uint32_t>(keys_.size() / width_);
      keys_.insert(keys_.end(), corners[corner], corners[corner] + width_);
    }
    indices_.push_back(found);
  }
}

void Welder::flush() {
  if (indices_.empty()) return;
  Mesh mesh;
  mesh.material = material_;
  size_t vertices = keys_.size() / width_;
  size_t offset = 0;
  auto take = [&](bool present, std::vector<float>& target, size_t width) {
    if (!present) return;
    target.resize(vertices * width);
    for (size_t v = 0; v < vertices; ++v)
      std::memcpy(&target[v * width], &keys_[v * width_ + offset], width * 4);
    offset += width;
  };
  // The order must match the corner layout, since each present attribute moves the offset on for
  // the next.
  take(true, mesh.positions, 3);
  take(normals_, mesh.normals, 3);
  take(texcoords_, mesh.texcoords, 2);
  take(colors_, mesh.colors, 4);
  mesh.indices = std::move(indices_);
  done_.push_back(std::move(mesh));
  indices_.clear();
  keys_.clear();
  // Old slots would point at vertices of the finished chunk.
  std::fill(slots_.begin(), slots_.end(), kEmpty);
}

std::vector<Mesh> Welder::finish() {
  flush();
  return std::move(done_);
}

std::vector<Mesh> weld(Mesh soup) {
  if (soup.primitive != Primitive::Triangles || !soup.indices.empty()) {
    std::vector<Mesh> out;
    out.push_back(std::move(soup));
    return out;
  }
  bool normals = !soup.normals.empty(), texcoords = !soup.texcoords.empty();
  bool colors = !soup.colors.empty();
  Welder welder(normals, texcoords, colors, soup.material);
  size_t width = 3 + (normals ? 3 : 0) + (texcoords ? 2 : 0) + (colors ? 4 : 0);
  std::vector<float> corners(width * 3);
  const float* pointers[3] = {&corners[0], &corners[width], &corners[width * 2]};
  // One or two leftover vertices are dropped: 7 vertices give 2 triangles.
  for (size_t triangle = 0; triangle + 3 <= soup.vertexCount(); triangle += 3) {
    for (size_t c = 0; c < 3; ++c) {
      float* out = &corners[c * width];
      size_t v = triangle + c;
      out = std::copy_n(&soup.positions[v * 3], 3, out);
      if (normals) out = std::copy_n(&soup.normals[v * 3], 3, out);
      if (texcoords) out = std::copy_n(&soup.texcoords[v * 2], 2, out);
      if (colors) std::copy_n(&soup.colors[v * 4], 4, out);
    }
    // The same buffer is refilled for each triangle, which works because addTriangle() copies what
    // it keeps.
    welder.addTriangle(pointers);
  }
  return welder.finish();
}

}  // namespace viewer
