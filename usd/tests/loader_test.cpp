/*
 * Checks what the Loader answers when a layer is added: the absolute locations of further layers
 * it names, and which layers can be had afterwards. add() and addError() separate success from
 * failure, each test naming the one it expects. Packages get most of the attention: their inner
 * layers are read from the package's own bytes and addressed as "package[file]", nested to any
 * depth. The tests build such packages with writeZip or take them from fixtures.
 */
#include "load/loader.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "load/named_assets.hpp"
#include "shapes.hpp"
#include "test_support.hpp"
#include "zip_writer.hpp"

namespace usd {
namespace {

using Names = std::vector<std::string>;
using test::kMany;

// Returns the locations the added layer names, in the loader's order. Failure throws, so a test
// that expects success needs no check of its own.
Names add(Loader& loader, const std::string& location, const std::string& bytes) {
  auto r = loader.addLayer(location, Bytes::copyOf(bytes));
  if (!r.ok()) throw std::runtime_error(r.error());
  return r.value();
}

// An empty result means the layer was accepted, which fails a comparison with any expected
// message.
std::string addError(const std::string& location, const std::string& bytes) {
  Loader loader;
  auto r = loader.addLayer(location, Bytes::copyOf(bytes));
  return r.ok() ? "" : r.error();
}

TEST(Loader, AnswersNamedLayersFollowingSelectedVariantsOnly) {
  Loader loader;
  Names named = add(loader, "local:///s/scene.usda", test::readFixture("scene/scene.usda"));
  // Sublayers come first, then the layers named by prims. blue.usda is there because the scene
  // selects that variant; red.usda is not asked for.
  EXPECT_EQ(named, (Names{"local:///s/layers/lights.usda", "local:///s/layers/extra.usda",
                          "local:///s/assets/blue.usda", "local:///s/assets/tri.usda",
                          "local:///s/assets/heavy.usdc"}));
  EXPECT_TRUE(loader.has("local:///s/scene.usda"));
  EXPECT_FALSE(loader.has("local:///s/assets/red.usda"));
}

TEST(Loader, SkipsAnonymousAndRepeatedNamesAndAcceptsLayersSeenBefore) {
  std::string text = R"(#usda 1.0
(
  subLayers = [@anon:0x1:tmp@, @a.usda@, @./a.usda@, @self.usda@]
)
def "P" (references = [@a.usda@, @@, </Internal>]) {}
)";
  Loader loader;
  // "./a.usda" resolves to the same location as "a.usda" and is listed once. The anonymous layer
  // and the reference without an asset name nothing to load, while a layer that names itself is
  // listed like any other.
  EXPECT_EQ(add(loader, "local:///self.usda", text),
            (Names{"local:///a.usda", "local:///self.usda"}));
  // Adding the same layer again must give the full answer once more, not an empty one.
  EXPECT_EQ(add(loader, "local:///self.usda", text),
            (Names{"local:///a.usda", "local:///self.usda"}));
}

TEST(Loader, ReadsLayersInsideAnAddedPackageFromItsBytes) {
  Loader loader;
  EXPECT_EQ(add(loader, "local:///s/scene.usdz", test::readFixture("scene/scene.usdz")), Names{});
  for (const char* inside :
       {"local:///s/scene.usdz", "local:///s/scene.usdz[scene.usdc]",
        "local:///s/scene.usdz[layers/lights.usda]", "local:///s/scene.usdz[assets/tri.usda]"})
    EXPECT_TRUE(loader.has(inside)) << inside;
  // The text form of this scene asks for heavy.usdc. Here it is neither available nor asked for.
  EXPECT_FALSE(loader.has("local:///s/scene.usdz[assets/heavy.usdc]"));
  EXPECT_TRUE(loader.layer("local:///s/scene.usdz[layers/extra.usda]"));
  // A package's other files are not layers that were added.
  EXPECT_FALSE(loader.has("local:///s/scene.usdz[textures/albedo.png]"));
}

// A package whose root names its own sub.usda and, above the last level, inner.usdz: a package
// of the same shape. Each level's sub.usda names a file that says which level it is.
std::string nestedPackage(int levels, int level = 1) {
  // Levels count from 1 at the outside. All levels use the same file names, so resolving a name
  // against the wrong package would find a file that exists but carries another level's number.
  std::string root = "#usda 1.0\n( subLayers = [@sub.usda@";
  if (level < levels) root += ", @inner.usdz@";
  // root.usda goes first because the first file of a USDZ package is its root layer.
  std::vector<tools::ZipEntry> entries{
      {"root.usda", root + "] )\n"},
      {"sub.usda", "#usda 1.0\n( subLayers = [@https://x.example/level" + std::to_string(level) +
                       ".usda@] )\n"}};
  // The recursion ends at the innermost level, which has no inner.usdz and whose root does not
  // name one.
  if (level < levels) entries.push_back({"inner.usdz", nestedPackage(levels, level + 1)});
  return tools::writeZip(entries);
}

// The expected place follows from the number of levels: each further level wraps one more pair of
// brackets around sub.usda.
struct NestedCase {
  int levels;
  const char* innermostSub;  // the deepest sub.usda, in package-relative form
};

void PrintTo(const NestedCase& c, std::ostream* os) { *os << c.levels << " levels"; }

class NestedPackages : public testing::TestWithParam<NestedCase> {};

TEST_P(NestedPackages, ResolveEachLayerAgainstItsOwnPlace) {
  Loader loader;
  Names named = add(loader, "local:///n/p.usdz", nestedPackage(GetParam().levels));
  // Sorted so the test does not depend on the order in which levels are visited. The expected list
  // is built in counting order, which matches text order only while levels have one digit.
  std::sort(named.begin(), named.end());
  Names expected;
  for (int level = 1; level <= GetParam().levels; ++level)
    expected.push_back("https://x.example/level" + std::to_string(level) + ".usda");
  EXPECT_EQ(named, expected);
  EXPECT_TRUE(loader.has(GetParam().innermostSub));
  auto sub = loader.layer(GetParam().innermostSub);
  ASSERT_TRUE(sub);
  // The deepest sub.usda must name the last level's file; the outermost one would name level1.
  EXPECT_EQ(namedLayerAssets(*sub), Names{expected.back()});
}

INSTANTIATE_TEST_SUITE_P(
    Table, NestedPackages,
    testing::Values(NestedCase{1, "local:///n/p.usdz[sub.usda]"},
                    NestedCase{2, "local:///n/p.usdz[inner.usdz[sub.usda]]"},
                    NestedCase{3, "local:///n/p.usdz[inner.usdz[inner.usdz[sub.usda]]]"}));

TEST(Loader, AddsAPackageRootOfAnyDepthUnderItsOwnLocation) {
  Loader loader;
  add(loader, "local:///n/p.usdz", nestedPackage(3));
  for (const char* root : {"local:///n/p.usdz[root.usda]", "local:///n/p.usdz[inner.usdz]",
                           "local:///n/p.usdz[inner.usdz[root.usda]]",
                           "local:///n/p.usdz[inner.usdz[inner.usdz[root.usda]]]"})
    EXPECT_TRUE(loader.layer(root)) << root;
  // A package's location and that of its root layer must answer with the same layer.
  EXPECT_EQ(loader.layer("local:///n/p.usdz[inner.usdz]"),
            loader.layer("local:///n/p.usdz[inner.usdz[root.usda]]"));
}

TEST(Loader, ReadsNestedPackages) {
  Loader loader;
  // Only the remote file is left to fetch; what lies inside either package is already at hand.
  EXPECT_EQ(add(loader, "local:///n/outer.usdz", test::readFixture("nested/outer.usdz")),
            Names{"https://assets.example/far.usda"});
  EXPECT_TRUE(loader.has("local:///n/outer.usdz[inner.usdz]"));
  EXPECT_TRUE(loader.has("local:///n/outer.usdz[inner.usdz[parts/part.usda]]"));
  auto part = loader.layer("local:///n/outer.usdz[inner.usdz[parts/part.usda]]");
  ASSERT_TRUE(part);
  EXPECT_TRUE(part->spec(*Path::parse("/Inner.note")));
  // Files that are not layers, such as textures, are reached through the nested package itself.
  auto png = loader.package("local:///n/outer.usdz[inner.usdz]");
  ASSERT_TRUE(png);
  EXPECT_EQ(png->read(*png->find("textures/wood.png")).view(),
            test::readFixture("nested/wood.png"));
}

TEST(Loader, AnswersDeeplyNestedLocationsWithoutRecursing) {
  Loader loader;
  add(loader, "local:///s/scene.usdz", test::readFixture("scene/scene.usdz"));
  // A recursion for each of the 100000 brackets would exhaust the stack. The location is tried as
  // a direct question here and as a sublayer name below.
  std::string deep =
      "local:///s/scene.usdz" + std::string(100000, '[') + "a.usda" + std::string(100000, ']');
  EXPECT_FALSE(loader.has(deep));
  EXPECT_FALSE(loader.layer(deep));
  std::string text = "#usda 1.0\n( subLayers = [@x.usdz" + std::string(100000, '[') + "a.usda" +
                     std::string(100000, ']') + "@] )\n";
  EXPECT_EQ(add(loader, "local:///deep.usda", text), Names{});
}

TEST(Loader, RemembersANestedPackageThatCannotBeOpened) {
  std::string root = "#usda 1.0\n( subLayers = [@bad.usdz[a.usda]@, @bad.usdz[b.usda]@] )\n";
  Loader loader;
  // add() throws on failure, so this also shows that a broken inner package does not keep the
  // outer one from being added.
  add(loader, "local:///p.usdz", tools::writeZip({{"root.usda", root}, {"bad.usdz", "not a zip"}}));
  std::string why =
      "USDZ package local:///p.usdz[bad.usdz] is damaged: too short to be a zip archive";
  // The message names the package that is broken, so both files asked for in it give the same
  // text.
  EXPECT_EQ(loader.packagedError("local:///p.usdz[bad.usdz[a.usda]]"), why);
  EXPECT_EQ(loader.packagedError("local:///p.usdz[bad.usdz[b.usda]]"), why);
  EXPECT_FALSE(loader.has("local:///p.usdz[bad.usdz[a.usda]]"));
}

// Sizes at which reading in time that grows with the square of the input would take seconds.

TEST(Loader, AnswersEveryOneOfVeryManySublayersOnce) {
  Loader loader;
  Names named = add(loader, "local:///m/root.usda", tools::shapes::manySublayers(kMany));
  // Stops the test on a wrong count, as front() and back() need a list that is not empty.
  ASSERT_EQ(named.size(), kMany);
  EXPECT_EQ(named.front(), "local:///m/layers/l0.usda");
  EXPECT_EQ(named.back(), "local:///m/layers/l" + std::to_string(kMany - 1) + ".usda");
  // Both names occur twice, one of them spelled differently; the answer keeps the order of first
  // mention.
  std::string twice = "#usda 1.0\n( subLayers = [@a.usda@, @b.usda@, @./a.usda@, @b.usda@] )\n";
  EXPECT_EQ(add(loader, "local:///m/twice.usda", twice),
            (Names{"local:///m/a.usda", "local:///m/b.usda"}));
}

TEST(Loader, ReadsAPackageOfVeryManyLayers) {
  Loader loader;
  // All sublayers lie in the package, so nothing is left to ask for.
  EXPECT_EQ(add(loader, "local:///p.usdz", tools::shapes::packagedSublayers(kMany)), Names{});
  std::string last = "local:///p.usdz[l" + std::to_string(kMany - 1) + ".usda]";
  EXPECT_TRUE(loader.has(last));
  EXPECT_TRUE(loader.layer(last));
  // Numbering starts at 0, so this is the first name beyond the last file.
  EXPECT_FALSE(loader.has("local:///p.usdz[l" + std::to_string(kMany) + ".usda]"));
}

TEST(Loader, MarksLayersUnavailable) {
  Loader loader;
  loader.markUnavailable("local:///gone.usdz");
  EXPECT_TRUE(loader.isUnavailable("local:///gone.usdz"));
  // Marking a package covers the locations inside it as well.
  EXPECT_TRUE(loader.isUnavailable("local:///gone.usdz[a.usda]"));
  EXPECT_FALSE(loader.has("local:///gone.usdz"));
}

TEST(Loader, ReportsTheReadersTexts) {
  EXPECT_EQ(addError("local:///a.obj", "x"),
            "unsupported layer extension obj (expected usda/usdc/usd/usdz)");
  // Without an extension its place in the message stays empty, which leaves two spaces in a row.
  EXPECT_EQ(addError("local:///a", "x"),
            "unsupported layer extension  (expected usda/usdc/usd/usdz)");
  // The byte 0xff cannot occur anywhere in UTF-8.
  EXPECT_EQ(addError("local:///a.usda", "#usda 1.0\n\xff"),
            "file local:///a.usda is not valid UTF-8");
  EXPECT_EQ(addError("local:///e.usdz", ""),
            "USDZ package local:///e.usdz is damaged: too short to be a zip archive");
}

}  // namespace
}  // namespace usd
