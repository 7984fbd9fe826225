/*
 * Tests the path from USD text to drawable scene: layers go into a Loader, composeStage turns them
 * into a stage or names the files it still needs, and Scene::build makes instances, geometries,
 * materials and warnings from the stage. Two helpers run these steps, one for a single layer in
 * memory and one for fixture folders whose layers name each other. Tests then look at the instance
 * list, the JSON from meta(), or the arrays that current() gives after a read. List operations and
 * UTF-8 repair are tested directly, without a scene.
 */
#include "scene/scene.hpp"

#include <gtest/gtest.h>

#include "compose/list_op.hpp"
#include "io/utf8.hpp"
#include "test_support.hpp"
#include "zip_writer.hpp"

namespace usd {
namespace {

// For input that stands alone: a layer that fails to load, or a stage that needs further layers,
// throws and so fails the test.
std::unique_ptr<Scene> sceneOf(const std::string& location, const std::string& bytes) {
  auto loader = std::make_shared<Loader>();
  auto added = loader->addLayer(location, Bytes::copyOf(bytes));
  if (!added.ok()) throw std::runtime_error(added.error());
  auto composed = composeStage(loader, location);
  if (!composed.stage) throw std::runtime_error("layers needed");
  return Scene::build(std::move(composed.stage), 1000);
}

// A scene of fixture files in one folder, fetched as the worker would: every layer named, and
// again whatever composition still asks for; a file that is not there is unavailable.
std::unique_ptr<Scene> sceneOfFixtures(const std::string& folder, const std::string& root) {
  auto loader = std::make_shared<Loader>();
  const std::string prefix = "local:///";
  std::vector<std::string> todo{prefix + root};
  // Ends only when composition yields a stage. A round without one refills the list from what
  // composition needs, so it has to name files not yet loaded or marked.
  while (true) {
    while (!todo.empty()) {
      std::string location = todo.back();
      todo.pop_back();
      // Layers may name each other or the same file twice; skipping settled locations keeps the
      // inner loop from running forever.
      if (loader->has(location) || loader->isUnavailable(location)) continue;
      std::string bytes = test::readFixture(folder + "/" + location.substr(prefix.size()));
      auto added = bytes.empty() ? Result<std::vector<std::string>>::failure("missing")
                                 : loader->addLayer(location, Bytes::copyOf(bytes));
      if (!added.ok()) {
        // A layer that fails to load is treated like a missing one, and the mark keeps it from
        // being tried again.
        loader->markUnavailable(location);
        continue;
      }
      for (const std::string& named : added.value()) todo.push_back(named);
    }
    auto composed = composeStage(loader, prefix + root);
    if (composed.stage) return Scene::build(std::move(composed.stage), 1000);
    todo = composed.needed;
  }
}

// Gives the first match, or null when nothing is drawn at the path. The pointer refers into the
// scene's own list, so the scene must outlive it.
const SceneInstance* instanceAt(const Scene& scene, const std::string& path) {
  for (const SceneInstance& in : scene.instances())
    if (in.path == path) return &in;
  return nullptr;
}

// One face with three corners, without points or a closing brace: each test adds its own points
// after it and closes the prim.
const char* kTriangle = R"(
    int[] faceVertexCounts = [3]
    int[] faceVertexIndices = [0, 1, 2]
)";

TEST(ListOps, ComposeWeakestFirst) {
  struct Case {
    const char* name;
    std::vector<std::string> start;
    TokenListOp op;
    std::vector<std::string> result;
  };
  // Lets a case fill just the lists it is about; the others keep their defaults.
  auto op = [](auto fill) {
    TokenListOp o;
    fill(o);
    return o;
  };
  // Names are unique in each result. An explicit list of c, c, d gives c, d, and prepending c, x
  // to a, b, c moves the existing c forward instead of repeating it. An added item that is already
  // present stays where it is, so adding b, e after deleting a from a, b leaves b, e.
  const std::vector<Case> cases = {
      {"explicit replaces",
       {"a", "b"},
       op([](auto& o) {
         o.isExplicit = true;
         o.explicitItems = {"c", "c", "d"};
       }),
       {"c", "d"}},
      {"prepend moves to the front",
       {"a", "b", "c"},
       op([](auto& o) {
         o.prependedItems = {"c", "x"};
       }),
       {"c", "x", "a", "b"}},
      {"append moves to the back",
       {"a", "b", "c"},
       op([](auto& o) { o.appendedItems = {"a"}; }),
       {"b", "c", "a"}},
      {"delete, then add what is missing",
       {"a", "b"},
       op([](auto& o) {
         o.deletedItems = {"a"};
         o.addedItems = {"b", "e"};
       }),
       {"b", "e"}},
      {"reorder keeps the unnamed after",
       {"a", "b", "c"},
       op([](auto& o) {
         o.orderedItems = {"c", "a"};
       }),
       {"c", "a", "b"}},
  };
  for (const Case& c : cases) {
    std::vector<SourcedItem<std::string>> list;
    // The number beside each item marks its source: 0 for the start list, 1 for the operation. The
    // comparison below looks at the names alone.
    for (const auto& s : c.start) list.push_back({s, 0});
    applyListOp(list, c.op, 1);
    std::vector<std::string> names;
    for (const auto& s : list) names.push_back(s.item);
    EXPECT_EQ(names, c.result) << c.name;
  }
}

TEST(Scene, PackagedFilesStopAtTheirTotalLimit) {
  std::string package = tools::writeZip({{"scene.usda", std::string("#usda 1.0\ndef \"A\" {}\n")},
                                         {"big.bin", std::string(1u << 20, 'x')}});
  auto scene = sceneOf("local:///p.usdz", package);
  // 512 reads of 1 MiB come to exactly 536870912 bytes, which is still allowed. Reading the same
  // file again counts again.
  for (int i = 0; i < 512; ++i) {
    auto bytes = scene->packagedFile("local:///p.usdz[big.bin]", 1e12);
    ASSERT_TRUE(bytes);
    EXPECT_EQ(bytes->size(), 1u << 20);
  }
  try {
    // The 513th MiB is the first to pass the total.
    scene->packagedFile("local:///p.usdz[big.bin]", 1e12);
    FAIL() << "more than 512 MiB were handed out";
  } catch (const ReadError& e) {
    EXPECT_STREQ(e.what(),
                 "resource limit exceeded: package files expand past 268435456 bytes each or "
                 "536870912 together");
  }
  // With the total used up, even this file of 21 bytes is refused.
  EXPECT_THROW(scene->packagedFile("local:///p.usdz[scene.usda]", 1e12), ReadError);
}

TEST(Scene, NumbersThatAreNotFiniteBecomeNull) {
  auto scene = sceneOf("local:///a.usda", std::string("#usda 1.0\ndef Mesh \"M\" {") + kTriangle +
                                              "    point3f[] points = [(0, 0, 0), (inf, 0, 0), "
                                              "(0, 1, 0)]\n"
                                              "    double3 xformOp:translate = (nan, 0, 0)\n"
                                              "    uniform token[] xformOpOrder = "
                                              "[\"xformOp:translate\"]\n}\n");
  std::string meta = scene->meta();
  // JSON has no spelling for NaN or infinity, so all sixteen entries must come out as null for the
  // text to stay parseable.
  EXPECT_NE(meta.find("\"matrix\":[null,null,null,null,null,null,null,null,null,null,null,null,"
                      "null,null,null,null]"),
            std::string::npos)
      << meta;
  // Every corner moved by a translation that is not a number: nothing is boxed.
  EXPECT_NE(meta.find("\"bounds\":[null,null,null,null,null,null]"), std::string::npos) << meta;
  ASSERT_TRUE(scene->read(0, 10));
  // This box belongs to the geometry before its instance is placed, so the NaN translation does
  // not reach it. The infinite point is skipped and the other two have x 0.
  EXPECT_EQ(scene->current()->bounds.max.x, 0);
}

// Cyclic prototypes must end the walk instead of recursing forever. Outer's index 0 places World,
// in which Outer is met again and skipped, leaving only M. Index 1 places Inner, whose sole
// prototype is Outer, already being expanded, so it adds nothing.
TEST(Scene, InstancersInsideTheirOwnPrototypesStop) {
  auto scene = sceneOf("local:///a.usda", std::string(R"(#usda 1.0
def Xform "World" {
  def PointInstancer "Outer" {
    rel prototypes = [</World>, </World/Outer/Inner>]
    int[] protoIndices = [0, 1]
    point3f[] positions = [(0, 0, 0), (5, 0, 0)]
    def PointInstancer "Inner" {
      rel prototypes = </World/Outer>
      int[] protoIndices = [0]
      point3f[] positions = [(1, 0, 0)]
    }
  }
  def Mesh "M" {)") + kTriangle + "  point3f[] points = [(0, 0, 0), (1, 0, 0), (0, 1, 0)]\n}\n}\n");
  std::vector<std::string> paths;
  for (const SceneInstance& in : scene->instances()) paths.push_back(in.path);
  // The world again inside the outer instancer; the instancers inside themselves place nothing.
  EXPECT_EQ(paths, (std::vector<std::string>{"/World/Outer[0]/M", "/World/M"}));
}

TEST(Scene, AnImpliedInheritKeepsTheReferencedPrimDefined) {
  // The referencing layer stack's class is stronger than the asset's, and its `class` specifier
  // is stronger than the asset's `def`; the part is still drawn, moved by the stronger class.
  for (const char* root : {"root.usda", "sublayered.usda"}) {
    auto scene = sceneOfFixtures("implied", root);
    const SceneInstance* part = instanceAt(*scene, "/World/T/Part");
    ASSERT_TRUE(part) << root << ": " << scene->meta();
    EXPECT_EQ(part->matrix.m[12], 0) << root;
    // Elements 12 to 14 hold the translation, here 10 along y.
    EXPECT_EQ(part->matrix.m[13], 10) << root;
    EXPECT_EQ(part->matrix.m[14], 0) << root;
    // A count of one also shows that the class is not drawn as a prim of its own.
    EXPECT_EQ(scene->instances().size(), 1u) << root;
  }
}

TEST(Scene, AMalformedMeshIsLeftOutWithAWarning) {
  // Each file is paired with the end of its expected warning. Valid indices run from 0 to the
  // point count less one, so index 3 is already out of range for 3 points.
  const std::pair<const char*, const char*> cases[] = {
      {"no-points.usda", "face vertex index 0 names no point (the mesh has 0)"},
      {"index-past-points.usda", "face vertex index 3 names no point (the mesh has 3)"},
      {"negative-index.usda", "face vertex index -1 names no point (the mesh has 3)"},
      {"counts-past-indices.usda",
       "faceVertexCounts name more vertices than the 4 of faceVertexIndices"},
      {"int-points.usda", "points are not 3-component vectors"},
  };
  for (const auto& [file, why] : cases) {
    auto scene = sceneOfFixtures("malformed", file);
    // One bad mesh must not cost the scene its good one, so exactly one instance and one warning
    // are left.
    ASSERT_EQ(scene->instances().size(), 1u) << file;
    EXPECT_EQ(scene->instances()[0].path, "/World/Good") << file;
    ASSERT_EQ(scene->warnings().size(), 1u) << file;
    const SceneWarning& w = scene->warnings()[0];
    EXPECT_EQ(w.code, "mesh-invalid") << file;
    EXPECT_EQ(w.message, std::string("mesh /World/Bad left out: ") + why) << file;
    EXPECT_EQ(w.path, "/World/Bad") << file;
    // What remains must be readable throughout; a half-built geometry of the rejected mesh would
    // show up here.
    for (uint32_t g = 0; g < scene->geometries().size(); ++g) EXPECT_TRUE(scene->read(g, 100));
  }
}

TEST(Scene, PointsThatAreNotFiniteStayOutOfTheBounds) {
  auto scene = sceneOfFixtures("malformed", "infinite-point.usda");
  // Unlike a malformed mesh, one with an infinite point stays in the scene; only its bounds leave
  // that point out.
  ASSERT_EQ(scene->instances().size(), 2u);
  std::string meta = scene->meta();
  EXPECT_NE(meta.find("\"bounds\":[0,0,0,1,2,0]"), std::string::npos) << meta;
  ASSERT_EQ(scene->warnings().size(), 1u);
  EXPECT_EQ(scene->warnings()[0].code, "mesh-not-finite");
  EXPECT_EQ(scene->warnings()[0].message,
            "mesh /World/Bad: 1 point(s) not finite, left out of its bounds");
  EXPECT_EQ(scene->warnings()[0].path, "/World/Bad");
  // Geometries are read by their own index, which the instance carries; an instance's position in
  // the list is not that index.
  ASSERT_TRUE(scene->read(scene->instances()[1].geometry, 10));
  const Box& b = scene->current()->bounds;
  // The second instance's box spans 0 to 0 in x and 0 to 2 in y, so the infinite point has left no
  // trace in it.
  EXPECT_EQ(std::vector<double>({b.min.x, b.min.y, b.max.x, b.max.y}),
            std::vector<double>({0, 0, 0, 2}));
}

TEST(Scene, ImplicitShapesIndexEveryVertex) {
  for (const char* type : {"Sphere", "Capsule", "Cone", "Cylinder", "Cube", "Plane"}) {
    // The prim has no attributes, so each shape is built from its default sizes.
    auto scene = sceneOf("local:///a.usda", std::string("#usda 1.0\ndef ") + type + " \"S\" {}\n");
    ASSERT_TRUE(scene->read(0, 100000)) << type;
    const GeometryArrays& a = *scene->current();
    std::vector<bool> used(a.vertexCount(), false);
    // at() throws on an index past the last vertex, so this loop checks the upper range while it
    // marks the vertices in use.
    for (uint32_t i : a.indices) used.at(i) = true;
    // A vertex no index names would be dead weight in the buffers. With none unused, the highest
    // index must be the vertex count less one, as checked next.
    EXPECT_EQ(std::count(used.begin(), used.end(), false), 0) << type;
    EXPECT_EQ(a.maxIndex, a.vertexCount() - 1) << type;
  }
}

TEST(Scene, AMaterialInAFileNotReadIsReportedAsFallback) {
  auto loader = std::make_shared<Loader>();
  auto named = loader->addLayer("local:///scene.usda",
                                Bytes::copyOf(test::readFixture("materialx/scene.usda")));
  ASSERT_TRUE(named.ok()) << named.error();
  EXPECT_TRUE(named.value().empty());  // the .mtlx file is not asked for
  auto composed = composeStage(loader, "local:///scene.usda");
  // The unread file must not come back as a need either, or a caller that fetches what is needed
  // would be asked for it after all.
  EXPECT_TRUE(composed.needed.empty());
  ASSERT_TRUE(composed.stage);
  auto scene = Scene::build(std::move(composed.stage), 1000);
  // Both materials share one warning that gives their number, and its path is that of the first.
  ASSERT_EQ(scene->warnings().size(), 1u) << scene->meta();
  const SceneWarning& w = scene->warnings()[0];
  EXPECT_EQ(w.code, "material-fallback");
  EXPECT_EQ(w.message,
            "2 material(s) have no UsdPreviewSurface or supported MDL material and show as grey");
  EXPECT_EQ(w.path, "/World/Looks/Clay");
  std::vector<std::string> bound;
  for (const SceneInstance& in : scene->instances()) {
    // An instance holds an index into the scene's materials, and a fallback entry keeps the path
    // of the material it stands in for.
    const Material& m = scene->materials()[in.material];
    EXPECT_EQ(m.kind, "fallback");
    bound.push_back(m.path);
  }
  EXPECT_EQ(bound, (std::vector<std::string>{"/World/Looks/Clay", "/World/Looks/Stone"}));
}

TEST(Scene, ConstantPrimvarsAreInheritedFromAncestors) {
  auto scene = sceneOfFixtures("primvars", "scene.usda");
  const std::pair<const char*, std::vector<float>> cases[] = {
      {"/World/Group/M", {1, 0, 0}},  // the ancestor's colour
      {"/World/Group/S", {1, 0, 0}},
      {"/World/Own", {0, 0, 1}},  // its own is stronger
      {"/Plain/M", {}},           // none to inherit
  };
  for (const auto& [path, color] : cases) {
    const SceneInstance* in = instanceAt(*scene, path);
    ASSERT_TRUE(in) << path;
    ASSERT_TRUE(scene->read(in->geometry, 10000)) << path;
    // Taken anew after each read, because current() stands for the geometry just read.
    const GeometryArrays& a = *scene->current();
    // With nothing to inherit the colour array stays empty; it is not filled with a default
    // colour.
    if (color.empty()) {
      EXPECT_TRUE(a.colors.empty()) << path;
      continue;
    }
    // The single constant colour is spread over the vertices, three floats each, so the loop below
    // can compare every vertex with it.
    ASSERT_EQ(a.colors.size(), a.vertexCount() * 3) << path;
    for (size_t v = 0; v < a.vertexCount(); ++v)
      ASSERT_EQ(std::vector<float>(a.colors.begin() + v * 3, a.colors.begin() + v * 3 + 3), color)
          << path << " vertex " << v;
  }
  // The same mesh under another colour is another geometry.
  EXPECT_NE(instanceAt(*scene, "/World/Group/M")->geometry,
            instanceAt(*scene, "/Plain/M")->geometry);
}

TEST(Scene, PrimsThatDrawTheSameThingShareOneGeometry) {
  auto scene = sceneOfFixtures("shared", "scene.usda");
  // Throws with the path when a prim is not drawn, so that a null instance is never dereferenced
  // and the failure names its cause.
  auto geometryOf = [&](const char* path) {
    const SceneInstance* in = instanceAt(*scene, path);
    if (!in) throw std::runtime_error(std::string("not drawn: ") + path);
    return in->geometry;
  };
  // The leaf prototype, nested in the branch's and instanced on its own.
  EXPECT_EQ(geometryOf("/World/A/Inner/M"), geometryOf("/World/C/M"));
  EXPECT_EQ(geometryOf("/World/B/Inner/M"), geometryOf("/World/C/M"));
  // Cubes of one size, wherever they stand; another size is another geometry.
  EXPECT_EQ(geometryOf("/World/Box1"), geometryOf("/World/Box2"));
  EXPECT_NE(geometryOf("/World/Box1"), geometryOf("/World/Box3"));
  // One geometry for the leaf mesh and one for each of the two cube sizes, against six instances:
  // three of the mesh and three cubes.
  EXPECT_EQ(scene->geometries().size(), 3u);
  EXPECT_EQ(scene->instances().size(), 6u);
}

TEST(Scene, IllFormedTextIsReplacedForJson) {
  // Well-formed text, here a two-byte character, must pass through unchanged.
  EXPECT_EQ(withReplacementCharacters("plain \xC3\xA9"), "plain \xC3\xA9");
  // E9 opens a three-byte sequence, but b cannot continue it: the lone byte becomes one U+FFFD and
  // b is kept. The literal is split because \xE9b would be read as one longer hex escape.
  EXPECT_EQ(withReplacementCharacters("a\xE9"
                                      "b"),
            "a\xEF\xBF\xBD"
            "b");
  // C0 AF is an overlong form and ED A0 80 encodes a surrogate, both forbidden in UTF-8. Each of
  // the five bytes is replaced by itself, giving five U+FFFD of three bytes each.
  EXPECT_EQ(withReplacementCharacters("\xC0\xAF\xED\xA0\x80"),
            std::string(5, '?').replace(0, 5,
                                        "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"
                                        "\xEF\xBF\xBD\xEF\xBF\xBD"));
}

}  // namespace
}  // namespace usd
