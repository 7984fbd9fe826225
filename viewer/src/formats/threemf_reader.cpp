// 3MF: a zip package whose model parts hold objects (meshes, or components placing other objects),
// build items placing objects, and base materials and colour groups colouring triangles. Objects
// of other parts (the production extension's p:path) are read from their parts on first use.
#include <charconv>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "formats/readers.hpp"
#include "formats/zip_archive.hpp"
#include "model/model_error.hpp"
#include "model/text_cursor.hpp"
#include "pugixml.hpp"
#include "scene/weld.hpp"

namespace viewer {

namespace {

// Placements of objects, counted over every build item and component; beyond this a file is
// refused, since components can multiply one another. Nesting is bounded for the stack's sake.
constexpr size_t kMaxNesting = 256;

[[noreturn]] void fault(const std::string& what) { throw ModelError(what); }

// Element and attribute names are matched without their namespace prefix.
std::string_view localName(const char* name) {
  // The view points into the text it was given, so it must not outlive the document; "p:path"
  // gives "path", and a name without a colon comes back whole.
  std::string_view text(name);
  size_t colon = text.find(':');
  return colon == std::string_view::npos ? text : text.substr(colon + 1);
}

bool named(const pugi::xml_node& node, std::string_view name) {
  return localName(node.name()) == name;
}

// No match gives a null node. pugixml iterates that as having no children, so buildMesh can call
// children() on the result without testing it.
pugi::xml_node childNamed(const pugi::xml_node& node, std::string_view name) {
  for (pugi::xml_node child : node.children())
    if (named(child, name)) return child;
  return {};
}

// Needed for the production extension's path, since each file picks its own prefix for it; the
// core attributes are looked up by their exact name instead.
pugi::xml_attribute attributeNamed(const pugi::xml_node& node, std::string_view name) {
  for (pugi::xml_attribute attribute : node.attributes())
    if (localName(attribute.name()) == name) return attribute;
  return {};
}

uint64_t integerAttribute(const pugi::xml_node& node, const char* name) {
  std::string_view text = node.attribute(name).value();
  uint64_t value;
  if (!parseUnsigned(text, value))
    fault(std::string("a bad ") + name + " on <" + node.name() + ">");
  return value;
}

// Only a missing attribute gives nullopt. One that is present but malformed still fails the file,
// so a typo never falls back silently to an inherited value.
std::optional<uint64_t> optionalInteger(const pugi::xml_node& node, const char* name) {
  if (!node.attribute(name)) return std::nullopt;
  return integerAttribute(node, name);
}

float floatAttribute(const pugi::xml_node& node, const char* name) {
  float value;
  if (!parseFloat(node.attribute(name).value(), value))
    fault(std::string("a bad ") + name + " on <" + node.name() + ">");
  return value;
}

// "#RRGGBB" or "#RRGGBBAA", sRGB, to linear RGBA.
std::array<float, 4> parseColor(std::string_view text) {
  if ((text.size() != 7 && text.size() != 9) || text[0] != '#')
    fault("a bad colour \"" + std::string(text.substr(0, 12)) + "\"");
  std::array<float, 4> rgba{0, 0, 0, 1};
  // Each pass reads the two digits at 1 + 2i. A length of 7 gives i = 0 to 2 and leaves alpha at
  // its preset 1; a length of 9 also gives i = 3.
  for (size_t i = 0; i * 2 + 1 < text.size(); ++i) {
    unsigned value = 0;
    auto [end, error] =
        std::from_chars(text.data() + 1 + i * 2, text.data() + 3 + i * 2, value, 16);
    // from_chars stops at the first character that is not a hex digit, so "1G" parses as 1 without
    // an error; comparing the end pointer is what rejects it.
    if (error != std::errc() || end != text.data() + 3 + i * 2)
      fault("a bad colour \"" + std::string(text) + "\"");
    // Only red, green and blue go through the sRGB curve, alpha being linear already: in "#FF8000"
    // the green byte 0x80 is 128, so srgbToLinear gets 128 / 255, about 0.502.
    rgba[i] = i < 3 ? srgbToLinear(value / 255.0f) : value / 255.0f;
  }
  return rgba;
}

// The 3MF transform "m00 m01 m02 m10 m11 m12 m20 m21 m22 m30 m31 m32" acts on row vectors.
Mat4 parseTransform(const pugi::xml_node& node) {
  pugi::xml_attribute attribute = node.attribute("transform");
  if (!attribute) return Mat4::identity();
  TextCursor cursor(attribute.value());
  float v[12];
  for (float& value : v)
    if (!parseFloat(cursor.nextWord(), value)) fault("a bad transform");
  // Exactly twelve numbers are accepted: the loop fails on too few, and this line on a thirteenth
  // word.
  if (!cursor.nextWord().empty()) fault("a bad transform");
  Mat4 m;
  // Transposes the file's row-vector layout for column vectors: m30 m31 m32, which are v[9] to
  // v[11], land in column 3 of rows 0 to 2 as the translation.
  for (int row = 0; row < 3; ++row)
    for (int column = 0; column < 4; ++column) m.at(row, column) = v[column * 3 + row];
  return m;
}

// Resource ids are unique only within one part, so an object is identified by part name and id
// together. The ordering lets the key serve in both the set and the map of SceneBuilder.
struct ObjectKey {
  std::string part;
  uint64_t id;
  bool operator<(const ObjectKey& other) const {
    return std::tie(part, id) < std::tie(other.part, other.id);
  }
};

// One model part: its objects and colour groups by resource id.
struct Part {
  // Owns the XML that the nodes in `objects` are handles into, so those handles are valid only as
  // long as this Part lives.
  pugi::xml_document document;
  std::map<uint64_t, pugi::xml_node> objects;
  std::map<uint64_t, std::vector<std::array<float, 4>>> baseMaterials;
  std::map<uint64_t, std::vector<std::array<float, 4>>> colorGroups;
};

// Opens the zip and parses model parts on demand, keeping each one for the life of the package. It
// holds only a view of the archive, so the bytes passed in must outlive it.
class Package {
 public:
  explicit Package(ByteView bytes) : zip_(bytes) {}

