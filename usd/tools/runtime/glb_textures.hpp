#pragma once
// The images a GLB's materials use, embedded in its binary chunk once each, with their textures
// and samplers. Only PNG and JPEG images are embedded (what every glTF reader takes); a texture
// that is missing, unreadable or of another kind is a warning and its material shows its
// constant value.
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "glb_buffer.hpp"
#include "scene/material.hpp"

namespace usd::runtime {

// The bytes of a texture by its resolved location; nothing when it cannot be read.
using TextureReader = std::function<std::optional<std::string>(const std::string& location)>;

class GlbTextures {
 public:
  GlbTextures(GlbBuffer& buffer, TextureReader read) : buffer_(buffer), read_(std::move(read)) {}

  // A texture record ({"index": …}) for a material's map; nothing when its image is not embedded
  // (the reason is in the warnings).
  std::optional<nlohmann::json> texture(const std::string& material, const TextureMap& map);
  void into(nlohmann::json& gltf) const;
  std::vector<std::string> warnings;

 private:
  std::optional<size_t> image(const std::string& material, const std::string& location);

  GlbBuffer& buffer_;
  TextureReader read_;
  std::map<std::string, std::optional<size_t>> images_;   // by location
  std::map<std::pair<int, int>, size_t> samplers_;        // by wrap modes
  std::map<std::pair<size_t, size_t>, size_t> textures_;  // by image and sampler
  nlohmann::json imageRecords_ = nlohmann::json::array(), samplerRecords_ = nlohmann::json::array(),
                 textureRecords_ = nlohmann::json::array();
};

}  // namespace usd::runtime
