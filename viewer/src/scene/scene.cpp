/*
 * Fills a scene and sums it up. addMesh() sends a mesh through weld(), computes the bounds of each
 * resulting part and places it once; sceneFacts() later walks the instances and joins those stored
 * bounds, moved by their transforms. Bounds must therefore be set by finish() before the facts are
 * asked for.
 */
#include "scene/scene.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "scene/weld.hpp"

namespace viewer {

Mat4 operator*(const Mat4& a, const Mat4& b) {
  Mat4 out;
  for (int column = 0; column < 4; ++column) {
    for (int row = 0; row < 4; ++row) {
      float sum = 0;
      for (int k = 0; k < 4; ++k) sum += a.at(row, k) * b.at(k, column);
      out.at(row, column) = sum;
    }
  }
  return out;
}

Box transformBox(const Box& box, const Mat4& transform) {
  if (box.empty() || transform.isIdentity()) return box;
  Box out;
  for (int corner = 0; corner < 8; ++corner) {
    // Each bit of the corner number picks max or min on one axis: corner 5 (binary 101) takes max
    // x, min y and max z. All eight are needed, as a rotation can make any of them the outermost.
    Vec3 p{corner & 1 ? box.max.x : box.min.x, corner & 2 ? box.max.y : box.min.y,
           corner & 4 ? box.max.z : box.min.z};
    Vec3 q = transform.transformPoint(p);
    out.add(q.x, q.y, q.z);
  }
  return out;
}

std::array<float, 9> normalMatrix(const Mat4& model) {
  auto a = [&](int r, int c) { return static_cast<double>(model.at(r, c)); };
  double c00 = a(1, 1) * a(2, 2) - a(1, 2) * a(2, 1);
  double c01 = a(1, 2) * a(2, 0) - a(1, 0) * a(2, 2);
  double c02 = a(1, 0) * a(2, 1) - a(1, 1) * a(2, 0);
  double det = a(0, 0) * c00 + a(0, 1) * c01 + a(0, 2) * c02;
  // Written as a negated comparison so that a NaN determinant also falls back. A uniform scale of
  // 1e-9 has a determinant of 1e-27 and is still inverted.
  if (!(std::fabs(det) > 1e-30) || !std::isfinite(det)) {
    return {model.at(0, 0), model.at(1, 0), model.at(2, 0), model.at(0, 1), model.at(1, 1),
            model.at(2, 1), model.at(0, 2), model.at(1, 2), model.at(2, 2)};
  }
  // The inverse transpose is the cofactor matrix over the determinant.
  double cof[3][3] = {
      {c00, c01, c02},
      {a(0, 2) * a(2, 1) - a(0, 1) * a(2, 2), a(0, 0) * a(2, 2) - a(0, 2) * a(2, 0),
       a(0, 1) * a(2, 0) - a(0, 0) * a(2, 1)},
      {a(0, 1) * a(1, 2) - a(0, 2) * a(1, 1), a(0, 2) * a(1, 0) - a(0, 0) * a(1, 2),
       a(0, 0) * a(1, 1) - a(0, 1) * a(1, 0)},
  };
  // A scale of (2, 1, 1) has determinant 2 and gives the diagonal 0.5, 1, 1, which keeps normals
  // perpendicular to stretched faces. The results are not unit length in general.
  std::array<float, 9> out;
  for (int column = 0; column < 3; ++column) {
    for (int row = 0; row < 3; ++row)
      out[column * 3 + row] = static_cast<float>(cof[row][column] / det);
  }
  return out;
}

Material defaultMaterial() {
  Material material;
  material.baseColor = {0.8f, 0.8f, 0.8f, 1};
  material.roughness = 0.6f;
  return material;
}

uint64_t Mesh::triangleCount() const {
  if (primitive != Primitive::Triangles) return 0;
  return (indices.empty() ? vertexCount() : indices.size()) / 3;
}

void Mesh::finish() {
  bounds = Box();
  // Stops before an incomplete last vertex, so it cannot read past the end.
  for (size_t i = 0; i + 2 < positions.size(); i += 3) {
    bounds.add(positions[i], positions[i + 1], positions[i + 2]);
  }
}

void Scene::addMesh(Mesh mesh) {
  for (Mesh& part : weld(std::move(mesh))) {
    part.finish();
    // meshes.size() is the index the part is about to get, so the instance has to be added before
    // the mesh.
    instances.push_back({static_cast<uint32_t>(meshes.size()), Mat4::identity()});
    meshes.push_back(std::move(part));
  }
}

SceneFacts sceneFacts(const Scene& scene) {
  SceneFacts facts;
  uint64_t triangles = 0;
  // Counts per placement, not per stored mesh: 12 triangles placed twice make 24. The 64-bit sum
  // is capped below instead of wrapping.
  for (const Instance& instance : scene.instances) {
    const Mesh& mesh = scene.meshes[instance.mesh];
    facts.box.add(transformBox(mesh.bounds, instance.transform));
    triangles += mesh.triangleCount();
  }
  facts.triangles =
      static_cast<uint32_t>(std::min<uint64_t>(triangles, std::numeric_limits<uint32_t>::max()));
  return facts;
}

float srgbToLinear(float channel) {
  return channel <= 0.04045f ? channel / 12.92f : std::pow((channel + 0.055f) / 1.055f, 2.4f);
}

}  // namespace viewer
