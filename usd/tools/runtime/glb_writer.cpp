/*
 * Turns a scene's placements, or those under one prim path, into the bytes of a GLB. Used
 * geometries go into the shared buffer first, because the UV sets that come out of them decide
 * which variants of each material are needed; materials, nodes and the clip follow. JSON records
 * name one another by array position, so a record's number is taken just before it is appended.
 * What cannot be carried becomes a line in the warnings or the unsupported list, and the write
 * goes on without it. The buffer is put into the JSON last, after the clip has added its keys.
 */
#include "glb_writer.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <nlohmann/json.hpp>
#include <set>

#include "glb_clips.hpp"
#include "glb_textures.hpp"
#include "prim_opinions.hpp"

namespace usd::runtime {
namespace {

using Json = nlohmann::json;

// Each geometry's read is given this whole number. A read that succeeds but leaves no current
// arrays is taken as having gone over it.
constexpr uint32_t kTriangleBudget = 20'000'000;
// Keys of all moving nodes together, so that a clip stays within what a preview loads.
constexpr size_t kMaxClipKeys = 2'000'000;

// NaN and both infinities become 0, so +infinity does not clamp to 1. The finite test is needed
// because std::clamp hands NaN back, and the JSON dump would then print null where glTF needs a
// number.
double unit(double v) { return std::isfinite(v) ? std::clamp(v, 0.0, 1.0) : 0.0; }

// Lowest byte first whatever the machine's own order, as GLB requires: 0x46546C67 comes out as 67
// 6C 54 46, the letters "glTF".
void appendUint32(std::string& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
}

// Normals of unit length, as glTF requires; a zero normal points up.
std::vector<float> unitNormals(std::vector<float> normals) {
  // An incomplete triple at the end would be left as it is.
  for (size_t i = 0; i + 2 < normals.size(); i += 3) {
    double length = std::hypot(normals[i], normals[i + 1], normals[i + 2]);
    // Written as a negated comparison so that a NaN length is caught too; such normals are
    // replaced like zero ones, and no division by a tiny length takes place.
    if (!(length > 1e-12) || !std::isfinite(length)) {
      normals[i] = 0, normals[i + 1] = 1, normals[i + 2] = 0;
      continue;
    }
    for (int k = 0; k < 3; ++k) normals[i + k] = static_cast<float>(normals[i + k] / length);
  }
  return normals;
}

// What placements need of a geometry once its arrays are done with: accessor numbers and names.
// Placements that share a geometry share these accessors, so its data is in the buffer once.
struct WrittenGeometry {
  Json attributes;
  std::vector<std::string> uvSets;                     // by TEXCOORD_n
  std::vector<std::pair<std::string, size_t>> groups;  // subset name, index accessor
};

// Writes one geometry's arrays into the buffer. Nothing is returned, and the placements using it
// are then left out, when the read throws (warning), when it gives no result (no warning here) or
// when it leaves no arrays (warning about the triangle count).
std::optional<WrittenGeometry> writeGeometry(Scene& scene, uint32_t index, GlbBuffer& buffer,
                                             GlbOutput& out) {
  std::optional<std::string> read;
  try {
    read = scene.read(index, kTriangleBudget);
  } catch (const std::exception& e) {
    out.warnings.push_back(e.what());
    return std::nullopt;
  }
  const GeometryArrays* arrays = scene.current();
  std::string path = scene.stage().prim(scene.geometries()[index].prim).path.text();
  if (!read) return std::nullopt;
  if (!arrays) {
    out.warnings.push_back(path + " has more triangles than a GLB of this scene can hold.");
    return std::nullopt;
  }
  WrittenGeometry written;
  written.attributes["POSITION"] = buffer.floats(arrays->positions, 3, kArrayBuffer, true);
  // The attributes of a glTF primitive must agree in count, so normals or colors that do not match
  // the positions one to one are left out.
  if (arrays->normals.size() == arrays->positions.size())
    written.attributes["NORMAL"] =
        buffer.floats(unitNormals(arrays->normals), 3, kArrayBuffer, false);
  if (arrays->colors.size() == arrays->positions.size()) {
    std::vector<float> colors(arrays->colors);
    for (float& c : colors) c = static_cast<float>(unit(c));
    written.attributes["COLOR_0"] = buffer.floats(colors, 3, kArrayBuffer, false);
  }
  // glTF reads images from the top; USD from the bottom.
  for (size_t set = 0; set < arrays->uvs.size() && set < arrays->uvSets.size(); ++set) {
    const std::vector<float>& uvs = arrays->uvs[set];
    // A set with the wrong number of coordinates is skipped without leaving a gap, since the
    // number comes from the sets written so far. If set 0 does not fit and set 1 does, set 1
    // becomes TEXCOORD_0 and its name is uvSets[0].
    if (uvs.size() != arrays->vertexCount() * 2) continue;
    std::vector<float> flipped(uvs);
    // The v coordinates sit at the odd places: 0.25 becomes 0.75, and u is untouched.
    for (size_t i = 1; i < flipped.size(); i += 2) flipped[i] = 1.0f - flipped[i];
    written.attributes["TEXCOORD_" + std::to_string(written.uvSets.size())] =
        buffer.floats(flipped, 2, kArrayBuffer, false);
    written.uvSets.push_back(arrays->uvSets[set]);
  }
  // The groups share one view of the whole index list, and each accessor is a window into it: a
  // group starting at index 300 begins at byte 1200.
  size_t indices = buffer.view(arrays->indices.data(), arrays->indices.size() * sizeof(uint32_t),
                               kElementArrayBuffer);
  for (const GeometryGroup& group : arrays->groups) {
    // A glTF accessor must have at least one element. If no group is left, writeGlb treats the
    // geometry as not drawn.
    if (group.count == 0) continue;
    size_t accessor = buffer.accessor({{"bufferView", indices},
                                       {"byteOffset", size_t{group.start} * sizeof(uint32_t)},
                                       {"componentType", kUnsignedInt},
                                       {"count", group.count},
                                       {"type", "SCALAR"}});
    written.groups.emplace_back(group.subset, accessor);
  }
  // `arrays` is not used after this call; `written` keeps its own copies and accessor numbers.
  scene.finish();
  return written;
}

// Makes a glTF color factor of a texture's scale; the fourth number is dropped and values above 1
// become 1.
std::array<double, 3> rgb(const std::array<double, 4>& scale) {
  return {unit(scale[0]), unit(scale[1]), unit(scale[2])};
}

// The TEXCOORD_n a texture reads: the UV set its reader names, else the first.
size_t texCoord(const std::string& material, const std::string& input, const TextureMap& map,
                const std::vector<std::string>& uvSets, std::set<std::string>& warnings) {
  if (!map.uvSet) return 0;
  auto found = std::find(uvSets.begin(), uvSets.end(), *map.uvSet);
  // The position in the list is the n of TEXCOORD_n, because writeGeometry adds the name as it
  // writes the attribute.
  if (found != uvSets.end()) return static_cast<size_t>(found - uvSets.begin());
  std::string sets;
  for (const std::string& set : uvSets) sets += (sets.empty() ? "" : ", ") + set;
  // front() needs a non-empty list, which materialJson ensures by skipping textures when there are
  // no UV sets. The set merges the same message from several variants of a material.
  warnings.insert(material + ": the " + input + " texture reads the UV set " + *map.uvSet +
                  ", which is not among its geometry's (" + sets + "); it reads " + uvSets.front() +
                  " instead");
  return 0;
}

// A material as glTF's metallic-roughness model; `uvSets`: the texture coordinates of the
// primitives using it, without which its textures are left out.
Json materialJson(const Material& m, const std::vector<std::string>& uvSets, GlbTextures& textures,
                  std::set<std::string>& unsupported, std::set<std::string>& warnings) {
  std::string name = m.path.empty() ? "Fallback" : m.path;
  // These are the constant values; a diffuse texture that gets embedded replaces the base color
  // below.
  Json pbr = {
      {"baseColorFactor", {unit(m.color[0]), unit(m.color[1]), unit(m.color[2]), unit(m.opacity)}},
      {"metallicFactor", unit(m.metallic)},
      {"roughnessFactor", unit(m.roughness)}};
  Json out = {{"name", name}};
  std::array<double, 3> emissive{unit(m.emissive[0]), unit(m.emissive[1]), unit(m.emissive[2])};
  for (const auto& [input, map] : m.maps) {
    bool placed = input == "diffuseColor" || input == "normal" || input == "emissiveColor" ||
                  input == "occlusion";
    if (!placed) {
      unsupported.insert(name + ": the " + input + " texture is shown by its constant value");
      continue;
    }
    if (uvSets.empty()) continue;
    auto texture = textures.texture(name, map);
    if (!texture) continue;
    // 0 is glTF's default texCoord, so only a later set is written out.
    if (size_t set = texCoord(name, input, map, uvSets, warnings)) (*texture)["texCoord"] = set;
    // The texture is still used, only without its scaling, shift or rotation.
    if (map.uvScale != std::array<double, 2>{1, 1} ||
        map.uvTranslation != std::array<double, 2>{0, 0} || map.uvRotation != 0)
      unsupported.insert(name + ": the " + input + " texture's placement is not carried over");
    if (input == "diffuseColor") {
      // glTF multiplies the image by this factor, so the texture's scale takes the constant
      // color's place; keeping the color would tint the image. The opacity stays as the alpha.
      auto [r, g, b] = rgb(map.scale);
      pbr["baseColorFactor"] = {r, g, b, unit(m.opacity)};
      pbr["baseColorTexture"] = *texture;
    } else if (input == "normal") {
      out["normalTexture"] = *texture;
    } else if (input == "emissiveColor") {
      // glTF's emissive factor defaults to black, which would hide the image, so here too the
      // texture's scale replaces the constant.
      emissive = rgb(map.scale);
      out["emissiveTexture"] = *texture;
    } else {
      out["occlusionTexture"] = *texture;
    }
  }
  out["pbrMetallicRoughness"] = pbr;
  if (emissive[0] > 0 || emissive[1] > 0 || emissive[2] > 0) out["emissiveFactor"] = emissive;
  if (unit(m.opacity) < 1) out["alphaMode"] = "BLEND";
  return out;
}

// The material bound to this subset on this placement, else the placement's own. Placements of one
// geometry may differ here. A result not below the scene's material count means that the primitive
// gets no material, so callers compare before using it.
uint32_t groupMaterial(const SceneInstance& instance, const std::string& subset) {
  if (!subset.empty())
    for (const auto& [name, material] : instance.subsets)
      if (name == subset) return material;
  return instance.material;
}

// The keys of a placed prim that moves; nothing for one that holds still, or whose motion glTF
// cannot carry (said in the warnings).
std::optional<NodeMotion> nodeMotion(PlacementSampler& sampler, const SceneInstance& instance,
                                     size_t node, size_t& clipKeys, GlbOutput& out) {
  auto samples = sampler.samples(instance.path, instance.matrix);
  if (!samples) return std::nullopt;
  NodeMotion motion{node, {}};
  // The resting matrix must decompose as well as the sampled ones, because writeGlb takes the
  // node's translation, rotation and scale from it without testing again.
  bool carried = decompose(instance.matrix).has_value();
  for (const auto& [time, matrix] : *samples) {
    auto trs = carried ? decompose(matrix) : std::nullopt;
    if (!trs) {
      out.warnings.push_back(instance.path +
                             ": a shear or a zero scale cannot be animated in a GLB; it is "
                             "shown still");
      return std::nullopt;
    }
    motion.keys.emplace_back(time, *trs);
  }
  // Tested before counting, so a refused prim uses up nothing: with 1,999,000 keys taken, one of
  // 1,500 stays still and a later one of 900 still fits.
  if (clipKeys + motion.keys.size() > kMaxClipKeys) {
    out.warnings.push_back(instance.path + ": the clip is too long to carry; it is shown still");
    return std::nullopt;
  }
  clipKeys += motion.keys.size();
  return motion;
}

// Where the clip starts (the scene's start, or its first key when earlier) and its time codes
// per second (24 when the scene does not say).
std::pair<double, double> clipTiming(const Stage& stage, const std::vector<NodeMotion>& motions) {
  const Spec* root = stage.stack(0).rootLayer().spec(Path::root());
  auto number = [&](const char* field) -> std::optional<double> {
    const Value* v = root ? root->field(field) : nullptr;
    auto n = v ? numberOf(*v) : std::nullopt;
    // A field that is missing, not a number or not finite counts as not set.
    return n && std::isfinite(*n) ? n : std::nullopt;
  };
  // `motions` must not be empty, or the start could stay infinite. With a first key at -5 and a
  // startTimeCode of 1 the clip starts at -5; with a first key at 10 it starts at 1.
  double start = INFINITY;
  for (const NodeMotion& m : motions) start = std::min(start, m.keys.front().first);
  if (auto s = number("startTimeCode")) start = std::min(start, *s);
  auto perSecond = number("timeCodesPerSecond");
  return {start, perSecond && *perSecond > 0 ? *perSecond : 24.0};
}

// Wraps the JSON and the binary data as GLB chunks. The JSON is padded with spaces to a multiple
// of four, and the lengths count that padding: 10 bytes of JSON and 16 of data give 12 + 8 + 12 +
// 8 + 16 = 56. Without data the second chunk is left out.
std::string container(const std::string& json, const std::string& bin) {
  std::string text = json;
  while (text.size() % 4) text.push_back(' ');
  std::string out;
  appendUint32(out, 0x46546C67);  // "glTF"
  appendUint32(out, 2);
  appendUint32(out,
               static_cast<uint32_t>(12 + 8 + text.size() + (bin.empty() ? 0 : 8 + bin.size())));
  appendUint32(out, static_cast<uint32_t>(text.size()));
  appendUint32(out, 0x4E4F534A);  // "JSON"
  out += text;
  if (!bin.empty()) {
    appendUint32(out, static_cast<uint32_t>(bin.size()));
    appendUint32(out, 0x004E4942);  // "BIN\0"
    out += bin;
  }
  return out;
}

}  // namespace

GlbOutput writeGlb(Scene& scene, const TextureReader& readTexture, const std::string& under) {
  GlbOutput out;
  GlbBuffer buffer;
  GlbTextures textures(buffer, readTexture);
  std::set<std::string> unsupported;
  // The slash test keeps siblings with a longer name out: "/World/Car" takes in "/World/Car/Wheel"
  // but not "/World/Car2".
  auto inside = [&](const std::string& path) {
    return under.empty() || path == under ||
           (path.starts_with(under) && path.size() > under.size() && path[under.size()] == '/');
  };
  // Only what the kept placements use: their geometries and the materials bound to them.
  std::vector<const SceneInstance*> kept;
  std::set<uint32_t> usedGeometries;
  for (const SceneInstance& instance : scene.instances()) {
    if (!inside(instance.path)) continue;
    kept.push_back(&instance);
    usedGeometries.insert(instance.geometry);
  }
  // One entry for each geometry of the scene, empty for unused ones, so that an instance's
  // geometry number still finds its place.
  std::vector<std::optional<WrittenGeometry>> geometries;
  for (uint32_t g = 0; g < scene.geometries().size(); ++g)
    geometries.push_back(usedGeometries.count(g) ? writeGeometry(scene, g, buffer, out)
                                                 : std::nullopt);
  // Null for a geometry that was not written or has no groups. The pointers stay good because
  // `geometries` no longer grows.
  auto drawn = [&](const SceneInstance& instance) -> const WrittenGeometry* {
    const auto& geometry = geometries.at(instance.geometry);
    return geometry && !geometry->groups.empty() ? &*geometry : nullptr;
  };

  // A material once for each set of texture coordinates its primitives have (none included).
  std::map<std::pair<uint32_t, std::vector<std::string>>, size_t> materialIndex;
  // This pass only collects the keys, so the 0 is a placeholder until the next loop numbers them.
  // A material used by one geometry with UVs and one without is written twice, the second time
  // without textures.
  for (const SceneInstance* instance : kept)
    if (const WrittenGeometry* geometry = drawn(*instance))
      for (const auto& [subset, indices] : geometry->groups)
        if (uint32_t m = groupMaterial(*instance, subset); m < scene.materials().size())
          materialIndex[{m, geometry->uvSets}] = 0;
  Json materials = Json::array();
  std::set<std::string> materialWarnings;
  for (auto& [key, index] : materialIndex) {
    // The number is the material's place in the array, so it has to be taken before the push.
    index = materials.size();
    materials.push_back(materialJson(scene.materials()[key.first], key.second, textures,
                                     unsupported, materialWarnings));
  }

  Json nodes = Json::array(), meshes = Json::array(), roots = Json::array();
  std::vector<NodeMotion> motions;
  PlacementSampler sampler(scene.stage());
  size_t clipKeys = 0;
  for (const SceneInstance* placed : kept) {
    const SceneInstance& instance = *placed;
    const WrittenGeometry* geometry = drawn(instance);
    if (!geometry) continue;
    Json primitives = Json::array();
    for (const auto& [subset, indices] : geometry->groups) {
      // Each placement gets its own mesh, since its materials may differ, but the attributes and
      // indices point to the shared accessors.
      Json primitive = {{"attributes", geometry->attributes}, {"indices", indices}};
      uint32_t material = groupMaterial(instance, subset);
      if (material < scene.materials().size())
        primitive["material"] = materialIndex.at({material, geometry->uvSets});
      primitives.push_back(std::move(primitive));
    }
    Json mesh = {{"name", instance.path}, {"primitives", primitives}};
    Json node = {{"name", instance.path},
                 {"mesh", meshes.size()},
                 {"extras", {{"quillmoor", {{"usdPrimPath", instance.path}}}}}};
    // One sample is a fixed shape; only two or more mean that the points move.
    if (uint32_t prim = scene.stage().find(instance.path);
        prim != kNoPrim && stageSamples(scene.stage(), prim, "points").size() > 1)
      unsupported.insert(instance.path + ": its moving points are shown at one time");
    // nodes.size() is the number this node will have, as it is appended at the end of this pass.
    if (auto motion = nodeMotion(sampler, instance, nodes.size(), clipKeys, out)) {
      // glTF does not let an animated node carry a matrix, so its resting place is written in
      // parts. nodeMotion has already found that this matrix decomposes.
      Trs trs = *decompose(instance.matrix);
      node["translation"] = trs.translation;
      node["rotation"] = trs.rotation;
      node["scale"] = trs.scale;
      motions.push_back(std::move(*motion));
    } else if (!instance.matrix.isIdentity()) {
      std::array<double, 16> m = instance.matrix.m;
      node["matrix"] = m;
    }
    meshes.push_back(std::move(mesh));
    roots.push_back(nodes.size());
    nodes.push_back(std::move(node));
  }
  // Warnings without a path belong to no prim and are kept whatever `under` says.
  for (const SceneWarning& w : scene.warnings())
    if (w.path.empty() || inside(w.path))
      out.warnings.push_back(w.path.empty() ? w.message : w.path + ": " + w.message);
  out.unsupported.assign(unsupported.begin(), unsupported.end());

  // A scene lists at least one node or none at all.
  Json scene0 = roots.empty() ? Json::object() : Json{{"nodes", roots}};
  Json gltf = {{"asset", {{"version", "2.0"}, {"generator", "Quillmoor USD runtime"}}},
               {"scene", 0},
               {"scenes", Json::array({scene0})}};
  // glTF does not allow empty top-level arrays, so they are left out.
  if (!nodes.empty()) gltf["nodes"] = nodes;
  if (!meshes.empty()) gltf["meshes"] = meshes;
  if (!materials.empty()) gltf["materials"] = materials;
  textures.into(gltf);
  if (!motions.empty()) {
    auto [start, perSecond] = clipTiming(scene.stage(), motions);
    writeClip(gltf, buffer, motions, start, perSecond);
  }
  for (auto& w : textures.warnings) out.warnings.push_back(std::move(w));
  out.warnings.insert(out.warnings.end(), materialWarnings.begin(), materialWarnings.end());
  // Has to follow writeClip, which still adds to the buffer.
  buffer.into(gltf);
  // A byte sequence that is not UTF-8, in a prim name for instance, is replaced; by default the
  // dump would throw.
  out.bytes = container(gltf.dump(-1, ' ', false, Json::error_handler_t::replace), buffer.bin());
  return out;
}

}  // namespace usd::runtime
