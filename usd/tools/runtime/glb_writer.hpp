#pragma once
// Writes a drawable scene as one binary glTF: a node per placed prim, named by its prim path
// (also kept in `extras.quillmoor.usdPrimPath` for picking), a mesh per placement with a
// primitive per material group (with texture coordinates), PBR materials with their images
// embedded, and a clip of the placements that move. What the format or this writer cannot carry
// is reported.
#include <string>
#include <vector>

#include "glb_textures.hpp"
#include "scene/scene.hpp"

namespace usd::runtime {

struct GlbOutput {
  std::string bytes;
  std::vector<std::string> warnings;
  std::vector<std::string> unsupported;
};

// `readTexture`: the bytes of the images materials use, which are embedded.
// `under`: a prim path whose placed prims alone are written, with the materials bound to them;
// empty for the whole scene.
GlbOutput writeGlb(Scene& scene, const TextureReader& readTexture, const std::string& under = "");

}  // namespace usd::runtime
