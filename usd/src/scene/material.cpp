/*
 * Flattens a material's shader network into one record of constants and texture maps. The entry
 * point finds the surface shader, picks a reader by its identifier or MDL source, and finally
 * sorts the maps that reader collected. Lookups go through a small network helper that follows
 * connections until it meets a shader or an unconnected attribute. Its typed getters report a
 * missing value, or use the caller's fallback, when a shader drives the input. Readers write
 * constants straight to the material, while textures become maps keyed by the input they drive.
 */
#include "scene/material.hpp"

#include <algorithm>

#include "load/resolver.hpp"
#include "scene/attribute_data.hpp"

namespace usd {
namespace {

// Connections followed from one input before giving up (they may loop).
constexpr int kConnectionHops = 32;

// Fixes the order of the finished maps whatever order a reader sets them in; readOmniPbr, for one,
// sets occlusion before roughness.
constexpr const char* kMapOrder[] = {"diffuseColor", "emissiveColor", "roughness", "metallic",
                                     "occlusion",    "opacity",       "normal"};

// Where an input gets its value: a shader's output, or an authored value (perhaps through
// interface inputs of the material).
struct InputSource {
  // When this is set, value is empty. When both are empty, the input was not found or its
  // connections led nowhere.
  uint32_t shader = kNoPrim;
  std::string output;   // "rgb", "r", ... of the shader's "outputs:rgb"
  ResolvedValue value;  // when not connected to a shader
};

// Read-only view of the stage that hides how an input gets its value. It holds a reference, so the
// stage must outlive it.
class Network {
 public:
  explicit Network(const Stage& stage) : stage_(stage) {}

  // Walks from attribute to attribute, taking the first connection each time. It ends at an
  // attribute without connections, whose value it returns, or at a Shader prim's output. For
  // example, a shader input connected to the material's "inputs:tint" yields the value authored on
  // the material.
  InputSource input(uint32_t prim, const std::string& name) const {
    uint32_t at = prim;
    std::string attr = name;
    for (int hop = 0; hop < kConnectionHops; ++hop) {
      auto targets = stage_.targets(at, attr, true);
      if (targets.empty()) return {kNoPrim, "", stage_.attribute(at, attr)};
      const Path& target = targets.front();
      uint32_t owner = stage_.find(target.parent().text());
      std::string property = target.name();
      // A connection to a prim that is not on the stage gives neither shader nor value, so callers
      // use their fallbacks.
      if (owner == kNoPrim) return {};
      // Only Shader prims end the walk. The prefix is 8 characters long, so "outputs:rgb" leaves
      // "rgb".
      if (property.rfind("outputs:", 0) == 0 && stage_.prim(owner).typeName == "Shader")
        return {owner, property.substr(8), {}};
      at = owner;  // an interface input or a node graph's output: follow it
      attr = property;
    }
    // Too many hops, as in a loop of connections, count as no source at all.
    return {};
  }

  // Gives "" for an input that is missing, not textual or driven by a shader, so callers cannot
  // tell these apart.
  std::string token(uint32_t prim, const std::string& name) const {
    InputSource s = input(prim, name);
    const std::string* t = tokenOf(s.value);
    return t ? *t : "";
  }
  // Nothing unless the value has at least count components; extra ones are ignored. An input
  // driven by a shader has no value here and also gives nothing.
  std::optional<std::vector<double>> numbers(uint32_t prim, const std::string& name,
                                             size_t count) const {
    return tupleOf(input(prim, name).value, count);
  }
  double number(uint32_t prim, const std::string& name, double fallback) const {
    auto v = numbers(prim, name, 1);
    return v ? (*v)[0] : fallback;
  }
  std::array<double, 3> color(uint32_t prim, const std::string& name,
                              std::array<double, 3> fallback) const {
    auto v = numbers(prim, name, 3);
    return v ? std::array<double, 3>{(*v)[0], (*v)[1], (*v)[2]} : fallback;
  }
  // Reads the attribute directly, without following connections. An absent identifier gives "",
  // which matches none of the known shaders.
  std::string shaderId(uint32_t shader) const {
    const std::string* id = tokenOf(stage_.attribute(shader, "info:id"));
    return id ? *id : "";
  }
  // The resolved location of an asset input, or "".
  std::string asset(uint32_t prim, const std::string& name) const {
    ResolvedValue v = input(prim, name).value;
    const std::string* path = v ? textOf(*v.value) : nullptr;
    // The layer is required because the path is resolved against the place where it was written,
    // which after following connections may differ from the shader's own layer.
    if (!path || path->empty() || !v.layer) return "";
    return resolver::resolve(v.layer->anchor, *path).value_or("");
  }
  // The surface shader an output of the material leads to.
  uint32_t surface(uint32_t material, const char* output) const {
    // Outputs are followed just like inputs. The result is kNoPrim when the output is unconnected
    // or does not end at a Shader prim.
    InputSource s = input(material, output);
    return s.shader;
  }

