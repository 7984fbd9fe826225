#include "scene/scene.hpp"

#include <gtest/gtest.h>

#include "compose/list_op.hpp"
#include "io/utf8.hpp"
#include "zip_writer.hpp"

namespace usd {
namespace {

std::unique_ptr<Scene> sceneOf(const std::string& location, const std::string& bytes) {
  auto loader = std::make_shared<Loader>();
  auto added = loader->addLayer(location, Bytes::copyOf(bytes));
  if (!added.ok()) throw std::runtime_error(added.error());
  auto composed = composeStage(loader, location);
  if (!composed.stage) throw std::runtime_error("layers needed");
  return Scene::build(std::move(composed.stage), 1000);
}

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
  auto op = [](auto fill) {
    TokenListOp o;
    fill(o);
    return o;
  };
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
  for (int i = 0; i < 512; ++i) {
    auto bytes = scene->packagedFile("local:///p.usdz[big.bin]", 1e12);
    ASSERT_TRUE(bytes);
    EXPECT_EQ(bytes->size(), 1u << 20);
  }
  try {
    scene->packagedFile("local:///p.usdz[big.bin]", 1e12);
    FAIL() << "more than 512 MiB were handed out";
  } catch (const ReadError& e) {
    EXPECT_STREQ(e.what(),
                 "resource limit exceeded: package files expand past 268435456 bytes each or "
                 "536870912 together");
  }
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
  EXPECT_NE(meta.find("\"matrix\":[null,null,null,null,null,null,null,null,null,null,null,null,"
                      "null,null,null,null]"),
            std::string::npos)
      << meta;
  // Every corner moved by a translation that is not a number: nothing is boxed.
  EXPECT_NE(meta.find("\"bounds\":[null,null,null,null,null,null]"), std::string::npos) << meta;
  ASSERT_TRUE(scene->read(0, 10));
  EXPECT_EQ(scene->current()->bounds.max.x, INFINITY);
}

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

TEST(Scene, IllFormedTextIsReplacedForJson) {
  EXPECT_EQ(withReplacementCharacters("plain \xC3\xA9"), "plain \xC3\xA9");
  EXPECT_EQ(withReplacementCharacters("a\xE9"
                                      "b"),
            "a\xEF\xBF\xBD"
            "b");
  EXPECT_EQ(withReplacementCharacters("\xC0\xAF\xED\xA0\x80"),
            std::string(5, '?').replace(0, 5,
                                        "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"
                                        "\xEF\xBF\xBD\xEF\xBF\xBD"));
}

}  // namespace
}  // namespace usd
