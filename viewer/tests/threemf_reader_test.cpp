/*
 * Builds 3MF packages from XML fragments and checks the resulting scene, or the exact error text,
 * after a full load. The fragments are halves on purpose: kHead leaves the model element open for
 * model() to close, and kTriangle leaves the mesh open so that each test can add its own
 * triangles. The tests cover colours, nested transforms, objects in other parts, and limits on
 * what a small file may ask for.
 */
#include "test_support.hpp"

namespace viewer::testkit {
namespace {

const char* kHead =
    R"(<?xml version="1.0" encoding="UTF-8"?><model unit="millimeter" xmlns="http://schemas.microsoft.com/3dmanufacturing/core/2015/02" xmlns:m="http://schemas.microsoft.com/3dmanufacturing/material/2015/02" xmlns:p="http://schemas.microsoft.com/3dmanufacturing/production/2015/06">)";

// Three vertices, valid indices 0 to 2. The user must append the triangles element and the closing
// mesh tag.
const char* kTriangle =
    R"(<mesh><vertices><vertex x="0" y="0" z="0"/><vertex x="10" y="0" z="0"/><vertex x="0" y="5" z="0"/></vertices>)";

std::string model(const std::string& resources, const std::string& build) {
  return std::string(kHead) + "<resources>" + resources + "</resources><build>" + build +
         "</build></model>";
}

// Object 2 places object 1 twice, so one mesh yields two instances and 2 × 2 triangles. The first
// triangle takes its colour from the object's pid and pindex, the second overrides them with its
// own.
TEST(ThreeMfReader, ReadsObjectsComponentsBuildItemsAndColours) {
  std::string resources =
      R"(<basematerials id="5"><base name="red" displaycolor="#FF0000"/><base name="blue" displaycolor="#0000FFFF"/></basematerials>)"
      R"(<m:colorgroup id="6"><m:color color="#00FF00"/><m:color color="#FFFFFF"/></m:colorgroup>)"
      R"(<object id="1" type="model" pid="5" pindex="1">)" +
      std::string(kTriangle) +
      R"(<triangles><triangle v1="0" v2="1" v3="2"/><triangle v1="0" v2="2" v3="1" pid="6" p1="0" p2="1" p3="0"/></triangles></mesh></object>)"
      R"(<object id="2" type="model"><components><component objectid="1"/><component objectid="1" transform="1 0 0 0 1 0 0 0 1 0 0 20"/></components></object>)";
  Scene scene = load(
      {{"part.3mf",
        threeMf(model(resources, R"(<item objectid="2" transform="2 0 0 0 2 0 0 0 2 0 0 0"/>)"))}});
  SceneFacts facts = sceneFacts(scene);
  EXPECT_EQ(scene.meshes.size(), 1u);
  EXPECT_EQ(scene.instances.size(), 2u);
  EXPECT_EQ(facts.triangles, 4u);
  Vec3 size = sizeOf(facts);
  EXPECT_FLOAT_EQ(size.x, 20);
  EXPECT_FLOAT_EQ(size.y, 10);
  // The second component is lifted by 20 and the build item then doubles it, giving 40. Applying
  // the transforms in the other order would give 20.
  EXPECT_FLOAT_EQ(size.z, 40);
  const Mesh& mesh = scene.meshes[0];
  // Two triangles of three corners with four components each: corner c starts at 4c, so 13 is the
  // green of corner 3, and 16 and 18 are the red and blue of corner 4.
  ASSERT_EQ(mesh.colors.size(), 24u);
  EXPECT_EQ(mesh.colors[2], 1);  // the object's default: base 1, blue
  EXPECT_EQ(mesh.colors[0], 0);
  EXPECT_EQ(mesh.colors[13], 1);  // second triangle, first corner: green
  EXPECT_EQ(mesh.colors[16], 1);  // second corner: white
  EXPECT_EQ(mesh.colors[18], 1);
}

// The component's path starts with a slash while the zip entry has none, and the two must still
// match. Object 3 exists only in the other part, whose own build is empty.
TEST(ThreeMfReader, ReadsObjectsOfOtherPartsAndTheCube) {
  std::string part =
      std::string(kHead) + R"(<resources><object id="3">)" + kTriangle +
      R"(<triangles><triangle v1="0" v2="1" v3="2"/></triangles></mesh></object></resources><build/></model>)";
  std::string root = model(
      R"(<object id="1"><components><component p:path="/3D/Objects/a.model" objectid="3"/></components></object>)",
      R"(<item objectid="1"/>)");
  EXPECT_EQ(sceneFacts(load({{"a.3mf", threeMf(root, {{"3D/Objects/a.model", bytesOf(part)}})}}))
                .triangles,
            1u);
  SceneFacts cube = sceneFacts(load({{"cube.3mf", threeMf(threeMfModel(cubeTriangles(25)))}}));
  EXPECT_EQ(cube.triangles, 12u);
  EXPECT_FLOAT_EQ(sizeOf(cube).z, 25);
}

TEST(ThreeMfReader, RefusesBadPackages) {
  std::string mesh =
      std::string(kTriangle) + R"(<triangles><triangle v1="0" v2="1" v3="2"/></triangles></mesh>)";
  struct Case {
    const char* what;
    Bytes bytes;
    std::string error;
  };
  // Indices count from 0, so vertex 3 of 3 is the first one out of range. In the colour case the
  // triangle names no property itself; the bad index 4 comes from its object. The cycle is 1 to 2
  // and back to 1.
  std::vector<Case> cases = {
      {"not a zip", bytesOf("solid"),
       "[E2004] Invalid 3MF format: a damaged zip archive: no end of central directory"},
      {"no model part", zip({{"a.txt", bytesOf("x")}}),
       "[E2004] Invalid 3MF format: the package has no model part 3D/3dmodel.model"},
      {"broken XML", threeMf("<model><resources>"),
       "[E2004] Invalid 3MF format: 3D/3dmodel.model: Start-end tags mismatch at byte 17"},
      {"vertex out of range",
       threeMf(
           model(R"(<object id="1">)" + std::string(kTriangle) +
                     R"(<triangles><triangle v1="0" v2="1" v3="3"/></triangles></mesh></object>)",
                 R"(<item objectid="1"/>)")),
       "[E2004] Invalid 3MF format: a triangle names vertex 3 of 3"},
      {"colour out of range",
       threeMf(model(
           R"(<basematerials id="5"><base displaycolor="#FF0000"/></basematerials><object id="1" pid="5" pindex="4">)" +
               mesh + "</object>",
           R"(<item objectid="1"/>)")),
       "[E2004] Invalid 3MF format: a triangle names property 4 of group 5"},
      {"component cycle",
       threeMf(model(
           R"(<object id="1"><components><component objectid="2"/></components></object><object id="2"><components><component objectid="1"/></components></object>)",
           R"(<item objectid="1"/>)")),
       "[E2004] Invalid 3MF format: the components of object 1 form a cycle"},
      {"missing object", threeMf(model("", R"(<item objectid="9"/>)")),
       "[E2004] Invalid 3MF format: no object with the id 9"},
      {"encrypted", zip({{"3D/3dmodel.model", bytesOf("x"), true, true}}),
       "[E2004] Invalid 3MF format: the zip archive has an encrypted entry: 3D/3dmodel.model"},
  };
  for (const Case& c : cases) EXPECT_EQ(loadError({{"m.3mf", c.bytes}}), c.error) << c.what;
}

TEST(ThreeMfReader, BoundsComponentsThatMultiplyEachOther) {
  // Ten levels of ten components each would place 10^10 meshes.
  std::string resources =
      R"(<object id="1">)" + std::string(kTriangle) +
      R"(<triangles><triangle v1="0" v2="1" v3="2"/></triangles></mesh></object>)";
  // Object 1 holds the mesh and each later object places the one before it ten times. A hundred
  // component elements are enough for 10^10 placements, so the reader has to stop at its limit
  // while expanding.
  for (int level = 2; level <= 11; ++level) {
    resources += "<object id=\"" + std::to_string(level) + "\"><components>";
    for (int i = 0; i < 10; ++i)
      resources += "<component objectid=\"" + std::to_string(level - 1) + "\"/>";
    resources += "</components></object>";
  }
  EXPECT_EQ(loadError({{"m.3mf", threeMf(model(resources, R"(<item objectid="11"/>)"))}}),
            "[E2004] Invalid 3MF format: more than 100000 object placements");
}

}  // namespace
}  // namespace viewer::testkit
