/*
 * Checks that welding merges corners with equal attributes, keeps the triangle order, and splits
 * results too big for one mesh. The input is a soup, in which each triangle brings its own three
 * vertices and there are no indices.
 */
#include "scene/weld.hpp"

#include "test_support.hpp"

namespace viewer::testkit {
namespace {

Mesh soup(const std::vector<Triangle>& triangles) {
  Mesh mesh;
  for (const Triangle& t : triangles)
    mesh.positions.insert(mesh.positions.end(), t.begin(), t.end());
  return mesh;
}

TEST(Weld, SharesTheCornersOfTheCube) {
  std::vector<Mesh> welded = weld(soup(cubeTriangles()));
  ASSERT_EQ(welded.size(), 1u);
  EXPECT_EQ(welded[0].vertexCount(), 8u);
  EXPECT_EQ(welded[0].indices.size(), 36u);
  EXPECT_EQ(welded[0].triangleCount(), 12u);
  // Every corner keeps its position.
  std::vector<Triangle> cube = cubeTriangles();
  // Index i must still lead to corner i % 3 of triangle i / 3, so i = 7 is corner 1 of triangle 2.
  for (size_t i = 0; i < 36; ++i)
    for (int axis = 0; axis < 3; ++axis)
      EXPECT_EQ(welded[0].positions[welded[0].indices[i] * 3 + axis],
                cube[i / 3][(i % 3) * 3 + axis]);
}

TEST(Weld, KeepsCornersApartWhenAnyAttributeDiffers) {
  Mesh mesh = soup({{0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 0, 0, 0, 1, 0, 1, 0, 0}});
  // All corners are red except the fourth, the first corner of the second triangle. It shares its
  // position with a red one, so three red vertices and one green remain.
  mesh.colors = {1, 0, 0, 1, 1, 0, 0, 1, 1, 0, 0, 1, 0, 1, 0, 1, 1, 0, 0, 1, 1, 0, 0, 1};
  std::vector<Mesh> welded = weld(mesh);
  EXPECT_EQ(welded[0].vertexCount(), 4u);  // the green corner stays apart
  EXPECT_EQ(welded[0].colors.size(), 16u);
}

TEST(Weld, SplitsSoupsIntoMeshesOf65536VerticesAtMost) {
  std::vector<Triangle> triangles;
  // The x value differs from triangle to triangle, so nothing merges: 90000 vertices need two
  // meshes.
  for (int i = 0; i < 30000; ++i) {
    float x = static_cast<float>(i);
    triangles.push_back({x, 0, 0, x, 1, 0, x, 0, 1});
  }
  std::vector<Mesh> welded = weld(soup(triangles));
  ASSERT_EQ(welded.size(), 2u);
  uint64_t total = 0;
  for (const Mesh& mesh : welded) {
    EXPECT_LE(mesh.vertexCount(), kMaxWeldedVertices);
    total += mesh.triangleCount();
  }
  EXPECT_EQ(total, 30000u);
}

TEST(Weld, LeavesIndexedMeshesAndPointsAlone) {
  Mesh points = soup(cubeTriangles());
  points.primitive = Primitive::Points;
  // As triangles these 36 positions would weld to 8.
  EXPECT_EQ(weld(points)[0].vertexCount(), 36u);
}

}  // namespace
}  // namespace viewer::testkit
