/*
 * Pins the numbers of the orbit camera: its starting pose, how it frames a box, and the limits of
 * dragging and wheel zoom. Boxes come from models that go through the real readers and sceneFacts,
 * so a framing failure may also stem from a reader. The expected framing distance is 1.25 times
 * the box diagonal.
 */
#include "scene/orbit_camera.hpp"

#include <cmath>

#include "test_support.hpp"

namespace viewer::testkit {
namespace {

OrbitCamera framed(const Box& box) {
  OrbitCamera camera;
  camera.frame(box);
  return camera;
}

TEST(OrbitCamera, StartsAtTheOriginFromThree) {
  OrbitCamera camera;
  EXPECT_EQ(camera.distance(), 3);
  EXPECT_FLOAT_EQ(camera.yaw(), 0.6f);
  EXPECT_FLOAT_EQ(camera.pitch(), 0.35f);
  EXPECT_EQ(camera.target().x, 0);
}

// The box is a unit cube, so the distance is 1.25 × √3 ≈ 2.165 and the target its centre, 0.5.
TEST(OrbitCamera, FramesTheIndexedCube) {
  Scene scene = load({{"cube.gltf", bytesOf(gltfCube("").json)}});
  SceneFacts facts = sceneFacts(scene);
  EXPECT_EQ(facts.triangles, 12u);
  EXPECT_EQ(scene.meshes[0].indices.size(), 36u);
  Vec3 size = sizeOf(facts);
  EXPECT_FLOAT_EQ(size.x, 1);
  EXPECT_FLOAT_EQ(size.y, 1);
  EXPECT_FLOAT_EQ(size.z, 1);
  OrbitCamera camera = framed(facts.box);
  EXPECT_NEAR(camera.distance(), 2.165, 0.001);
  EXPECT_FLOAT_EQ(camera.target().x, 0.5f);
}

TEST(OrbitCamera, FramesAModel250Wide) {
  SceneFacts facts = sceneFacts(load({{"wide.stl", binaryStl({{0, 0, 0, 250, 0, 0, 0, 10, 0}})}}));
  EXPECT_FLOAT_EQ(sizeOf(facts).x, 250);
  OrbitCamera camera = framed(facts.box);
  EXPECT_FLOAT_EQ(camera.target().x, 125);
  EXPECT_NEAR(camera.distance(), 1.25 * std::sqrt(250.0 * 250 + 100), 0.01);
}

// An empty box has no diagonal, yet the distance must stay above zero: 0.00125 is 1.25 × 0.001.
TEST(OrbitCamera, AModelWithoutGeometryIsAPointAtTheOrigin) {
  OrbitCamera camera = framed(Box());
  EXPECT_EQ(camera.target().x, 0);
  EXPECT_FLOAT_EQ(camera.distance(), 0.00125f);
}

// A drag of 100 turns the yaw by -0.8. The NAN call must change neither angle, although its second
// argument alone is valid.
TEST(OrbitCamera, DragTurnsAndStopsThePitchAtItsLimits) {
  OrbitCamera camera;
  camera.orbit(100, 0);
  EXPECT_NEAR(camera.yaw(), 0.6 - 0.8, 1e-6);
  camera.orbit(0, 10000);
  EXPECT_FLOAT_EQ(camera.pitch(), 1.45f);
  camera.orbit(0, -100000);
  EXPECT_FLOAT_EQ(camera.pitch(), -1.45f);
  camera.orbit(NAN, 5);
  EXPECT_FLOAT_EQ(camera.pitch(), -1.45f);
  EXPECT_NEAR(camera.yaw(), -0.2, 1e-6);
}

// A step of 100 multiplies by 1.15 and -100 by 0.85, so 200 and 400 steps run well past either
// limit.
TEST(OrbitCamera, WheelStepsScaleTheDistanceWithinItsLimits) {
  OrbitCamera camera;
  camera.zoom(100);
  EXPECT_NEAR(camera.distance(), 3 * 1.15, 1e-5);
  for (int i = 0; i < 200; ++i) camera.zoom(100);
  EXPECT_EQ(camera.distance(), 5000);
  for (int i = 0; i < 400; ++i) camera.zoom(-100);
  EXPECT_FLOAT_EQ(camera.distance(), 0.0005f);
  camera.zoom(-5000);  // a factor below zero
  EXPECT_FLOAT_EQ(camera.distance(), 0.0005f);
  camera.zoom(INFINITY);
  EXPECT_FLOAT_EQ(camera.distance(), 0.0005f);
}

TEST(OrbitCamera, LooksAtTheTargetFromItsPosition) {
  OrbitCamera camera = framed(sceneFacts(load({{"cube.stl", binaryStl(cubeTriangles())}})).box);
  Vec3 eye = camera.position();
  Vec3 expected = camera.target() + Vec3{std::sin(0.6f) * std::cos(0.35f), std::sin(0.35f),
                                         std::cos(0.6f) * std::cos(0.35f)} *
                                        camera.distance();
  EXPECT_NEAR(eye.x, expected.x, 1e-5);
  EXPECT_NEAR(eye.y, expected.y, 1e-5);
  // The target lands in the middle of the view, in front of the camera.
  Vec3 seen = camera.view().transformPoint(camera.target());
  EXPECT_NEAR(seen.x, 0, 1e-5);
  EXPECT_NEAR(seen.y, 0, 1e-5);
  // The view looks down its negative z axis, hence the minus sign.
  EXPECT_NEAR(seen.z, -camera.distance(), 1e-4);
  EXPECT_FLOAT_EQ(camera.nearPlane(), camera.distance() * 0.01f);
  EXPECT_FLOAT_EQ(camera.farPlane(), camera.distance() * 100);
}

}  // namespace
}  // namespace viewer::testkit
