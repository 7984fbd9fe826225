/*
 * Checks that the ASCII, binary and LZF-compressed forms of a point cloud load as the same
 * coloured points, and that malformed files fail with exact messages. The files come from the
 * builders, then get cut or patched at known offsets. The LZF decompressor is also tested on its
 * own, against the small compressor of the builders.
 */
#include <cmath>

#include "formats/lzf.hpp"
#include "test_support.hpp"

namespace viewer::testkit {
namespace {

const std::vector<std::array<float, 3>> kPoints = {{0, 0, 0}, {1, 2, 3}, {-1, 0.5f, 2}};
const std::vector<uint32_t> kColors = {0xff0000, 0x00ff00, 0x0000ff};

TEST(PcdReader, ReadsEveryEncodingAsColouredPoints) {
  for (const Bytes& bytes : {bytesOf(asciiPcd(kPoints, kColors)), binaryPcd(kPoints, kColors),
                             compressedPcd(kPoints, kColors)}) {
    Scene scene = load({{"cloud.pcd", bytes}});
    ASSERT_EQ(scene.meshes.size(), 1u);
    const Mesh& mesh = scene.meshes[0];
    EXPECT_EQ(mesh.primitive, Primitive::Points);
    EXPECT_EQ(mesh.positions, (std::vector<float>{0, 0, 0, 1, 2, 3, -1, 0.5f, 2}));
    // Three points with four components each, so point p starts at 4p: index 5 is the green of
    // point 1 and index 10 the blue of point 2.
    ASSERT_EQ(mesh.colors.size(), 12u);
    EXPECT_FLOAT_EQ(mesh.colors[0], 1);   // red, linear
    EXPECT_FLOAT_EQ(mesh.colors[5], 1);   // green
    EXPECT_FLOAT_EQ(mesh.colors[10], 1);  // blue
    SceneFacts facts = sceneFacts(scene);
    EXPECT_EQ(facts.triangles, 0u);  // points are not triangles
    Vec3 size = sizeOf(facts);
    EXPECT_FLOAT_EQ(size.x, 2);
    EXPECT_FLOAT_EQ(size.y, 2);
    EXPECT_FLOAT_EQ(size.z, 3);
  }
}

// The point of NANs must go while its neighbours stay. Without a colour column the mesh has an
// empty colour list, not a default colour.
TEST(PcdReader, DropsPointsThatAreNotNumbers) {
  Scene scene = load({{"cloud.pcd", binaryPcd({{0, 0, 0}, {NAN, NAN, NAN}, {1, 1, 1}})}});
  EXPECT_EQ(scene.meshes[0].vertexCount(), 2u);
  EXPECT_TRUE(scene.meshes[0].colors.empty());
}

TEST(PcdReader, RefusesBadFiles) {
  std::string header =
      "VERSION .7\nFIELDS x y z\nSIZE 4 4 4\nTYPE F F F\nCOUNT 1 1 1\nWIDTH 2\nHEIGHT 1\n";
  Bytes shortBinary = bytesOf(header + "POINTS 2\nDATA binary\n");
  // A point is three 4-byte floats, so two points need 24 bytes and this leaves 23.
  shortBinary.resize(shortBinary.size() + 23);  // one byte short of two points
  Bytes hugeCompressed = bytesOf(header + "POINTS 2\nDATA binary_compressed\n");
  for (uint8_t b : {10, 0, 0, 0, 0, 0, 0, 1}) hugeCompressed.push_back(b);  // 10 bytes to 16 MiB
  hugeCompressed.resize(hugeCompressed.size() + 10);
  Bytes corrupt = compressedPcd(kPoints);
  std::string_view data = "DATA binary_compressed\n";
  // Skips the two 4-byte sizes after the header, which lands on the first LZF control byte. With
  // 0xff there, the literal becomes a back reference while the output is still empty.
  size_t at = asText(corrupt).find(data) + data.size() + 8;
  corrupt[at] = 0xff;  // a back reference to before the start
  struct Case {
    const char* what;
    Bytes bytes;
    std::string error;
  };
  // Each case breaks one thing, and the whole message is compared, so rewording an error in the
  // reader means changing it here too. The huge count does not fit 32 bits and must still be
  // quoted in full.
  std::vector<Case> cases = {
      {"no data line", bytesOf(header), "error while parsing a PCD file: no DATA line"},
      {"no z", bytesOf("FIELDS x y\nSIZE 4 4\nTYPE F F\nPOINTS 0\nDATA ascii\n"),
       "error while parsing a PCD file: no x, y and z fields"},
      {"mismatched sizes", bytesOf("FIELDS x y z\nSIZE 4 4\nTYPE F F F\nDATA ascii\n"),
       "error while parsing a PCD file: SIZE, TYPE and COUNT do not match FIELDS"},
      {"bad type", bytesOf("FIELDS x y z\nSIZE 4 4 3\nTYPE F F F\nDATA ascii\n"),
       "error while parsing a PCD file: a field of an unknown type"},
      {"unknown data", bytesOf(header + "DATA gzip\n"),
       "error while parsing a PCD file: an unknown DATA encoding"},
      {"more points than lines", bytesOf(header + "POINTS 2\nDATA ascii\n1 2 3\n"),
       "error while parsing a PCD file: fewer values than its 2 points"},
      {"a huge count", bytesOf(header + "POINTS 99999999999\nDATA ascii\n1 2 3\n"),
       "error while parsing a PCD file: fewer values than its 99999999999 points"},
      {"short line", bytesOf(header + "POINTS 1\nDATA ascii\n1 2\n"),
       "error while parsing a PCD file: a short point line"},
      {"bad number", bytesOf(header + "POINTS 1\nDATA ascii\n1 2 z\n"),
       "error while parsing a PCD file: a bad coordinate"},
      {"short binary", shortBinary,
       "error while parsing a PCD file: fewer bytes than its 2 points"},
      {"inflating past what LZF can", hugeCompressed,
       "error while parsing a PCD file: more uncompressed bytes declared than the data can hold"},
      {"corrupt LZF", corrupt, "error while parsing a PCD file: corrupt compressed data"},
  };
  for (const Case& c : cases) EXPECT_EQ(loadError({{"c.pcd", c.bytes}}), c.error) << c.what;
}

// The first 32 bytes are packed as a literal, the remaining c's as a back reference and the d as a
// literal again. The size of the output buffer is part of the contract: one byte more or less than
// the data must fail.
TEST(Lzf, RoundTripsLiteralsAndBackReferencesAndFillsExactly) {
  Bytes data = bytesOf("abcccccccccccccccccccccccccccccccccccccccccccd");
  Bytes packed = lzfCompress(data);
  Bytes out(data.size());
  ASSERT_TRUE(lzfDecompress(packed, out));
  EXPECT_EQ(out, data);
  Bytes longer(data.size() + 1);
  EXPECT_FALSE(lzfDecompress(packed, longer));
  Bytes shorter(data.size() - 1);
  EXPECT_FALSE(lzfDecompress(packed, shorter));
}

}  // namespace
}  // namespace viewer::testkit
