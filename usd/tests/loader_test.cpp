#include "load/loader.hpp"

#include <gtest/gtest.h>

#include "test_support.hpp"

namespace usd {
namespace {

using Names = std::vector<std::string>;

Names add(Loader& loader, const std::string& location, const std::string& bytes) {
  auto r = loader.addLayer(location, Bytes::copyOf(bytes));
  if (!r.ok()) throw std::runtime_error(r.error());
  return r.value();
}

std::string addError(const std::string& location, const std::string& bytes) {
  Loader loader;
  auto r = loader.addLayer(location, Bytes::copyOf(bytes));
  return r.ok() ? "" : r.error();
}

TEST(Loader, AnswersNamedLayersFollowingSelectedVariantsOnly) {
  Loader loader;
  Names named = add(loader, "local:///s/scene.usda", test::readFixture("scene/scene.usda"));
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
  EXPECT_EQ(add(loader, "local:///self.usda", text),
            (Names{"local:///a.usda", "local:///self.usda"}));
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
  EXPECT_FALSE(loader.has("local:///s/scene.usdz[assets/heavy.usdc]"));
  EXPECT_TRUE(loader.layer("local:///s/scene.usdz[layers/extra.usda]"));
}

TEST(Loader, ReadsNestedPackages) {
  Loader loader;
  EXPECT_EQ(add(loader, "local:///n/outer.usdz", test::readFixture("nested/outer.usdz")),
            Names{"https://assets.example/far.usda"});
  EXPECT_TRUE(loader.has("local:///n/outer.usdz[inner.usdz]"));
  EXPECT_TRUE(loader.has("local:///n/outer.usdz[inner.usdz[parts/part.usda]]"));
  auto part = loader.layer("local:///n/outer.usdz[inner.usdz[parts/part.usda]]");
  ASSERT_TRUE(part);
  EXPECT_TRUE(part->spec(*Path::parse("/Inner.note")));
  auto png = loader.package("local:///n/outer.usdz[inner.usdz]");
  ASSERT_TRUE(png);
  EXPECT_EQ(png->read(*png->find("textures/wood.png")).view(),
            test::readFixture("nested/wood.png"));
}

TEST(Loader, AnswersDeeplyNestedLocationsWithoutRecursing) {
  Loader loader;
  add(loader, "local:///s/scene.usdz", test::readFixture("scene/scene.usdz"));
  std::string deep =
      "local:///s/scene.usdz" + std::string(100000, '[') + "a.usda" + std::string(100000, ']');
  EXPECT_FALSE(loader.has(deep));
  EXPECT_FALSE(loader.layer(deep));
  std::string text = "#usda 1.0\n( subLayers = [@x.usdz" + std::string(100000, '[') + "a.usda" +
                     std::string(100000, ']') + "@] )\n";
  EXPECT_EQ(add(loader, "local:///deep.usda", text), Names{});
}

TEST(Loader, MarksLayersUnavailable) {
  Loader loader;
  loader.markUnavailable("local:///gone.usdz");
  EXPECT_TRUE(loader.isUnavailable("local:///gone.usdz"));
  EXPECT_TRUE(loader.isUnavailable("local:///gone.usdz[a.usda]"));
  EXPECT_FALSE(loader.has("local:///gone.usdz"));
}

TEST(Loader, ReportsTheReadersTexts) {
  EXPECT_EQ(addError("local:///a.obj", "x"),
            "unsupported layer extension obj (expected usda/usdc/usd/usdz)");
  EXPECT_EQ(addError("local:///a", "x"),
            "unsupported layer extension  (expected usda/usdc/usd/usdz)");
  EXPECT_EQ(addError("local:///a.usda", "#usda 1.0\n\xff"),
            "file local:///a.usda is not valid UTF-8");
  EXPECT_EQ(addError("local:///e.usdz", ""),
            "USDZ package local:///e.usdz is damaged: too short to be a zip archive");
}

}  // namespace
}  // namespace usd
