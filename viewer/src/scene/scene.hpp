#pragma once
// What a reader produces and the renderer draws: meshes with their materials and decoded images,
// placed by instances. A mesh is stored once however often it is placed.
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "image/image_decoder.hpp"
#include "scene/math.hpp"

namespace viewer {

enum class Primitive { Points, Lines, LineLoop, LineStrip, Triangles };

// Texture filters and wrap modes, with the values WebGL gives them.
struct Sampler {
  int magFilter = 0x2601;  // LINEAR
  int minFilter = 0x2703;  // LINEAR_MIPMAP_LINEAR
  int wrapS = 0x2901;      // REPEAT
  int wrapT = 0x2901;
};

struct TextureRef {
  int image = -1;  // index into Scene::images; -1 for none
  Sampler sampler;
  bool present() const { return image >= 0; }
};

enum class AlphaMode { Opaque, Mask, Blend };

// A metallic-roughness material; colours are linear.
struct Material {
  std::array<float, 4> baseColor{1, 1, 1, 1};
  float metallic = 0;
  float roughness = 1;
  std::array<float, 3> emissive{0, 0, 0};
  AlphaMode alphaMode = AlphaMode::Opaque;
  float alphaCutoff = 0.5f;
  bool doubleSided = false;
  bool unlit = false;
  float normalScale = 1;
  float occlusionStrength = 1;
  TextureRef baseColorTexture;
  TextureRef metallicRoughnessTexture;
  TextureRef normalTexture;
  TextureRef occlusionTexture;
  TextureRef emissiveTexture;
};

// The grey material of models that name none. Like the formats' own, it shows front faces only.
Material defaultMaterial();

struct Mesh {
  Primitive primitive = Primitive::Triangles;
  std::vector<float> positions;   // x, y, z per vertex
  std::vector<float> normals;     // x, y, z per vertex, or empty: then faces are shaded flat
  std::vector<float> texcoords;   // u, v per vertex, or empty
  std::vector<float> colors;      // linear r, g, b, a per vertex, or empty
  std::vector<uint32_t> indices;  // empty when the vertices are drawn in order
  int material = -1;              // index into Scene::materials; -1 for the default material
  Box bounds;                     // of the positions, set by finish()

  size_t vertexCount() const { return positions.size() / 3; }
  // The number of triangles it draws: a triangle mesh's index count (its vertex count when it has
  // no indices) divided by three; other primitives draw none.
  uint64_t triangleCount() const;
  // Computes the bounds; every index must be below the vertex count (checked by the readers).
  void finish();
};

struct Instance {
  uint32_t mesh = 0;
  Mat4 transform;
};

struct Scene {
  std::vector<Mesh> meshes;
  std::vector<Instance> instances;
  std::vector<Material> materials;
  std::vector<Image> images;

  // Adds a mesh placed once, untransformed: a triangle soup is welded first (weld.hpp).
  void addMesh(Mesh mesh);
};

// What loading a scene tells its caller.
struct SceneFacts {
  Box box;  // over every placed mesh
  uint32_t triangles = 0;
};

SceneFacts sceneFacts(const Scene& scene);

// Colours in files are sRGB; the renderer works in linear light.
float srgbToLinear(float channel);

}  // namespace viewer
