#include "glb_writer.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <nlohmann/json.hpp>
#include <set>

namespace usd::runtime {
namespace {

using Json = nlohmann::json;

constexpr uint32_t kTriangleBudget = 20'000'000;
constexpr int kArrayBuffer = 34962, kElementArrayBuffer = 34963;
constexpr int kFloat = 5126, kUnsignedInt = 5125;

double unit(double v) { return std::isfinite(v) ? std::clamp(v, 0.0, 1.0) : 0.0; }

void appendUint32(std::string& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
}

// The binary chunk and the views and accessors that point into it.
class Buffer {
 public:
  size_t view(const void* data, size_t bytes, int target) {
    while (bin_.size() % 4) bin_.push_back('\0');
    views_.push_back(
        {{"buffer", 0}, {"byteOffset", bin_.size()}, {"byteLength", bytes}, {"target", target}});
    bin_.append(static_cast<const char*>(data), bytes);
    return views_.size() - 1;
  }
  size_t accessor(Json record) {
    accessors_.push_back(std::move(record));
    return accessors_.size() - 1;
  }
  // Three floats a vertex, with the bounds glTF asks of positions.
  size_t vec3(const std::vector<float>& values, bool bounds) {
    Json record = {{"bufferView", view(values.data(), values.size() * sizeof(float), kArrayBuffer)},
                   {"componentType", kFloat},
                   {"count", values.size() / 3},
                   {"type", "VEC3"}};
    if (bounds) {
      // Doubles of the stored floats, so the declared bounds are exactly the stored values.
      std::array<double, 3> lo{INFINITY, INFINITY, INFINITY}, hi{-INFINITY, -INFINITY, -INFINITY};
      for (size_t i = 0; i < values.size(); ++i) {
        lo[i % 3] = std::min(lo[i % 3], static_cast<double>(values[i]));
        hi[i % 3] = std::max(hi[i % 3], static_cast<double>(values[i]));
      }
      record["min"] = lo;
      record["max"] = hi;
    }
    return accessor(std::move(record));
  }
  void into(Json& gltf) {
    while (bin_.size() % 4) bin_.push_back('\0');
    if (bin_.empty()) return;
    gltf["buffers"] = Json::array({{{"byteLength", bin_.size()}}});
    gltf["bufferViews"] = views_;
    gltf["accessors"] = accessors_;
  }
  const std::string& bin() const { return bin_; }

