/*
 * Exercises glTF reading on one generated cube, whose JSON is edited as text to obtain each
 * variant. Good variants are loaded and judged by their meshes and sceneFacts(); broken ones must
 * fail with an exact message. Since the edits match literal text, a change to the JSON that
 * gltfCube() writes can call for changes here.
 */
#include "test_support.hpp"

namespace viewer::testkit {
namespace {

// Replaces the first match only. A text that is not found fails the test, as the case would
// otherwise run on an unbroken cube. EXPECT is used because gtest's ASSERT macros cannot return
// from a function with a result.
std::string replaced(std::string json, const std::string& from, const std::string& to) {
  size_t at = json.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  return at == std::string::npos ? json : json.replace(at, from.size(), to);
}

// The cube's JSON with one text replaced, to break it in one place.
std::string cubeWith(const std::string& from, const std::string& to,
                     const std::string& bufferUri = "") {
  return replaced(gltfCube(bufferUri).json, from, to);
}

TEST(GltfReader, ReadsExternalBuffersAndTexturesFromTheList) {
  // The URI carries an escaped space while the list holds the plain name, so the buffer is found
  // only through decoding.
  GltfFiles cube = gltfCube("cube%20data.bin", "tex/wood.png");
  Scene scene = load({{"cube.gltf", bytesOf(cube.json)},
                      {"cube data.bin", cube.buffer},
                      {"tex/wood.png", png(2, 2)}});
  EXPECT_EQ(sceneFacts(scene).triangles, 12u);
  ASSERT_EQ(scene.materials.size(), 1u);
  EXPECT_TRUE(scene.materials[0].baseColorTexture.present());
  EXPECT_EQ(scene.materials[0].metallic, 0);
  // 24 vertices of three floats: each face has its own four corners, so that normals can differ at
  // the edges.
  EXPECT_EQ(scene.meshes[0].normals.size(), 72u);
}

TEST(GltfReader, ReadsGlb) {
  // The upper-case extension has to be recognised as well.
  Scene scene = load({{"cube.GLB", glbCube()}});
  SceneFacts facts = sceneFacts(scene);
  EXPECT_EQ(facts.triangles, 12u);
  EXPECT_FLOAT_EQ(sizeOf(facts).y, 1);
}

TEST(GltfReader, PlacesMeshesByTheirNodes) {
  // The parent node has no mesh and only scales its two children by 2.
  std::string json =
      cubeWith(R"("scenes":[{"nodes":[0]}],"nodes":[{"mesh":0}])",
               R"("scenes":[{"nodes":[0]}],"nodes":[{"children":[1,2],"scale":[2,2,2]},)"
               R"({"mesh":0},{"mesh":0,"translation":[10,0,0]}])");
  Scene scene = load({{"two.gltf", bytesOf(json)}});
  EXPECT_EQ(scene.meshes.size(), 1u);  // stored once, placed twice
  SceneFacts facts = sceneFacts(scene);
  EXPECT_EQ(facts.triangles, 24u);
  // The parent's scale also applies to the child's translation: the cubes are 2 wide and 10 × 2 =
  // 20 apart, which makes 22 across.
  EXPECT_FLOAT_EQ(sizeOf(facts).x, 22);
  EXPECT_FLOAT_EQ(sizeOf(facts).y, 2);
}

TEST(GltfReader, ConvertsStripsToTriangleLists) {
  std::string json = cubeWith(R"("indices":3)", R"("indices":3,"mode":5)");
  // Mode 5 is a triangle strip, where each index after the second adds a triangle: 36 indices make
  // 34.
  EXPECT_EQ(sceneFacts(load({{"strip.gltf", bytesOf(json)}})).triangles, 34u);
}

TEST(GltfReader, RefusesBadFiles) {
  // Names a buffer that the loop below does not supply.
  GltfFiles external = gltfCube("cube.bin");
  struct Case {
    const char* what;
    std::string json;
    std::string error;
  };
  // Each entry breaks one thing. The limits are tested just past their edge, with 37 indices where
  // 36 fit and a view of 73 bytes in place of 72. The huge count fits in 32 bits, but its length
  // in bytes does not for two-byte indices. In the case with 5 vertices the other attributes are
  // removed, so that the indices are what fails. The cycle has two nodes naming each other as
  // children, which a plain recursive walk would follow without end.
  std::vector<Case> cases = {
      {"missing buffer", external.json, "cube.bin not loaded"},
      {"buffer without data", cubeWith(R"(,"uri":"cube.bin")", "", "cube.bin"),
       "the .gltf file contain missing buffer data"},
      {"index beyond the vertices",
       replaced(cubeWith(R"("count":24,"type":"VEC3","min")", R"("count":5,"type":"VEC3","min")"),
                R"(,"NORMAL":1,"TEXCOORD_0":2)", ""),
       "error while reading a glTF file: an index beyond its 5 vertices"},
      {"accessor past its view",
       cubeWith(R"("count":36,"type":"SCALAR")", R"("count":37,"type":"SCALAR")"),
       "error while reading a glTF file: an accessor outside its buffer view"},
      {"huge accessor",
       cubeWith(R"("count":36,"type":"SCALAR")", R"("count":4000000000,"type":"SCALAR")"),
       "error while reading a glTF file: an accessor outside its buffer view"},
      {"view past its buffer", cubeWith(R"("byteLength":72})", R"("byteLength":73})"),
       "error while reading a glTF file: a buffer view outside its buffer"},
      {"node cycle",
       cubeWith(R"("nodes":[{"mesh":0}])",
                R"("nodes":[{"mesh":0,"children":[1]},{"children":[0]}])"),
       "error while reading a glTF file: its node hierarchy is not a tree"},
      {"missing node", cubeWith(R"("scenes":[{"nodes":[0]}])", R"("scenes":[{"nodes":[7]}])"),
       "error while reading a glTF file: a reference to a missing node"},
      {"missing image", cubeWith(R"("indices":3)", R"("indices":3,"material":0)"),
       "error while reading a glTF file: a reference to a missing material"},
      {"draco required",
       cubeWith(
           R"("asset":{"version":"2.0"})",
           R"("asset":{"version":"2.0"},"extensionsRequired":["KHR_draco_mesh_compression"],"extensionsUsed":["KHR_draco_mesh_compression"])"),
       "error while reading a glTF file: it needs KHR_draco_mesh_compression, which the viewer "
       "cannot decode"},
      {"not json", "{", "error while reading a glTF file: its JSON cannot be parsed"},
  };
  // The label is printed on a mismatch, and EXPECT lets the remaining cases run.
  for (const Case& c : cases)
    EXPECT_EQ(loadError({{"m.gltf", bytesOf(c.json)}}), c.error) << c.what;
  // The buffer is embedded here, so the texture is the only file that can be missing.
  EXPECT_EQ(loadError({{"m.gltf", bytesOf(gltfCube("", "missing.png").json)}}),
            "missing.png not loaded");
  // Four bytes are the right magic but shorter than the 12-byte GLB header.
  EXPECT_EQ(loadError({{"m.glb", bytesOf("glTF")}}),
            "error while reading a glTF file: not a GLB file");
}

TEST(GltfReader, AFileWithoutScenesHasNoGeometry) {
  // Only the scene entries are cut; the node and its mesh stay in the JSON, yet nothing places
  // them.
  std::string json = cubeWith(R"("scene":0,"scenes":[{"nodes":[0]}],)", "");
  SceneFacts facts = sceneFacts(load({{"none.gltf", bytesOf(json)}}));
  EXPECT_TRUE(facts.box.empty());
  EXPECT_EQ(facts.triangles, 0u);
}

}  // namespace
}  // namespace viewer::testkit
