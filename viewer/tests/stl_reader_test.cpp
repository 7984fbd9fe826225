/*
 * Covers both STL forms, the choice between them, and the errors for damaged files. The binary
 * size rule, 84 bytes plus 50 for each triangle, is what most of the edge cases play on.
 */
#include "test_support.hpp"

namespace viewer::testkit {
namespace {

TEST(StlReader, ReadsBothFormsOfTheCube) {
  for (const Bytes& bytes : {binaryStl(cubeTriangles()), bytesOf(asciiStl(cubeTriangles()))}) {
    SceneFacts facts = sceneFacts(load({{"cube.stl", bytes}}));
    EXPECT_EQ(facts.triangles, 12u);
    Vec3 size = sizeOf(facts);
    EXPECT_FLOAT_EQ(size.x, 1);
    EXPECT_FLOAT_EQ(size.y, 1);
    EXPECT_FLOAT_EQ(size.z, 1);
  }
}

// The word "solid" alone does not make a file text. With 12 triangles the size is 684 bytes, which
// matches the count; one more byte breaks the match and the text parser gets the file.
TEST(StlReader, ABinaryFileMayBeginWithSolidWhenItsSizeMatchesItsCount) {
  Bytes bytes = binaryStl(cubeTriangles(2), "solid exported by a CAD tool");
  EXPECT_EQ(sceneFacts(load({{"part.stl", bytes}})).triangles, 12u);
  bytes.push_back(0);  // no longer exactly 84 + 50 × 12: read as text, which it is not
  EXPECT_NE(loadError({{"part.stl", bytes}}).find("error while parsing an ASCII STL file"),
            std::string::npos);
}

TEST(StlReader, RefusesBadFiles) {
  Bytes truncated = binaryStl(cubeTriangles());
  truncated.resize(truncated.size() - 1);
  Bytes hugeCount = binaryStl({});
  // Bytes 80 to 83 hold the triangle count, so this declares 4294967295 triangles with no data
  // behind them.
  hugeCount[80] = hugeCount[81] = hugeCount[82] = hugeCount[83] = 0xff;
  struct Case {
    const char* what;
    Bytes bytes;
    std::string error;
  };
  // Text errors carry a line number counted from 1, and a missing "endsolid" is reported on the
  // line after the last newline.
  std::vector<Case> cases = {
      {"short header", bytesOf("abc"), "the STL file is too short for its header"},
      {"truncated", truncated, "the STL file is shorter than its 12 triangles"},
      {"count beyond the bytes", hugeCount,
       "the STL file is shorter than its 4294967295 triangles"},
      {"bad number", bytesOf("solid a\nfacet normal 0 0 0\nouter loop\nvertex 1 x 2\n"),
       "error while parsing an ASCII STL file: a bad vertex on line 4"},
      {"two vertices",
       bytesOf("solid a\nfacet normal 0 0 0\nouter loop\nvertex 1 1 2\nvertex 1 1 2\nendloop\n"),
       "error while parsing an ASCII STL file: expected \"vertex\" on line 6"},
      {"no endsolid", bytesOf("solid a\n"),
       "error while parsing an ASCII STL file: a solid without \"endsolid\" on line 2"},
      {"junk", bytesOf("solid a\nbanana\nendsolid\n"),
       "error while parsing an ASCII STL file: unexpected \"banana\" on line 2"},
  };
  for (const Case& c : cases) EXPECT_EQ(loadError({{"m.stl", c.bytes}}), c.error) << c.what;
}

TEST(StlReader, AnEmptyModelHasNoSizeAndSitsAtTheOrigin) {
  SceneFacts facts = sceneFacts(load({{"empty.stl", binaryStl({})}}));
  EXPECT_TRUE(facts.box.empty());
  EXPECT_EQ(facts.triangles, 0u);
  EXPECT_EQ(sizeOf(facts).x, 0);
}

}  // namespace
}  // namespace viewer::testkit
