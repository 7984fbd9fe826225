#pragma once
// The renderer's programs: metallic-roughness shading under two directional lights and an ambient
// light. Each combination of features (normals, texture maps, unlit) compiles to a program of its
// own, so that a software rasterizer runs only the instructions a mesh needs.
#include <string>

namespace viewer {

enum ShaderFeature : int {
  kHasNormals = 1,  // else faces are shaded flat, from screen-space derivatives
  kBaseColorMap = 2,
  kMetallicRoughnessMap = 4,
  kNormalMap = 8,
  kOcclusionMap = 16,
  kEmissiveMap = 32,
  kUnlit = 64,  // points, lines and unlit materials: the base colour as it is
};

std::string vertexShader(int features);
std::string fragmentShader(int features);

}  // namespace viewer
