#pragma once
// A glTF or GLB model read for conversion: its placed meshes as triangle lists and its plain PBR
// materials. The bytes are untrusted: every index, range and count is checked before it is
// followed, and what the conversion leaves out is reported.
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace usd::runtime {

struct GltfMaterial {
  std::string name;
  std::array<double, 4> baseColor{1, 1, 1, 1};
  double metallic = 1;
  double roughness = 1;
  std::array<double, 3> emissive{0, 0, 0};
};

struct GltfPart {
  std::vector<float> points;     // x, y, z per vertex
  std::vector<float> normals;    // empty or one per vertex
  std::vector<float> texcoords;  // empty or u, v per vertex (v flipped to USD's)
  std::vector<int32_t> indices;  // three per triangle
  int material = -1;
};

struct GltfNode {
  std::string name;
  int parent = -1;                  // index into GltfModel::nodes
  std::array<double, 16> matrix{};  // row-major with the translation in the last row (USD's)
  std::vector<GltfPart> parts;
};

struct GltfModel {
  std::vector<GltfNode> nodes;  // parents before children
  std::vector<GltfMaterial> materials;
  std::vector<std::string> warnings;
  std::vector<std::string> unsupported;
};

// Reads a buffer the model names by its URI (relative to the model); nothing when it is missing.
using GltfFileReader = std::function<std::optional<std::string>(const std::string& uri)>;

// Throws RequestError 422 when the model cannot be read.
GltfModel readGltfModel(const std::string& bytes, bool binary, const GltfFileReader& files);

}  // namespace usd::runtime
