#pragma once
// Materials read from their shading networks: UsdPreviewSurface first, then the MDL OmniPBR and
// glTF materials; anything else becomes the grey fallback. Texture inputs become maps with their
// channel, scale and bias, colour space, wrap modes, UV set and texture transform.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "compose/stage.hpp"

namespace usd {

struct TextureMap {
  std::string path;  // resolved location of the texture file
  std::string channel = "rgb";
  std::array<double, 4> scale{1, 1, 1, 1}, bias{0, 0, 0, 0};
  std::string colorSpace = "auto";
  std::optional<std::string> uvSet, wrapS, wrapT;
  std::array<double, 2> uvScale{1, 1}, uvTranslation{0, 0};
  double uvRotation = 0;
  std::optional<std::array<double, 3>> value;  // shown when the texture is not
};

struct Material {
  std::string path;
  std::string kind = "fallback";  // "preview", "omnipbr", "gltf-pbr" or "fallback"
  std::array<double, 3> color{0.18, 0.18, 0.18}, emissive{0, 0, 0};
  double roughness = 0.5, metallic = 0, opacity = 1, opacityThreshold = 0;
  std::vector<std::pair<std::string, TextureMap>> maps;  // by input, in a fixed order
  std::optional<std::string> colorPrimvar;
};

// The material of a Material prim.
Material readMaterial(const Stage& stage, uint32_t prim);
// What unbound prims show: grey, or their display colours.
Material unboundMaterial();

}  // namespace usd
