/*
 * Serves a loaded scene as JSON descriptions plus binary data. `meta` describes everything except
 * the geometry arrays, of which it gives the count; `read` then builds one geometry at a time,
 * returns its description and keeps its arrays in `current_` until the next call. `packagedFile`
 * hands out files stored inside packages and keeps a running total in `extractedBytes_`, so its
 * outcome depends on the calls before it.
 */
#include "scene/scene.hpp"

#include <algorithm>

#include "io/errors.hpp"
#include "io/json_writer.hpp"
#include "io/utf8.hpp"
#include "load/resolver.hpp"
#include "scene/mesh.hpp"

namespace usd {
namespace {

// A package file handed out may take at most this much, and all of them together this much.
constexpr uint64_t kPackagedFileBytes = uint64_t{256} << 20;
constexpr uint64_t kPackagedTotalBytes = uint64_t{512} << 20;

// Names come from files: ill-formed UTF-8 is replaced so that the JSON stays valid.
void text(JsonWriter& json, std::string_view s) {
  if (isValidUtf8(s))
    json.string(s);
  else
    json.string(withReplacementCharacters(s));
}

// Takes any container with data() and size(), such as the fixed arrays of colours and matrices.
template <class Numbers>
void numbers(JsonWriter& json, const Numbers& values) {
  json.numbers(values.data(), values.size());
}

// An empty box has infinite limits, which JSON cannot express, so it becomes six nulls and the
// array keeps its length.
void box(JsonWriter& json, const Box& b) {
  json.beginArray();
  if (b.empty()) {
    for (int i = 0; i < 6; ++i) json.null();
  } else {
    for (double v : {b.min.x, b.min.y, b.min.z, b.max.x, b.max.y, b.max.z}) json.number(v);
  }
  json.endArray();
}

// The optional fields are left out when unset, so a reader can tell an unauthored wrap mode or UV
// set from an authored one.
void textureMap(JsonWriter& json, const TextureMap& map) {
  json.beginObject();
  json.key("path");
  text(json, map.path);
  json.key("channel").string(map.channel);
  json.key("scale");
  numbers(json, map.scale);
  json.key("bias");
  numbers(json, map.bias);
  json.key("colorSpace").string(map.colorSpace);
  if (map.uvSet) {
    json.key("uvSet");
    text(json, *map.uvSet);
  }
  if (map.wrapS) json.key("wrapS").string(*map.wrapS);
  if (map.wrapT) json.key("wrapT").string(*map.wrapT);
  json.key("uvScale");
  numbers(json, map.uvScale);
  json.key("uvTranslation");
  numbers(json, map.uvTranslation);
  json.key("uvRotation").number(map.uvRotation);
  if (map.value) {
    json.key("value");
    numbers(json, *map.value);
  }
  json.endObject();
}

// `maps` becomes an object keyed by input name, written in the order of the vector.
void material(JsonWriter& json, const Material& m) {
  json.beginObject();
  json.key("path");
  text(json, m.path);
  json.key("kind").string(m.kind);
  json.key("color");
  numbers(json, m.color);
  json.key("emissive");
  numbers(json, m.emissive);
  json.key("roughness").number(m.roughness);
  json.key("metallic").number(m.metallic);
  json.key("opacity").number(m.opacity);
  json.key("opacityThreshold").number(m.opacityThreshold);
  json.key("maps").beginObject();
  for (const auto& [key, map] : m.maps) {
    json.key(key);
    textureMap(json, map);
  }
  json.endObject();
  if (m.colorPrimvar) {
    json.key("colorPrimvar");
    text(json, *m.colorPrimvar);
  }
  json.endObject();
}

}  // namespace

std::string Scene::meta() const {
  JsonWriter json;
  // An instance takes about this much.
  json.reserve(4096 + instances_.size() * 160);
  json.beginObject();
  json.key("upAxis").string(stage_->upAxis());
  json.key("metersPerUnit").number(stage_->metersPerUnit());
  json.key("bounds");
  box(json, bounds_);
  json.key("warnings").beginArray();
  for (const SceneWarning& w : warnings_) {
    json.beginObject();
    json.key("code").string(w.code);
    json.key("message");
    text(json, w.message);
    // A warning about no particular prim has no "path" key.
    if (!w.path.empty()) {
      json.key("path");
      text(json, w.path);
    }
    json.endObject();
  }
  json.endArray();
  json.key("geometryCount").unsignedInteger(geometries_.size());
  json.key("instances").beginArray();
  for (const SceneInstance& in : instances_) {
    json.beginObject();
    json.key("path");
    text(json, in.path);
    json.key("geometry").unsignedInteger(in.geometry);
    json.key("matrix");
    numbers(json, in.matrix.m);
    json.key("material").unsignedInteger(in.material);
    json.key("subsets").beginObject();
    for (const auto& [name, index] : in.subsets) {
      // The helper `text` writes values only, so a subset name used as a key has its ill-formed
      // UTF-8 replaced here.
      json.key(isValidUtf8(name) ? name : withReplacementCharacters(name));
      json.unsignedInteger(index);
    }
    json.endObject();
    json.key("doubleSided").boolean(in.doubleSided);
    json.endObject();
  }
  json.endArray();
  json.key("materials").beginArray();
  for (const Material& m : materials_) material(json, m);
  json.endArray();
  json.endObject();
  return json.take();
}

std::optional<std::string> Scene::read(uint32_t index, uint32_t triangleBudget) {
  // Dropping the previous arrays first means that a throw, an empty geometry or one over budget
  // leaves none behind to be mistaken for this one's.
  current_.reset();
  if (index >= geometries_.size())
    throw ReadError("no geometry " + std::to_string(index) + ": the scene has " +
                    std::to_string(geometries_.size()));
  const SceneGeometry& g = geometries_[index];
  GeometryRead r = g.implicit
                       ? readImplicit(*stage_, g.prim, *g.implicit, g.ancestors, triangleBudget)
                       : readMesh(*stage_, g.prim, g.subsets, g.ancestors, triangleBudget);
  JsonWriter json;
  json.beginObject();
  // An empty geometry gives no JSON at all; the object begun above is discarded.
  if (r.status == GeometryRead::Status::Empty) return std::nullopt;
  // Over budget, the reply holds just the triangle count and the prim's path, and `current_` stays
  // empty.
  if (r.status == GeometryRead::Status::OverBudget) {
    json.key("overBudget").unsignedInteger(r.triangles);
    json.key("path");
    text(json, stage_->prim(g.prim).path.text());
    json.endObject();
    return json.take();
  }
  const GeometryArrays& a = r.arrays;
  json.key("vertices").unsignedInteger(a.vertexCount());
  json.key("maxIndex").unsignedInteger(a.maxIndex);
  json.key("hasColors").boolean(!a.colors.empty());
  json.key("uvSets").beginArray();
  for (const std::string& name : a.uvSets) text(json, name);
  json.endArray();
  json.key("groups").beginArray();
  for (const GeometryGroup& group : a.groups) {
    // A group is [start, count], with the subset's name as a third element when it has one: [0, 6,
    // "wood"] or [6, 9].
    json.beginArray().unsignedInteger(group.start).unsignedInteger(group.count);
    if (!group.subset.empty()) text(json, group.subset);
    json.endArray();
  }
  json.endArray();
  json.key("bounds");
  box(json, a.bounds);
  json.endObject();
  // The move comes last because `a` refers to these arrays while the JSON is written.
  current_ = std::move(r.arrays);
  return json.take();
}

// A malformed location throws, while a well-formed one whose package or entry is not found gives
// nullopt.
std::optional<Bytes> Scene::packagedFile(const std::string& location, double byteBudget) {
  if (!resolver::isValidPackageRelative(location))
    throw ReadError("invalid package-relative path: " + location);
  auto [outer, inner] = resolver::splitInner(location);
  auto package = stage_->loader()->package(outer);
  const PackageEntry* entry = package ? package->find(inner) : nullptr;
  if (!entry) return std::nullopt;
  uint64_t each = kPackagedFileBytes;
  // Written so that NaN falls in with negative budgets and allows 0 bytes. The budget is converted
  // only when below the fixed limit, which keeps the conversion in range: 1000.7 becomes 1000.
  if (!(byteBudget >= 0))
    each = 0;
  else if (byteBudget < static_cast<double>(each))
    each = static_cast<uint64_t>(byteBudget);
  // The entry's size is tested before anything is read. `extractedBytes_` grows only after passing
  // this test, so the subtraction cannot wrap: with 400 MiB handed out, 112 MiB remain.
  if (entry->size > each || entry->size > kPackagedTotalBytes - extractedBytes_)
    throw ReadError(std::string(kLimitPrefix) + "package files expand past " +
                    std::to_string(each) + " bytes each or " + std::to_string(kPackagedTotalBytes) +
                    " together");
  Bytes bytes = package->read(*entry);
  // Counted only once the read has succeeded. Asking for the same file again counts it again.
  extractedBytes_ += entry->size;
  return bytes;
}

}  // namespace usd