 private:
  std::string bin_;
  Json views_ = Json::array(), accessors_ = Json::array();
};

// Normals of unit length, as glTF requires; a zero normal points up.
std::vector<float> unitNormals(std::vector<float> normals) {
  for (size_t i = 0; i + 2 < normals.size(); i += 3) {
    double length = std::hypot(normals[i], normals[i + 1], normals[i + 2]);
    if (!(length > 1e-12) || !std::isfinite(length)) {
      normals[i] = 0, normals[i + 1] = 1, normals[i + 2] = 0;
      continue;
    }
    for (int k = 0; k < 3; ++k) normals[i + k] = static_cast<float>(normals[i + k] / length);
  }
  return normals;
}

struct WrittenGeometry {
  Json attributes;
  std::vector<std::pair<std::string, size_t>> groups;  // subset name, index accessor
};

std::optional<WrittenGeometry> writeGeometry(Scene& scene, uint32_t index, Buffer& buffer,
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
  written.attributes["POSITION"] = buffer.vec3(arrays->positions, true);
  if (arrays->normals.size() == arrays->positions.size())
    written.attributes["NORMAL"] = buffer.vec3(unitNormals(arrays->normals), false);
  if (arrays->colors.size() == arrays->positions.size()) {
    std::vector<float> colors(arrays->colors);
    for (float& c : colors) c = static_cast<float>(unit(c));
    written.attributes["COLOR_0"] = buffer.vec3(colors, false);
  }
  size_t indices = buffer.view(arrays->indices.data(), arrays->indices.size() * sizeof(uint32_t),
                               kElementArrayBuffer);
  for (const GeometryGroup& group : arrays->groups) {
    if (group.count == 0) continue;
    size_t accessor = buffer.accessor({{"bufferView", indices},
                                       {"byteOffset", size_t{group.start} * sizeof(uint32_t)},
                                       {"componentType", kUnsignedInt},
                                       {"count", group.count},
                                       {"type", "SCALAR"}});
    written.groups.emplace_back(group.subset, accessor);
  }
  scene.finish();
  return written;
}

Json materialJson(const Material& m, std::set<std::string>& unsupported) {
  Json pbr = {
      {"baseColorFactor", {unit(m.color[0]), unit(m.color[1]), unit(m.color[2]), unit(m.opacity)}},
      {"metallicFactor", unit(m.metallic)},
      {"roughnessFactor", unit(m.roughness)}};
  Json out = {{"name", m.path.empty() ? "Fallback" : m.path}, {"pbrMetallicRoughness", pbr}};
  if (m.emissive[0] > 0 || m.emissive[1] > 0 || m.emissive[2] > 0)
    out["emissiveFactor"] = {unit(m.emissive[0]), unit(m.emissive[1]), unit(m.emissive[2])};
  if (unit(m.opacity) < 1) out["alphaMode"] = "BLEND";
  if (!m.maps.empty())
    unsupported.insert((m.path.empty() ? std::string("A material") : m.path) +
                       ": textures are shown by their constant colour");
  return out;
}

uint32_t groupMaterial(const SceneInstance& instance, const std::string& subset) {
  if (!subset.empty())
    for (const auto& [name, material] : instance.subsets)
      if (name == subset) return material;
  return instance.material;
}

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

GlbOutput writeGlb(Scene& scene, const std::string& under) {
  GlbOutput out;
  Buffer buffer;
  std::set<std::string> unsupported;
  auto inside = [&](const std::string& path) {
    return under.empty() || path == under ||
           (path.starts_with(under) && path.size() > under.size() && path[under.size()] == '/');
  };
  // Only what the kept placements use: their geometries and the materials bound to them.
  std::vector<const SceneInstance*> kept;
  std::set<uint32_t> usedGeometries;
  std::map<uint32_t, size_t> materialIndex;
  for (const SceneInstance& instance : scene.instances()) {
    if (!inside(instance.path)) continue;
    kept.push_back(&instance);
    usedGeometries.insert(instance.geometry);
    materialIndex[instance.material] = 0;
    for (const auto& [name, material] : instance.subsets) materialIndex[material] = 0;
  }
  Json materials = Json::array();
  for (auto& [material, index] : materialIndex) {
    if (material >= scene.materials().size()) continue;
    index = materials.size();
    materials.push_back(materialJson(scene.materials()[material], unsupported));
  }

  std::vector<std::optional<WrittenGeometry>> geometries;
  for (uint32_t g = 0; g < scene.geometries().size(); ++g)
    geometries.push_back(usedGeometries.count(g) ? writeGeometry(scene, g, buffer, out)
                                                 : std::nullopt);

  Json nodes = Json::array(), meshes = Json::array(), roots = Json::array();
  for (const SceneInstance* placed : kept) {
    const SceneInstance& instance = *placed;
    const auto& geometry = geometries.at(instance.geometry);
    if (!geometry || geometry->groups.empty()) continue;
    Json primitives = Json::array();
    for (const auto& [subset, indices] : geometry->groups) {
      Json primitive = {{"attributes", geometry->attributes}, {"indices", indices}};
      uint32_t material = groupMaterial(instance, subset);
      if (material < scene.materials().size()) primitive["material"] = materialIndex.at(material);
      primitives.push_back(std::move(primitive));
    }
    Json mesh = {{"name", instance.path}, {"primitives", primitives}};
    Json node = {{"name", instance.path},
                 {"mesh", meshes.size()},
                 {"extras", {{"quillmoor", {{"usdPrimPath", instance.path}}}}}};
    if (!instance.matrix.isIdentity()) {
      std::array<double, 16> m = instance.matrix.m;
      node["matrix"] = m;
    }
    meshes.push_back(std::move(mesh));
    roots.push_back(nodes.size());
    nodes.push_back(std::move(node));
  }
  for (const SceneWarning& w : scene.warnings())
    if (w.path.empty() || inside(w.path))
      out.warnings.push_back(w.path.empty() ? w.message : w.path + ": " + w.message);
  out.unsupported.assign(unsupported.begin(), unsupported.end());

  // A scene lists at least one node or none at all.
  Json scene0 = roots.empty() ? Json::object() : Json{{"nodes", roots}};
  Json gltf = {{"asset", {{"version", "2.0"}, {"generator", "Quillmoor USD runtime"}}},
               {"scene", 0},
               {"scenes", Json::array({scene0})}};
  if (!nodes.empty()) gltf["nodes"] = nodes;
  if (!meshes.empty()) gltf["meshes"] = meshes;
  if (!materials.empty()) gltf["materials"] = materials;
  buffer.into(gltf);
  out.bytes = container(gltf.dump(-1, ' ', false, Json::error_handler_t::replace), buffer.bin());
  return out;
}

}  // namespace usd::runtime