  // Takes the first relationship whose type ends in "/3dmodel" and falls back to the customary
  // path when the relationships entry is missing or names no model.
  std::string rootPart() {
    if (const auto* rels = zip_.find("_rels/.rels")) {
      pugi::xml_document document;
      parse(document, zip_.read(*rels), "_rels/.rels");
      for (pugi::xml_node relation : document.document_element().children()) {
        std::string_view type = relation.attribute("Type").value();
        if (named(relation, "Relationship") && type.ends_with("/3dmodel"))
          return partName(relation.attribute("Target").value());
      }
    }
    return "3D/3dmodel.model";
  }

  // The returned reference stays valid while further parts are loaded, because each Part sits in
  // its own heap allocation. SceneBuilder::place relies on this: it keeps its Part while recursing
  // into components that may load others.
  Part& part(const std::string& name) {
    if (auto it = parts_.find(name); it != parts_.end()) return *it->second;
    const ZipArchive::Entry* entry = zip_.find(name);
    if (!entry) fault("the package has no model part " + name);
    auto part = std::make_unique<Part>();
    parse(part->document, zip_.read(*entry), name);
    pugi::xml_node model = part->document.document_element();
    if (!named(model, "model")) fault(name + " is not a 3MF model");
    for (pugi::xml_node resources : model.children()) {
      if (!named(resources, "resources")) continue;
      for (pugi::xml_node resource : resources.children()) readResource(*part, resource);
    }
    // Stored only after parsing and reading its resources succeeded, so a failed part never enters
    // the cache.
    return *parts_.emplace(name, std::move(part)).first->second;
  }

  static std::string partName(std::string_view path) {
    while (!path.empty() && path.front() == '/') path.remove_prefix(1);
    return std::string(path);
  }

 private:
  static void parse(pugi::xml_document& document, const std::vector<uint8_t>& bytes,
                    const std::string& name) {
    // load_buffer copies its input, so callers may pass the temporary vector that ZipArchive::read
    // returns.
    pugi::xml_parse_result result = document.load_buffer(bytes.data(), bytes.size());
    if (!result)
      fault(name + ": " + result.description() + " at byte " + std::to_string(result.offset));
  }

  static void readResource(Part& part, pugi::xml_node resource) {
    if (named(resource, "object")) {
      // emplace leaves an existing entry alone and reports it, which turns a repeated object id
      // into a failure. The colour lists below use operator[] instead, so a repeated id there
      // appends to the same list.
      if (!part.objects.emplace(integerAttribute(resource, "id"), resource).second)
        fault("two objects with the id " + std::string(resource.attribute("id").value()));
    } else if (named(resource, "basematerials")) {
      auto& colors = part.baseMaterials[integerAttribute(resource, "id")];
      for (pugi::xml_node base : resource.children())
        if (named(base, "base"))
          colors.push_back(parseColor(base.attribute("displaycolor").value()));
    } else if (named(resource, "colorgroup")) {
      auto& colors = part.colorGroups[integerAttribute(resource, "id")];
      for (pugi::xml_node color : resource.children())
        if (named(color, "color")) colors.push_back(parseColor(color.attribute("color").value()));
    }
  }

