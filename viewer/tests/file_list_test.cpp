/*
 * Pins down how names lead to files: a lookup tries the name as given, then its decoded form, and
 * a miss raises a ModelError whose exact text is compared. The last tests go through whole models,
 * where the main file's extension decides whether it is read.
 */
#include "test_support.hpp"

namespace viewer::testkit {
namespace {

TEST(FileList, FindsANameAsGivenBeforeItsDecodedForm) {
  FileList files = filesOf({{"a%20b.bin", bytesOf("raw")}, {"a b.bin", bytesOf("decoded")}});
  EXPECT_EQ(asText(files.require("a%20b.bin")), "raw");
  EXPECT_EQ(asText(files.require("a b.bin")), "decoded");
}

TEST(FileList, FallsBackToTheUriDecodedName) {
  FileList files = filesOf({{"my textures/wood.png", bytesOf("w")}});
  EXPECT_EQ(asText(files.require("my%20textures/wood.png")), "w");
  // A plus sign is not taken for a space; only percent escapes are decoded.
  EXPECT_EQ(files.find("my+textures/wood.png"), nullptr);
}

TEST(FileList, AMissingFileIsNotLoaded) {
  FileList files;
  try {
    files.require("tex/missing%20one.png");
    FAIL();
  } catch (const ModelError& error) {
    // The message keeps the name as it was asked for, escapes included.
    EXPECT_STREQ(error.what(), "tex/missing%20one.png not loaded");
  }
}

TEST(FileList, AFileNeedsAPath) {
  FileList files;
  try {
    files.add("", bytesOf("x"));
    FAIL();
  } catch (const ModelError& error) {
    EXPECT_STREQ(error.what(), "a file needs a path");
  }
}

TEST(FileList, DecodesOnlyWellFormedEscapes) {
  // %zz has no hex digits and %4 is cut short, so both stay as they are.
  EXPECT_EQ(uriDecode("a%2Fb%zz%4"), "a/b%zz%4");
  EXPECT_EQ(extensionOf("models/Part.v2.STL"), "stl");
  EXPECT_EQ(extensionOf("models.d/part"), "");
  EXPECT_EQ(folderOf("a/b/c.mtl"), "a/b/");
}

TEST(ModelReader, MatchesTheExtensionInAnyCaseAndRefusesOthers) {
  auto cube = binaryStl(cubeTriangles());
  EXPECT_EQ(sceneFacts(load({{"CUBE.Stl", cube}})).triangles, 12u);
  // The bytes are the same valid cube, so only the extension can cause the refusal.
  EXPECT_EQ(loadError({{"cube.ply", cube}}), "cube.ply is not a model the viewer reads");
}

TEST(ModelReader, NeedsTheMainFileByItsName) {
  FileList files = filesOf({{"cube.stl", binaryStl(cubeTriangles())}});
  auto error = [&](std::string_view name) {
    try {
      readModel(files, name);
      // An empty string stands for a read without an error.
      return std::string();
    } catch (const ModelError& e) {
      return std::string(e.what());
    }
  };
  EXPECT_EQ(error("absent.stl"), "absent.stl not loaded");
  EXPECT_EQ(error(""), "a file needs a path");
  EXPECT_EQ(error("cube.stl"), "");
}

}  // namespace
}  // namespace viewer::testkit
