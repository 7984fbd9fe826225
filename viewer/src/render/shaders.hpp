#pragma once
// The renderer's one program: metallic-roughness shading under two directional lights and an
// ambient light, with flat shading where a mesh has no normals.

namespace viewer {

extern const char* const kVertexShader;
extern const char* const kFragmentShader;

// Which material textures are bound, as bits of the uMaps uniform.
enum MapBit : int {
  kBaseColorMap = 1,
  kMetallicRoughnessMap = 2,
  kNormalMap = 4,
  kOcclusionMap = 8,
  kEmissiveMap = 16,
};

}  // namespace viewer
