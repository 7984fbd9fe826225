#pragma once
// Model files made in code for the tests, the fuzz seeds and the benchmarks: small, exact, and
// each showing what it is built for.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace viewer::testkit {

using Bytes = std::vector<uint8_t>;
using Triangle = std::array<float, 9>;

Bytes bytesOf(std::string_view text);

// The 12 triangles of an axis-aligned cube of edge `size` with its minimum corner at `origin`.
std::vector<Triangle> cubeTriangles(float size = 1, std::array<float, 3> origin = {0, 0, 0});

// `header` fills the 80-byte header (a header starting "solid" is legal in binary files).
Bytes binaryStl(const std::vector<Triangle>& triangles, const std::string& header = "");
std::string asciiStl(const std::vector<Triangle>& triangles);

// PCD with the fields "x y z" (and "rgb" as a packed float when `colors` is not empty).
std::string asciiPcd(const std::vector<std::array<float, 3>>& points,
                     const std::vector<uint32_t>& colors = {});
Bytes binaryPcd(const std::vector<std::array<float, 3>>& points,
                const std::vector<uint32_t>& colors = {});
Bytes compressedPcd(const std::vector<std::array<float, 3>>& points,
                    const std::vector<uint32_t>& colors = {});
// Valid LZF that copies `data` as literal runs, with a back reference wherever the last byte
// repeats, so both kinds of run are exercised.
Bytes lzfCompress(const Bytes& data);

struct ZipEntry {
  std::string name;
  Bytes data;
  bool deflate = true;
  bool encrypted = false;
  int64_t declaredSize = -1;  // overrides the uncompressed size written, when not -1
};
Bytes zip(const std::vector<ZipEntry>& entries);

// A 3MF package with the usual relationships around the given 3D/3dmodel.model text, plus any
// further parts.
Bytes threeMf(const std::string& modelXml, const std::vector<ZipEntry>& parts = {});
// The model XML of one object holding `triangles` (unshared vertices), placed by one build item.
std::string threeMfModel(const std::vector<Triangle>& triangles);

// The cube as glTF: 24 vertices with normals and texture coordinates, 36 unsigned-short indices.
// `bufferUri` names the external buffer, or is empty for a data URI; `material` adds a textured
// material whose image is named `imageUri`.
struct GltfFiles {
  std::string json;
  Bytes buffer;
};
GltfFiles gltfCube(const std::string& bufferUri, const std::string& imageUri = "");
Bytes glbCube();

Bytes png(uint32_t width, uint32_t height, std::array<uint8_t, 4> color = {255, 0, 0, 255});
Bytes jpeg(uint32_t width, uint32_t height);

}  // namespace viewer::testkit