  ZipArchive zip_;
  std::map<std::string, std::unique_ptr<Part>> parts_;
};

// Walks the placement tree from the build items down and gathers the scene. A mesh is built once
// per object and shared by index, while each placement that reaches it adds an instance with its
// own accumulated transform.
class SceneBuilder {
 public:
  explicit SceneBuilder(Package& package) : package_(package) {}

  // Recursive: an object's mesh becomes instances under `transform`, and each component calls
  // place again with its own transform multiplied in. An object holding both a mesh and components
  // gets both.
  void place(const std::string& partName, uint64_t id, const Mat4& transform) {
    ObjectKey key{partName, id};
    // visiting_ holds just the chain from the build item to here, not everything seen so far. A
    // using B twice is therefore fine, while A using B using A fails.
    if (visiting_.count(key))
      fault("the components of object " + std::to_string(id) + " form a cycle");
    if (visiting_.size() >= kMaxNesting)
      fault("components nested deeper than " + std::to_string(kMaxNesting));
    // Shared meshes do not bound the instance count: ten components on each of six levels already
    // make 10^6 placements at the bottom. Counting before the part is loaded stops such a file
    // early.
    if (++placements_ > kMaxPlacements)
      fault("more than " + std::to_string(kMaxPlacements) + " object placements");
    Part& part = package_.part(partName);
    auto found = part.objects.find(id);
    if (found == part.objects.end()) fault("no object with the id " + std::to_string(id));
    pugi::xml_node object = found->second;
    visiting_.insert(key);
    for (pugi::xml_node child : object.children()) {
      if (named(child, "mesh")) {
        for (uint32_t mesh : meshesOf(key, part, object, child))
          scene_.instances.push_back({mesh, transform});
      } else if (named(child, "components")) {
        for (pugi::xml_node component : child.children()) {
          if (!named(component, "component")) continue;
          pugi::xml_attribute path = attributeNamed(component, "path");
          // Without a path the component refers to an object in the same part as its parent, which
          // need not be the root part.
          std::string target = path ? Package::partName(path.value()) : partName;
          // The parent's transform goes on the left, so with column vectors the component's own
          // transform is applied first.
          place(target, integerAttribute(component, "objectid"),
                transform * parseTransform(component));
        }
      }
    }
    // Takes the object off the chain so that a sibling may place it again. A throw skips this,
    // which does no harm because readThreeMf then abandons the whole builder.
    visiting_.erase(key);
  }

  // Moves the scene out, so it must be the last call on the builder.
  Scene take() { return std::move(scene_); }

 private:
  // The scene meshes of an object's mesh, built on first use.
  const std::vector<uint32_t>& meshesOf(const ObjectKey& key, Part& part, pugi::xml_node object,
                                        pugi::xml_node meshNode) {
    if (auto it = meshes_.find(key); it != meshes_.end()) return it->second;
    Mesh mesh = buildMesh(part, object, meshNode);
    if (!mesh.colors.empty()) mesh.material = coloredMaterial();
    std::vector<uint32_t> indices;
    // Welding can yield more than one mesh, hence a list of indices per object instead of a single
    // one.
    for (Mesh& welded : weld(std::move(mesh))) {
      welded.finish();
      // The index is taken before the push, when the current size is the position the new mesh
      // will get.
      indices.push_back(static_cast<uint32_t>(scene_.meshes.size()));
      scene_.meshes.push_back(std::move(welded));
    }
    return meshes_.emplace(key, std::move(indices)).first->second;
  }

  // One material with a white base colour serves every mesh that has corner colours. It is added
  // to the scene when first needed, so files without colours do not get it.
  int coloredMaterial() {
    if (coloredMaterial_ < 0) {
      Material material = defaultMaterial();
      material.baseColor = {1, 1, 1, 1};
      coloredMaterial_ = static_cast<int>(scene_.materials.size());
      scene_.materials.push_back(material);
    }
    return coloredMaterial_;
  }

