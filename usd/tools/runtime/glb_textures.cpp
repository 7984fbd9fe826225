/*
 * Collects the images, samplers and textures a GLB's materials use, each stored once however often
 * it is asked for. A texture request loads its image into the binary buffer, pairs it with a
 * sampler for its wrap modes and answers the index materials refer to. Failures become warnings
 * and an empty answer, and the records are copied into the glTF document at the end.
 */
#include "glb_textures.hpp"

namespace usd::runtime {
namespace {

constexpr int kRepeat = 10497, kClamp = 33071, kMirror = 33648;

// glTF has no border colour: "black" clamps like "clamp".
int wrapMode(const std::optional<std::string>& mode) {
  // A map that names no mode repeats, which is also glTF's default.
  if (!mode || *mode == "repeat" || *mode == "useMetadata") return kRepeat;
  if (*mode == "mirror") return kMirror;
  return kClamp;
}

const char* mimeType(const std::string& bytes) {
  if (bytes.starts_with("\x89PNG\r\n\x1a\n")) return "image/png";
  if (bytes.starts_with("\xff\xd8\xff")) return "image/jpeg";
  return nullptr;
}

// Handles files inside packages: "a.usdz[tex/wood.png]" is cut after the last '/', and dropping
// the bracket leaves "wood.png".
std::string fileName(const std::string& location) {
  size_t cut = location.find_last_of("/[");
  std::string name = cut == std::string::npos ? location : location.substr(cut + 1);
  if (!name.empty() && name.back() == ']') name.pop_back();
  return name;
}

}  // namespace

std::optional<size_t> GlbTextures::image(const std::string& material, const std::string& location) {
  auto found = images_.find(location);
  if (found != images_.end()) return found->second;
  // The slot exists before the read, so a failure is remembered as empty: later requests get
  // nothing without a second read or warning, and only the first material is named.
  std::optional<size_t>& slot = images_[location];
  std::optional<std::string> bytes = read_(location);
  const char* mime = bytes ? mimeType(*bytes) : nullptr;
  if (!bytes) {
    warnings.push_back(material + ": the texture " + fileName(location) +
                       " could not be read; the material shows its constant colour");
  } else if (!mime) {
    warnings.push_back(material + ": the texture " + fileName(location) +
                       " is not a PNG or JPEG image; the material shows its constant colour");
  } else {
    size_t view = buffer_.view(bytes->data(), bytes->size(), 0);
    slot = imageRecords_.size();
    imageRecords_.push_back({{"bufferView", view}, {"mimeType", mime}});
  }
  return slot;
}

std::optional<nlohmann::json> GlbTextures::texture(const std::string& material,
                                                   const TextureMap& map) {
  auto img = image(material, map.path);
  if (!img) return std::nullopt;
  std::pair<int, int> wraps{wrapMode(map.wrapS), wrapMode(map.wrapT)};
  // The proposed index is the next free one; emplace ignores it when the key exists, so `second`
  // is right in both cases.
  auto [s, newSampler] = samplers_.emplace(wraps, samplerRecords_.size());
  if (newSampler) samplerRecords_.push_back({{"wrapS", wraps.first}, {"wrapT", wraps.second}});
  auto [t, newTexture] = textures_.emplace(std::make_pair(*img, s->second), textureRecords_.size());
  if (newTexture) textureRecords_.push_back({{"source", *img}, {"sampler", s->second}});
  return nlohmann::json{{"index", t->second}};
}

void GlbTextures::into(nlohmann::json& gltf) const {
  // Samplers and textures are added only after an image succeeds, so without images those lists
  // are empty too.
  if (imageRecords_.empty()) return;
  gltf["images"] = imageRecords_;
  gltf["samplers"] = samplerRecords_;
  gltf["textures"] = textureRecords_;
}

}  // namespace usd::runtime