  const Stage& stage() const { return stage_; }

 private:
  const Stage& stage_;
};

std::array<double, 3> scaled(std::array<double, 3> a, std::array<double, 3> b) {
  return {a[0] * b[0], a[1] * b[1], a[2] * b[2]};
}

// Keeps each key at most once: a second map for the same key replaces the first in its position.
void setMap(Material& m, const std::string& key, TextureMap map) {
  for (auto& [k, v] : m.maps)
    if (k == key) {
      v = std::move(map);
      return;
    }
  m.maps.emplace_back(key, std::move(map));
}

// Unknown or missing tokens give nothing, leaving the wrap mode unset instead of guessing one.
std::optional<std::string> wrapToken(const std::string& t) {
  if (t == "repeat" || t == "mirror" || t == "clamp" || t == "black") return t;
  return std::nullopt;
}

// Anything but the two explicit tokens, the empty string included, becomes "auto".
std::string colorSpaceToken(const std::string& t) { return t == "raw" || t == "sRGB" ? t : "auto"; }

// ---- UsdPreviewSurface ----

// A UsdUVTexture feeding an input through one of its outputs.
std::optional<TextureMap> previewTexture(const Network& net, uint32_t texture,
                                         const std::string& output) {
  TextureMap map;
  map.path = net.asset(texture, "inputs:file");
  // Without a resolved file there is no map, and the caller carries on with constants.
  if (map.path.empty()) return std::nullopt;
  // An output other than a single channel is read as colour, so an unexpected name still yields a
  // usable map.
  map.channel = output == "r" || output == "g" || output == "b" || output == "a" ? output : "rgb";
  // All four components are needed; a shorter scale or bias is ignored and the map keeps its
  // default.
  if (auto s = net.numbers(texture, "inputs:scale", 4))
    std::copy_n(s->begin(), 4, map.scale.begin());
  if (auto b = net.numbers(texture, "inputs:bias", 4)) std::copy_n(b->begin(), 4, map.bias.begin());
  map.colorSpace = colorSpaceToken(net.token(texture, "inputs:sourceColorSpace"));
  map.wrapS = wrapToken(net.token(texture, "inputs:wrapS"));
  map.wrapT = wrapToken(net.token(texture, "inputs:wrapT"));
  InputSource st = net.input(texture, "inputs:st");
  // Looks at two shaders at most, enough for a UsdTransform2d followed by a primvar reader. A
  // reader or an unknown shader ends the search at once, and the bound also stops transforms
  // connected in a circle.
  for (int hop = 0; hop < 2 && st.shader != kNoPrim; ++hop) {
    std::string id = net.shaderId(st.shader);
    if (id == "UsdTransform2d") {
      if (auto s = net.numbers(st.shader, "inputs:scale", 2)) map.uvScale = {(*s)[0], (*s)[1]};
      if (auto t = net.numbers(st.shader, "inputs:translation", 2))
        map.uvTranslation = {(*t)[0], (*t)[1]};
      map.uvRotation = net.number(st.shader, "inputs:rotation", 0);
      st = net.input(st.shader, "inputs:in");
      continue;
    }
    if (id.rfind("UsdPrimvarReader_", 0) == 0) {
      std::string name = net.token(st.shader, "inputs:varname");
      if (!name.empty()) map.uvSet = name;
    }
    break;
  }
  // The fallback is reduced to what the chosen channel would deliver: with {0.1, 0.2, 0.3, 1} and
  // channel "g", all three components become 0.2. The caller may overwrite it with the surface's
  // own value.
  if (auto fallback = net.numbers(texture, "inputs:fallback", 4)) {
    size_t c = map.channel == "rgb" ? 0 : std::string("rgba").find(map.channel);
    if (map.channel == "rgb")
      map.value = {{(*fallback)[0], (*fallback)[1], (*fallback)[2]}};
    else
      map.value = {{(*fallback)[c], (*fallback)[c], (*fallback)[c]}};
  }
  return map;
}

// Handles all inputs in one loop by treating each as three numbers; scalars are repeated across
// the three and stored from the first.
void readPreview(const Network& net, uint32_t surface, Material& m) {
  m.kind = "preview";
  struct Input {
    const char* name;
    std::array<double, 3> fallback;
    bool color;
  };
  const Input inputs[] = {{"diffuseColor", {0.18, 0.18, 0.18}, true},
                          {"emissiveColor", {0, 0, 0}, true},
                          {"roughness", {0.5, 0.5, 0.5}, false},
                          {"metallic", {0, 0, 0}, false},
                          {"occlusion", {1, 1, 1}, false},
                          {"opacity", {1, 1, 1}, false},
                          {"normal", {0, 0, 1}, true}};
  for (const Input& in : inputs) {
    std::string attr = std::string("inputs:") + in.name;
    InputSource source = net.input(surface, attr);
    std::array<double, 3> value = in.fallback;
    std::optional<std::array<double, 3>> authored;
    // Set only when no shader drives the input, because source.value is empty otherwise.
    if (auto v = tupleOf(source.value, in.color ? 3 : 1))
      authored = in.color ? std::array<double, 3>{(*v)[0], (*v)[1], (*v)[2]}
                          : std::array<double, 3>{(*v)[0], (*v)[0], (*v)[0]};
    if (authored) value = *authored;
    if (source.shader != kNoPrim) {
      std::string id = net.shaderId(source.shader);
      if (id == "UsdUVTexture") {
        if (auto map = previewTexture(net, source.shader, source.output)) {
          // The texture drives the input alone; the value is what shows without it.
          if (auto own = tupleOf(net.stage().attribute(surface, attr), in.color ? 3 : 1))
            map->value = in.color ? std::array<double, 3>{(*own)[0], (*own)[1], (*own)[2]}
                                  : std::array<double, 3>{(*own)[0], (*own)[0], (*own)[0]};
          setMap(m, in.name, std::move(*map));
          // One is the neutral factor. Left at the fallback, a constant such as emissive 0 would
          // turn a product with the texel black.
          value = {1, 1, 1};
        }
      } else if (id.rfind("UsdPrimvarReader_", 0) == 0 && std::string(in.name) == "diffuseColor") {
        std::string name = net.token(source.shader, "inputs:varname");
        if (!name.empty()) m.colorPrimvar = name;
        if (auto f = net.numbers(source.shader, "inputs:fallback", 3))
          value = {(*f)[0], (*f)[1], (*f)[2]};
      }
    }
    // Occlusion and normal have no constant stored here; they reach the material only as maps.
    std::string name = in.name;
    if (name == "diffuseColor") m.color = value;
    if (name == "emissiveColor") m.emissive = value;
    if (name == "roughness") m.roughness = value[0];
    if (name == "metallic") m.metallic = value[0];
    if (name == "opacity") m.opacity = value[0];
  }
  m.opacityThreshold = net.number(surface, "inputs:opacityThreshold", 0);
}

// ---- MDL ----

struct MdlTextures {
  std::array<double, 2> scale{1, 1}, translation{0, 0};
  double rotation = 0;
};

std::optional<TextureMap> mdlTexture(const Network& net, uint32_t shader, const std::string& input,
                                     const MdlTextures& transform) {
  TextureMap map;
  map.path = net.asset(shader, input);
  if (map.path.empty()) return std::nullopt;
  // The colour space is a field of the input property itself, not a separate input as on
  // UsdUVTexture.
  if (const Value* cs = net.stage().propertyField(shader, input, "colorSpace"))
    if (const std::string* t = textOf(*cs)) map.colorSpace = colorSpaceToken(*t);
  map.uvScale = transform.scale;
  map.uvTranslation = transform.translation;
  map.uvRotation = transform.rotation;
  return map;
}

// MDL decodes its own normal maps; the scene builder decodes every normal map alike.
void decodeNormal(TextureMap& map) {
  map.scale = {2, 2, 2, 1};
  map.bias = {-1, -1, -1, 0};
}

// A scalar read from a texture channel blended with a constant: constant + influence *
// (texel - constant).
void blendedScalar(Material& m, const char* key, TextureMap map, const char* channel,
                   double constant, double influence) {
  // Without influence the constant alone decides, so no map is added.
  if (influence <= 0) return;
  int c = std::string("rgba").find(channel);
  map.channel = channel;
  map.scale[c] = influence;
  map.bias[c] = constant * (1 - influence);
  map.value = {{constant, constant, constant}};
  setMap(m, key, std::move(map));
}

// The constants are read before the textures because the maps blend with them or keep them as
// their value.
void readOmniPbr(const Network& net, uint32_t s, Material& m) {
  m.kind = "omnipbr";
  MdlTextures transform;
  if (auto v = net.numbers(s, "inputs:texture_scale", 2)) transform.scale = {(*v)[0], (*v)[1]};
  if (auto v = net.numbers(s, "inputs:texture_translate", 2))
    transform.translation = {(*v)[0], (*v)[1]};
  transform.rotation = net.number(s, "inputs:texture_rotate", 0);
  auto constant = net.color(s, "inputs:diffuse_color_constant", {0.2, 0.2, 0.2});
  auto tint = net.color(s, "inputs:diffuse_tint", {1, 1, 1});
  m.color = scaled(constant, tint);
  if (auto map = mdlTexture(net, s, "inputs:diffuse_texture", transform)) {
    // Keeps constant times tint as the map's value, while the material's factor becomes the tint
    // alone, so the constant does not scale the texels. Constant 0.5 and tint 0.8 give value 0.4
    // and factor 0.8.
    map->value = m.color;
    setMap(m, "diffuseColor", std::move(*map));
    m.color = tint;
  }
  m.roughness = net.number(s, "inputs:reflection_roughness_constant", 0.5);
  m.metallic = net.number(s, "inputs:metallic_constant", 0);
  // Both influences fall back to 0, so a roughness or metallic texture has no effect until its
  // influence is authored.
  double roughnessInfluence = net.number(s, "inputs:reflectionroughness_texture_influence", 0);
  double metallicInfluence = net.number(s, "inputs:metallic_texture_influence", 0);
  bool orm = net.number(s, "inputs:enable_ORM_texture", 0) != 0;
  // One texture supplies three inputs from its r, g and b channels. If packing is enabled but the
  // texture has no resolved path, the separate textures are used instead.
  if (auto map = orm ? mdlTexture(net, s, "inputs:ORM_texture", transform) : std::nullopt) {
    // A copy, because the same map is adapted twice more below with other channels.
    TextureMap occlusion = *map;
    occlusion.channel = "r";
    setMap(m, "occlusion", std::move(occlusion));
    blendedScalar(m, "roughness", *map, "g", m.roughness, roughnessInfluence);
    blendedScalar(m, "metallic", *map, "b", m.metallic, metallicInfluence);
  } else {
    if (auto map = mdlTexture(net, s, "inputs:reflectionroughness_texture", transform))
      blendedScalar(m, "roughness", *map, "r", m.roughness, roughnessInfluence);
    if (auto map = mdlTexture(net, s, "inputs:metallic_texture", transform))
      blendedScalar(m, "metallic", *map, "r", m.metallic, metallicInfluence);
    if (auto map = mdlTexture(net, s, "inputs:ao_texture", transform)) {
      map->channel = "r";
      setMap(m, "occlusion", std::move(*map));
    }
  }
  if (auto map = mdlTexture(net, s, "inputs:normalmap_texture", transform)) {
    decodeNormal(*map);
    setMap(m, "normal", std::move(*map));
  }
  // Emissive inputs count only when emission is enabled; otherwise the material keeps its default
  // even if a colour is authored.
  if (net.number(s, "inputs:enable_emission", 0) != 0) {
    m.emissive = net.color(s, "inputs:emissive_color", {1, 0.1, 0.1});
    if (auto map = mdlTexture(net, s, "inputs:emissive_color_texture", transform)) {
      map->value = m.emissive;
      setMap(m, "emissiveColor", std::move(*map));
    }
  }
  if (net.number(s, "inputs:enable_opacity", 0) != 0) {
    m.opacity = net.number(s, "inputs:opacity_constant", 1);
    m.opacityThreshold = net.number(s, "inputs:opacity_threshold", 0);
    if (auto map = mdlTexture(net, s, "inputs:opacity_texture", transform)) {
      // Mode 0 takes the alpha channel; every other mode, the fallback included, takes red.
      map->channel = net.number(s, "inputs:opacity_mode", 1) == 0 ? "a" : "r";
      map->value = {{m.opacity, m.opacity, m.opacity}};
      setMap(m, "opacity", std::move(*map));
    }
  }
}

// Textures are used without a UV transform and the factors remain on the material, unlike the
// preview reader, which resets a textured input's constant to 1.
void readGltfPbr(const Network& net, uint32_t s, Material& m) {
  m.kind = "gltf-pbr";
  MdlTextures none;
  m.color = net.color(s, "inputs:base_color_factor", {1, 1, 1});
  m.roughness = net.number(s, "inputs:roughness_factor", 1);
  m.metallic = net.number(s, "inputs:metallic_factor", 1);
  m.emissive = net.color(s, "inputs:emissive_factor", {0, 0, 0});
  int alphaMode = static_cast<int>(net.number(s, "inputs:alpha_mode", 0));
  // In mode 0 alpha is ignored altogether: base_alpha is not read and the colour texture adds no
  // opacity map. The cutoff applies to mode 1 only.
  if (alphaMode != 0) m.opacity = net.number(s, "inputs:base_alpha", 1);
  if (alphaMode == 1) m.opacityThreshold = net.number(s, "inputs:alpha_cutoff", 0.5);
  if (auto map = mdlTexture(net, s, "inputs:base_color_texture", none)) {
    if (alphaMode != 0) {
      // Copied before the colour map is moved away below; the same file then serves both colour
      // and opacity.
      TextureMap alpha = *map;
      alpha.channel = "a";
      setMap(m, "opacity", std::move(alpha));
    }
    setMap(m, "diffuseColor", std::move(*map));
  }
  if (auto map = mdlTexture(net, s, "inputs:metallic_roughness_texture", none)) {
    // Roughness is in green and metallic in blue of one texture, so the map is copied for the
    // first and moved for the second.
    TextureMap roughness = *map;
    roughness.channel = "g";
    setMap(m, "roughness", std::move(roughness));
    map->channel = "b";
    setMap(m, "metallic", std::move(*map));
  }
  if (auto map = mdlTexture(net, s, "inputs:normal_texture", none)) {
    decodeNormal(*map);
    setMap(m, "normal", std::move(*map));
  }
  if (auto map = mdlTexture(net, s, "inputs:occlusion_texture", none)) {
    map->channel = "r";
    setMap(m, "occlusion", std::move(*map));
  }
  if (auto map = mdlTexture(net, s, "inputs:emissive_texture", none))
    setMap(m, "emissiveColor", std::move(*map));
}

enum class MdlKind { None, OmniPbr, Gltf };

// Recognises an MDL shader by its sub-identifier or by the file name of its source asset; None
// makes the caller try its next candidate.
MdlKind mdlKindOf(const Network& net, uint32_t shader) {
  const Stage& stage = net.stage();
  const std::string* sub = tokenOf(stage.attribute(shader, "info:mdl:sourceAsset:subIdentifier"));
  ResolvedValue asset = stage.attribute(shader, "info:mdl:sourceAsset");
  const std::string* file = asset ? textOf(*asset.value) : nullptr;
  // Keeps the part after the last slash. Without a slash, npos + 1 wraps to 0 and the whole string
  // is kept.
  std::string name = file ? file->substr(file->find_last_of('/') + 1) : "";
  if (sub && *sub == "gltf_material") return MdlKind::Gltf;
  // A prefix match, so variants whose names begin with OmniPBR are read the same way.
  if ((sub && sub->rfind("OmniPBR", 0) == 0) || name.rfind("OmniPBR", 0) == 0)
    return MdlKind::OmniPbr;
  return MdlKind::None;
}

}  // namespace

Material readMaterial(const Stage& stage, uint32_t prim) {
  Material m;
  m.path = stage.prim(prim).path.text();
  Network net(stage);
  uint32_t surface = net.surface(prim, "outputs:surface");
  // A preview surface wins over any MDL output, which is then not looked at.
  if (surface != kNoPrim && net.shaderId(surface) == "UsdPreviewSurface") {
    readPreview(net, surface, m);
  } else {
    // The MDL output is tried first, then the general surface output, which may itself lead to an
    // MDL shader. The first recognised one is read; if neither is, the material keeps its defaults
    // and its path.
    for (uint32_t shader : {net.surface(prim, "outputs:mdl:surface"), surface}) {
      if (shader == kNoPrim) continue;
      MdlKind kind = mdlKindOf(net, shader);
      if (kind == MdlKind::OmniPbr) readOmniPbr(net, shader, m);
      if (kind == MdlKind::Gltf) readGltfPbr(net, shader, m);
      if (kind != MdlKind::None) break;
    }
  }
  std::stable_sort(m.maps.begin(), m.maps.end(), [](const auto& a, const auto& b) {
    auto rank = [](const std::string& key) {
      // The rank is the position in kMapOrder: "roughness" is 2 and "normal" 6. A key not in the
      // list would rank 7 and go last.
      return std::find(std::begin(kMapOrder), std::end(kMapOrder), key) - std::begin(kMapOrder);
    };
    return rank(a.first) < rank(b.first);
  });
  return m;
}

// Stands in where no material is bound: default constants, with colour taken from the geometry's
// displayColor.
Material unboundMaterial() {
  Material m;
  m.colorPrimvar = "displayColor";
  return m;
}

}  // namespace usd