  // Expands the indexed triangles into a plain corner list, three positions of three floats per
  // triangle, and leaves merging of equal corners to weld.
  static Mesh buildMesh(Part& part, pugi::xml_node object, pugi::xml_node meshNode) {
    std::vector<float> vertices;
    for (pugi::xml_node vertex : childNamed(meshNode, "vertices").children()) {
      if (!named(vertex, "vertex")) continue;
      vertices.insert(vertices.end(), {floatAttribute(vertex, "x"), floatAttribute(vertex, "y"),
                                       floatAttribute(vertex, "z")});
    }
    uint64_t vertexCount = vertices.size() / 3;
    std::optional<uint64_t> objectGroup = optionalInteger(object, "pid");
    std::optional<uint64_t> objectIndex = optionalInteger(object, "pindex");
    Mesh mesh;
    std::vector<std::array<float, 4>> cornerColors;
    bool anyColor = false;
    for (pugi::xml_node triangle : childNamed(meshNode, "triangles").children()) {
      if (!named(triangle, "triangle")) continue;
      for (const char* corner : {"v1", "v2", "v3"}) {
        uint64_t index = integerAttribute(triangle, corner);
        // Must come before the copy below, which uses the index as an offset into `vertices`
        // without a check of its own.
        if (index >= vertexCount)
          fault("a triangle names vertex " + std::to_string(index) + " of " +
                std::to_string(vertexCount));
        mesh.positions.insert(mesh.positions.end(), vertices.begin() + index * 3,
                              vertices.begin() + index * 3 + 3);
      }
      std::optional<uint64_t> group = optionalInteger(triangle, "pid");
      // The triangle's own group wins over the one set on the object.
      if (!group) group = objectGroup;
      // Filled only when colorsOf returns true; the loop below reads it only in that case.
      std::array<std::array<float, 4>, 3> colors;
      bool colored = group && colorsOf(part, *group, triangle, objectIndex, colors);
      anyColor = anyColor || colored;
      // Uncoloured triangles add three entries too, keeping the colours in step with the
      // positions. If no triangle turns out coloured, the list is dropped and mesh.colors stays
      // empty, which is what meshesOf tests.
      for (const auto& color : colors) cornerColors.push_back(colored ? color : kUncolored);
    }
    if (anyColor) {
      mesh.colors.reserve(cornerColors.size() * 4);
      for (const auto& color : cornerColors)
        mesh.colors.insert(mesh.colors.end(), color.begin(), color.end());
    }
    return mesh;
  }

  // The corner colours of a triangle from its property group; false for groups that are not
  // colours.
  static bool colorsOf(Part& part, uint64_t group, pugi::xml_node triangle,
                       std::optional<uint64_t> objectIndex,
                       std::array<std::array<float, 4>, 3>& colors) {
    // The first index falls back to the object's pindex and then to 0; the other two fall back to
    // the first. In a colour group, p1 = 2 and p3 = 5 without p2 give entries 2, 2 and 5.
    std::optional<uint64_t> p1 = optionalInteger(triangle, "p1");
    if (!p1) p1 = objectIndex;
    if (!p1) p1 = 0;
    std::optional<uint64_t> p2 = optionalInteger(triangle, "p2");
    std::optional<uint64_t> p3 = optionalInteger(triangle, "p3");
    auto pick = [&](const std::vector<std::array<float, 4>>& list, uint64_t index) {
      if (index >= list.size())
        fault("a triangle names property " + std::to_string(index) + " of group " +
              std::to_string(group));
      return list[index];
    };
    if (auto base = part.baseMaterials.find(group); base != part.baseMaterials.end()) {
      // A base material colours the whole triangle by p1; p2 and p3 are not used here.
      colors.fill(pick(base->second, *p1));
      return true;
    }
    if (auto colorGroup = part.colorGroups.find(group); colorGroup != part.colorGroups.end()) {
      colors = {pick(colorGroup->second, *p1), pick(colorGroup->second, p2.value_or(*p1)),
                pick(colorGroup->second, p3.value_or(*p1))};
      return true;
    }
    return false;
  }

  static constexpr std::array<float, 4> kUncolored{0.8f, 0.8f, 0.8f, 1};
  Package& package_;
  Scene scene_;
  std::set<ObjectKey> visiting_;
  std::map<ObjectKey, std::vector<uint32_t>> meshes_;
  size_t placements_ = 0;
  // Index into scene_.materials, or -1 until coloredMaterial has added the material.
  int coloredMaterial_ = -1;
};

}  // namespace

// Only objects reached from a build item appear in the scene; resources that nothing places are
// parsed but yield no mesh.
Scene readThreeMf(ByteView bytes) {
  try {
    Package package(bytes);
    std::string root = package.rootPart();
    // This handle points into the root part's document, which `package` keeps alive through the
    // loop below.
    pugi::xml_node model = package.part(root).document.document_element();
    SceneBuilder builder(package);
    for (pugi::xml_node build : model.children()) {
      if (!named(build, "build")) continue;
      for (pugi::xml_node item : build.children()) {
        if (!named(item, "item")) continue;
        pugi::xml_attribute path = attributeNamed(item, "path");
        builder.place(path ? Package::partName(path.value()) : root,
                      integerAttribute(item, "objectid"), parseTransform(item));
      }
    }
    return builder.take();
  } catch (const ModelError& error) {
    // Faults from the zip layer are ModelErrors as well, so a damaged archive gets the same
    // prefix; other exceptions pass through unchanged.
    throw ModelError(std::string("[E2004] Invalid 3MF format: ") + error.what());
  }
}

}  // namespace viewer
