/*
 * Feeds small OBJ texts, with their material libraries and images, through load() and checks the
 * resulting meshes and materials. It covers how names are resolved from one file to the next,
 * which primitives become which meshes, when a texture line counts, and the exact errors for
 * missing or malformed input.
 */
#include "test_support.hpp"

namespace viewer::testkit {
namespace {

// A quad 2 wide and 1 high with every attribute. Its library has a folder and a space in its name,
// so tests using it must supply "materials/my lib.mtl" or expect the error.
const char* kQuad =
    "mtllib materials/my lib.mtl\n"
    "v 0 0 0\nv 2 0 0\nv 2 1 0\nv 0 1 0\nvt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\nvn 0 0 1\n"
    "usemtl wood\nf 1/1/1 2/2/1 3/3/1 4/4/1\n";

TEST(ObjReader, ReadsFacesWithTheirLibraryAndItsTexture) {
  // The texture's path is relative to the library, not to the OBJ file: tex/wood%201.png in
  // materials/ becomes materials/tex/wood 1.png once decoded.
  Scene scene =
      load({{"quad.obj", bytesOf(kQuad)},
            {"materials/my lib.mtl", bytesOf("newmtl wood\nKd 1 1 1\nmap_Kd tex/wood%201.png\n")},
            {"materials/tex/wood 1.png", png(2, 2)}});
  SceneFacts facts = sceneFacts(scene);
  // The face with four corners is split into two triangles.
  EXPECT_EQ(facts.triangles, 2u);
  EXPECT_FLOAT_EQ(sizeOf(facts).x, 2);
  ASSERT_EQ(scene.materials.size(), 1u);
  EXPECT_TRUE(scene.materials[0].baseColorTexture.present());
  ASSERT_EQ(scene.images.size(), 1u);
  const Mesh& mesh = scene.meshes[0];
  EXPECT_EQ(mesh.material, 0);
  // Both hold three floats per vertex, so equal sizes mean one normal for each.
  EXPECT_EQ(mesh.normals.size(), mesh.positions.size());
  EXPECT_EQ(mesh.vertexCount(), 4u);  // the quad's corners, welded
  EXPECT_EQ(mesh.texcoords.size(), 8u);
  EXPECT_FLOAT_EQ(mesh.texcoords[1], 1);  // v flipped: the image's first row is v = 1
}

TEST(ObjReader, ReadsVertexColoursLinesAndPointsWithoutALibrary) {
  // Only the first three vertices have colours, and the face uses just those. The face, the line
  // and the point each end up in a mesh of their own, in that order.
  Scene scene = load(
      {{"p.obj",
        bytesOf("v 0 0 0 1 0 0\nv 1 0 0 0 1 0\nv 1 1 0 0 0 1\nv 5 5 5\nf 1 2 3\nl 1 2 3\np 4\n")}});
  SceneFacts facts = sceneFacts(scene);
  EXPECT_EQ(facts.triangles, 1u);
  // Only the lone point at (5, 5, 5) leaves the plane z = 0, so this shows that points count
  // towards the box.
  EXPECT_FLOAT_EQ(sizeOf(facts).z, 5);
  ASSERT_EQ(scene.meshes.size(), 3u);
  // Three vertices with four floats each: the file gives r, g and b, and alpha is added.
  EXPECT_EQ(scene.meshes[0].colors.size(), 12u);
  EXPECT_TRUE(scene.meshes[0].normals.empty());  // shaded flat
  EXPECT_EQ(scene.meshes[1].primitive, Primitive::Lines);
  // The middle vertex is stored twice, since separate lines take their ends in pairs and weld()
  // leaves anything but triangles alone.
  EXPECT_EQ(scene.meshes[1].vertexCount(), 4u);  // two segments
  EXPECT_EQ(scene.meshes[2].primitive, Primitive::Points);
}

// The page gathers a texture only when the line's last word follows options of one value each.
TEST(ObjReader, ReadsTextureLinesAsThePageGathersThem) {
  struct Case {
    const char* line;
    bool textured;
  };
  // -bm takes one value, so w.png is read as the file name; -s and -o are followed by three and
  // two values here, which leaves the line without a texture.
  std::vector<Case> cases = {
      {"map_Kd -s 1 1 1 w.png", false},
      {"map_Kd -bm 0.5 w.png", true},
      {"map_Kd   w.png  ", true},
      {"map_Kd -o 0 0 w.png", false},
      {"map_Kd", false},
  };
  for (const auto& c : cases) {
    std::string mtl = std::string("newmtl wood\nKd 1 1 1\n") + c.line + "\n";
    Scene scene = load({{"quad.obj", bytesOf(kQuad)},
                        {"materials/my lib.mtl", bytesOf(mtl)},
                        {"materials/w.png", png(2, 2)}});
    // The material exists whether or not it is textured. ASSERT stops the test before the next
    // line could index an empty list.
    ASSERT_EQ(scene.materials.size(), 1u) << c.line;
    EXPECT_EQ(scene.materials[0].baseColorTexture.present(), c.textured) << c.line;
  }
  // Without the file, a line that names nothing still loads.
  Scene scene = load({{"quad.obj", bytesOf(kQuad)},
                      {"materials/my lib.mtl", bytesOf("newmtl wood\nmap_Kd -s 1 1 1 w.png\n")}});
  EXPECT_EQ(sceneFacts(scene).triangles, 2u);
}

TEST(ObjReader, FailsMissingResourcesAndBadIndices) {
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, Bytes>> files;
    std::string error;
  };
  // Missing files are reported by their path from the OBJ file's folder, while all malformed
  // geometry shares one message. The bad faces name vertex 3 of two, a normal where there are
  // none, and index 0, although OBJ counts from 1. The last case supplies the texture with bytes
  // of no known image format.
  std::vector<Case> cases = {
      {"missing library", {{"quad.obj", bytesOf(kQuad)}}, "materials/my lib.mtl not loaded"},
      {"missing texture",
       {{"quad.obj", bytesOf(kQuad)},
        {"materials/my lib.mtl", bytesOf("newmtl wood\nmap_Kd w.png\n")}},
       "materials/w.png not loaded"},
      {"index beyond the vertices",
       {{"bad.obj", bytesOf("v 0 0 0\nv 1 0 0\nf 1 2 3\n")}},
       "error while parsing an .obj file"},
      {"normal beyond the normals",
       {{"bad.obj", bytesOf("v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1//1 2//1 3//1\n")}},
       "error while parsing an .obj file"},
      {"index zero",
       {{"bad.obj", bytesOf("v 0 0 0\nv 1 0 0\nv 0 1 0\nf 0 1 2\n")}},
       "error while parsing an .obj file"},
      {"undecodable texture",
       {{"quad.obj", bytesOf(kQuad)},
        {"materials/my lib.mtl", bytesOf("newmtl wood\nmap_Kd w.png\n")},
        {"materials/w.png", bytesOf("not an image")}},
       "materials/w.png is not a PNG, JPEG or WebP image"},
  };
  for (auto& c : cases) EXPECT_EQ(loadError(c.files), c.error) << c.what;
}

}  // namespace
}  // namespace viewer::testkit
