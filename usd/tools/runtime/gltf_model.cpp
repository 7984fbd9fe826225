/*
 * Reads a glTF or GLB file into a flat list of nodes, each with its triangle parts, and a list of
 * materials. The GLB lengths are checked first, tinygltf then parses the file and fetches outside
 * buffers through the caller's reader, and the result is walked from the scene's roots down.
 * Numbers from the file that serve as indices, offsets or lengths here are tested before they are
 * used to reach data. Broken structure ends the read with a RequestError, while features that are
 * not converted are listed as unsupported and the read goes on. Parents come before their children
 * in the output, and parents and materials are named by position.
 */
#include "gltf_model.hpp"

#include <cmath>
#include <cstring>
#include <fstream>  // tinygltf writes files with it, even when reading only
#include <vector>

#include "project_files.hpp"

// tinygltf reaches no file system and decodes no image here: buffers come through the reader the
// caller hands in, and images are reported, not converted.
#define TINYGLTF_IMPLEMENTATION
#define TINYGLTF_NO_FS
#define TINYGLTF_NO_STB_IMAGE
#define TINYGLTF_NO_STB_IMAGE_WRITE
#define TINYGLTF_NO_EXTERNAL_IMAGE
#include <tiny_gltf.h>

namespace usd::runtime {
namespace {

constexpr size_t kMaxNodes = 100'000;
// A root has depth 0, so depths 0 to 255 pass.
constexpr size_t kMaxDepth = 256;              // nodes nest no deeper than this
constexpr uint64_t kMaxVertices = 20'000'000;  // over the whole model
constexpr uint64_t kMaxIndices = 60'000'000;
// The value of a primitive's mode that stands for a plain triangle list in glTF.
constexpr int kTriangles = 4;

// Being noreturn, it lets the checks below go straight on to use the value they have just tested.
[[noreturn]] void unreadable(const std::string& why) {
  throw RequestError(422, "The glTF model cannot be read: " + why);
}

// The caller makes sure that four bytes exist at `at`. They are copied because the place may be
// unaligned, and taken in the machine's own order, which is GLB's on a little-endian one.
uint32_t little32(const std::string& bytes, size_t at) {
  uint32_t value;
  std::memcpy(&value, bytes.data() + at, 4);
  return value;
}

// tinygltf trusts the container's chunk lengths more than it should; they are checked first.
void checkContainer(const std::string& bytes) {
  // 20 bytes are the 12 of the file header and the 8 of the first chunk's. Smaller files stop
  // here, which also keeps the subtraction below from wrapping.
  if (bytes.size() < 20 || little32(bytes, 0) != 0x46546C67) unreadable("not a GLB file.");
  // Extra bytes after the stated length are allowed.
  if (little32(bytes, 8) > bytes.size()) unreadable("the file is shorter than its header says.");
  uint64_t json = little32(bytes, 12);
  if (little32(bytes, 16) != 0x4E4F534A || json > bytes.size() - 20)
    unreadable("the JSON chunk is incomplete.");
  // The binary chunk is optional, so a file that ends after the JSON passes. In a file of 100
  // bytes with 40 of JSON, the next header is at 60 and its chunk may hold at most 100 - 60 - 8 =
  // 32.
  uint64_t next = 20 + json;
  if (next + 8 <= bytes.size() && little32(bytes, next) > bytes.size() - next - 8)
    unreadable("the binary chunk is incomplete.");
}

// Keeps the image bytes as they are: textures are reported, not converted.
bool keepImage(tinygltf::Image*, const int, std::string*, std::string*, int, int,
               const unsigned char*, int, void*) {
  // Returning false would make tinygltf fail the whole model over an image.
  return true;
}

// Carried through the node walk. The totals count what is copied out, so a mesh used by three
// nodes counts three times towards the limits.
struct Reading {
  const tinygltf::Model& model;
  GltfModel& out;
  uint64_t vertices = 0, indices = 0;
};

// Bytes in one component; 0 for a type not listed, which elements() refuses.
size_t componentSize(int type) {
  switch (type) {
    case TINYGLTF_COMPONENT_TYPE_BYTE:
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE:
      return 1;
    case TINYGLTF_COMPONENT_TYPE_SHORT:
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT:
      return 2;
    case TINYGLTF_COMPONENT_TYPE_INT:
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT:
    case TINYGLTF_COMPONENT_TYPE_FLOAT:
      return 4;
    default:
      return 0;
  }
}

// Components in one element. Matrix types give 0 and are refused, as no attribute read here uses
// them.
size_t componentCount(int type) {
  switch (type) {
    case TINYGLTF_TYPE_SCALAR:
      return 1;
    case TINYGLTF_TYPE_VEC2:
      return 2;
    case TINYGLTF_TYPE_VEC3:
      return 3;
    case TINYGLTF_TYPE_VEC4:
      return 4;
    default:
      return 0;
  }
}

// The bytes of each element of an accessor, checked to lie inside its view and buffer.
struct Elements {
  // Points into the model's buffer, so it is good only while the model is. Element i starts at
  // first + i * stride.
  const unsigned char* first = nullptr;
  size_t stride = 0, count = 0, components = 0;
  int componentType = 0;
};

// Follows an accessor to its view and buffer, checking each link before it is used. Callers may
// then read `count` elements without further bounds checks; `what` begins the message when a check
// fails.
Elements elements(const tinygltf::Model& model, int index, const std::string& what) {
  if (index < 0 || static_cast<size_t>(index) >= model.accessors.size())
    unreadable(what + " names no accessor.");
  const auto& accessor = model.accessors[index];
  if (accessor.sparse.isSparse) unreadable(what + " uses a sparse accessor.");
  size_t size = componentSize(accessor.componentType);
  size_t components = componentCount(accessor.type);
  if (!size || !components) unreadable(what + " has an unknown element type.");
  if (accessor.bufferView < 0 ||
      static_cast<size_t>(accessor.bufferView) >= model.bufferViews.size())
    unreadable(what + " names no buffer view.");
  const auto& view = model.bufferViews[accessor.bufferView];
  if (view.buffer < 0 || static_cast<size_t>(view.buffer) >= model.buffers.size())
    unreadable(what + " names no buffer.");
  const auto& data = model.buffers[view.buffer].data;
  uint64_t element = uint64_t(size) * components;
  // A byteStride of 0 means that elements are packed: three floats are 12 bytes apart.
  uint64_t stride = view.byteStride ? view.byteStride : element;
  if (stride < element) unreadable(what + " has a stride shorter than its elements.");
  // The offset is compared first so that the subtraction cannot wrap, and no sum of two numbers
  // from the file is formed.
  if (view.byteOffset > data.size() || view.byteLength > data.size() - view.byteOffset)
    unreadable(what + " lies outside its buffer.");
  // Limits the count before it is multiplied by the stride.
  if (accessor.count > kMaxVertices * 3) unreadable(what + " has too many elements.");
  // The last element needs no padding after it: three elements of 12 bytes at a stride of 16 span
  // 2 * 16 + 12 = 44 bytes, not 48. An empty accessor spans nothing, and count - 1 is not formed
  // for it.
  uint64_t span = accessor.count ? stride * (accessor.count - 1) + element : 0;
  if (accessor.byteOffset > view.byteLength || span > view.byteLength - accessor.byteOffset)
    unreadable(what + " lies outside its buffer view.");
  return {data.data() + view.byteOffset + accessor.byteOffset, static_cast<size_t>(stride),
          accessor.count, components, accessor.componentType};
}

std::vector<float> floats(const tinygltf::Model& model, int index, size_t components,
                          const std::string& what) {
  Elements e = elements(model, index, what);
  // Coordinates stored as normalized integers are refused here too.
  if (e.components != components || e.componentType != TINYGLTF_COMPONENT_TYPE_FLOAT)
    unreadable(what + " is not a list of " + std::to_string(components) + " floats.");
  std::vector<float> out(e.count * components);
  for (size_t i = 0; i < e.count; ++i) {
    // Copying element by element removes the stride, so the result is tightly packed, and it works
    // for unaligned data.
    std::memcpy(out.data() + i * components, e.first + i * e.stride, components * 4);
    for (size_t c = 0; c < components; ++c)
      if (!std::isfinite(out[i * components + c]))
        unreadable(what + " holds a number that is not finite.");
  }
  return out;
}

// Brings the three index widths glTF allows to 32 bits, and refuses an index that names no vertex.
std::vector<int32_t> indexList(const tinygltf::Model& model, int index, size_t vertexCount,
                               const std::string& what) {
  Elements e = elements(model, index, what);
  if (e.components != 1) unreadable(what + " is not a list of indices.");
  std::vector<int32_t> out(e.count);
  for (size_t i = 0; i < e.count; ++i) {
    const unsigned char* at = e.first + i * e.stride;
    uint32_t value;
    if (e.componentType == TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE) {
      value = *at;
    } else if (e.componentType == TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT) {
      uint16_t v;
      std::memcpy(&v, at, 2);
      value = v;
    } else if (e.componentType == TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT) {
      std::memcpy(&value, at, 4);
    } else {
      unreadable(what + " has indices of a type glTF does not allow.");
    }
    // This also makes the cast below fit: readParts has held the vertex count to kMaxVertices,
    // well under the largest int32_t.
    if (value >= vertexCount) unreadable(what + " names a vertex the mesh does not have.");
    out[i] = static_cast<int32_t>(value);
  }
  return out;
}

// `mesh` must be a valid index. An unnamed mesh 3 is called "mesh 3".
std::string meshName(const tinygltf::Model& model, int mesh) {
  const std::string& name = model.meshes[mesh].name;
  return name.empty() ? "mesh " + std::to_string(mesh) : name;
}

// Copies a mesh's triangle primitives into the node. One of another mode, compressed or without
// positions is skipped with a message, while inconsistent data refuses the whole model. Because of
// the skips, a part's place in node.parts can differ from the number in the messages.
void readParts(Reading& r, int meshIndex, GltfNode& node) {
  const auto& mesh = r.model.meshes[meshIndex];
  for (size_t p = 0; p < mesh.primitives.size(); ++p) {
    const auto& primitive = mesh.primitives[p];
    std::string what = meshName(r.model, meshIndex) + ", part " + std::to_string(p);
    // -1 is tinygltf's mark for a mode that is not set, and glTF's default is triangles.
    if (primitive.mode != kTriangles && primitive.mode != -1) {
      r.out.unsupported.push_back(what + ": only triangles are converted");
      continue;
    }
    // Has to come before the accessors are read: those of a compressed primitive may have no
    // buffer view, for which elements() would refuse the model.
    if (primitive.extensions.count("KHR_draco_mesh_compression")) {
      r.out.unsupported.push_back(what + ": Draco-compressed geometry");
      continue;
    }
    auto position = primitive.attributes.find("POSITION");
    if (position == primitive.attributes.end()) {
      r.out.warnings.push_back(what + " has no positions and was left out.");
      continue;
    }
    GltfPart part;
    part.points = floats(r.model, position->second, 3, what + " positions");
    size_t count = part.points.size() / 3;
    r.vertices += count;
    if (r.vertices > kMaxVertices) unreadable("the model has too many vertices.");
    if (auto n = primitive.attributes.find("NORMAL"); n != primitive.attributes.end()) {
      part.normals = floats(r.model, n->second, 3, what + " normals");
      if (part.normals.size() != part.points.size())
        unreadable(what + " has a normal count unlike its positions.");
    }
    if (auto t = primitive.attributes.find("TEXCOORD_0"); t != primitive.attributes.end()) {
      part.texcoords = floats(r.model, t->second, 2, what + " texture coordinates");
      if (part.texcoords.size() != count * 2)
        unreadable(what + " has a texture coordinate count unlike its positions.");
      // glTF counts v from the top of the image and USD from the bottom, so 0.25 becomes 0.75.
      for (size_t i = 1; i < part.texcoords.size(); i += 2)
        part.texcoords[i] = 1 - part.texcoords[i];
    }
    if (primitive.indices >= 0) {
      part.indices = indexList(r.model, primitive.indices, count, what + " indices");
    } else {
      // Without indices the vertices are used in order, as the list 0, 1, 2 and so on.
      part.indices.resize(count);
      for (size_t i = 0; i < count; ++i) part.indices[i] = static_cast<int32_t>(i);
    }
    r.indices += part.indices.size();
    if (r.indices > kMaxIndices) unreadable("the model has too many triangles.");
    // Checked after both branches, so it holds for unindexed vertices as well.
    if (part.indices.size() % 3)
      unreadable(what + " has a triangle list that does not divide by three.");
    // The size is cast to int so that -1, for no material, passes; compared as unsigned it would
    // look like a huge index. The -1 is handed on in part.material.
    if (primitive.material >= static_cast<int>(r.model.materials.size()))
      unreadable(what + " names a material the model does not have.");
    part.material = primitive.material;
    node.parts.push_back(std::move(part));
  }
}

// USD's row-major matrix with the translation in the last row is glTF's column-major list read
// as it is.
std::array<double, 16> nodeMatrix(const tinygltf::Node& node, const std::string& what) {
  std::array<double, 16> m{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  // A full matrix wins over separate values. Otherwise each missing value keeps its neutral start:
  // no shift, no rotation, scale 1.
  if (node.matrix.size() == 16) {
    for (size_t i = 0; i < 16; ++i) m[i] = node.matrix[i];
  } else {
    std::array<double, 3> t{0, 0, 0}, s{1, 1, 1};
    std::array<double, 4> q{0, 0, 0, 1};
    if (node.translation.size() == 3)
      std::copy(node.translation.begin(), node.translation.end(), t.begin());
    if (node.scale.size() == 3) std::copy(node.scale.begin(), node.scale.end(), s.begin());
    if (node.rotation.size() == 4) std::copy(node.rotation.begin(), node.rotation.end(), q.begin());
    auto [x, y, z, w] = q;
    // The usual matrix of a unit quaternion stored as x, y, z, w, with rows first here.
    double rotation[3][3] = {{1 - 2 * (y * y + z * z), 2 * (x * y - z * w), 2 * (x * z + y * w)},
                             {2 * (x * y + z * w), 1 - 2 * (x * x + z * z), 2 * (y * z - x * w)},
                             {2 * (x * z - y * w), 2 * (y * z + x * w), 1 - 2 * (x * x + y * y)}};
    // Scaling whole columns applies the scale before the rotation. For a quarter turn about z and
    // an x scale of 2, rotation[1][0] is 1, so m[1] is 2: the x axis ends up along y, twice as
    // long.
    for (int column = 0; column < 3; ++column)
      for (int row = 0; row < 3; ++row) m[column * 4 + row] = rotation[row][column] * s[column];
    for (int row = 0; row < 3; ++row) m[12 + row] = t[row];
  }
  // Testing the finished matrix covers both forms, including a bad value in the rotation or scale.
  for (double v : m)
    if (!std::isfinite(v)) unreadable(what + " has a placement that is not finite.");
  return m;
}

// Keeps one entry for each source material, in order, because part.material is an index into this
// list.
void readMaterials(const tinygltf::Model& model, GltfModel& out) {
  for (size_t i = 0; i < model.materials.size(); ++i) {
    const auto& source = model.materials[i];
    GltfMaterial material;
    material.name = source.name.empty() ? "material " + std::to_string(i) : source.name;
    const auto& pbr = source.pbrMetallicRoughness;
    auto clamped = [](double v) { return std::isfinite(v) ? std::clamp(v, 0.0, 1.0) : 0.0; };
    // Bounded by both sizes, so a short list leaves the remaining GltfMaterial defaults in place.
    for (size_t c = 0; c < 4 && c < pbr.baseColorFactor.size(); ++c)
      material.baseColor[c] = clamped(pbr.baseColorFactor[c]);
    material.metallic = clamped(pbr.metallicFactor);
    material.roughness = clamped(pbr.roughnessFactor);
    for (size_t c = 0; c < 3 && c < source.emissiveFactor.size(); ++c)
      material.emissive[c] = clamped(source.emissiveFactor[c]);
    // tinygltf gives -1 for a texture that is absent. The material gets one message, however many
    // textures it has.
    bool textured = pbr.baseColorTexture.index >= 0 || pbr.metallicRoughnessTexture.index >= 0 ||
                    source.normalTexture.index >= 0 || source.occlusionTexture.index >= 0 ||
                    source.emissiveTexture.index >= 0;
    if (textured) out.unsupported.push_back(material.name + ": textures are not converted yet");
    out.materials.push_back(std::move(material));
  }
}

// Nodes from the default scene's roots down, each once: a node listed twice or in a cycle is
// refused rather than followed forever.
void readNodes(Reading& r) {
  const auto& model = r.model;
  std::vector<int> roots;
  if (!model.scenes.empty()) {
    // A default scene that is not set or out of range falls back to the first.
    int scene =
        model.defaultScene >= 0 && static_cast<size_t>(model.defaultScene) < model.scenes.size()
            ? model.defaultScene
            : 0;
    roots = model.scenes[scene].nodes;
  } else {
    // Without scenes, the roots are the nodes that no other node lists as a child. A child number
    // out of range is passed over here and refused in the walk when its parent is reached.
    std::vector<bool> child(model.nodes.size());
    for (const auto& node : model.nodes)
      for (int c : node.children)
        if (c >= 0 && static_cast<size_t>(c) < child.size()) child[c] = true;
    for (size_t i = 0; i < model.nodes.size(); ++i)
      if (!child[i]) roots.push_back(static_cast<int>(i));
  }
  std::vector<bool> seen(model.nodes.size());
  // Grows in step with the output nodes, so a parent's depth is there before its children need it.
  std::vector<size_t> depth;                 // per output node
  std::vector<std::pair<int, int>> pending;  // node, parent in the output
  // Pushed in reverse because the last entry is taken first: roots 4 and 7 go on as 7, 4 and come
  // off as 4, 7. Children are pushed the same way, which keeps the file's order, depth first.
  for (auto it = roots.rbegin(); it != roots.rend(); ++it) pending.push_back({*it, -1});
  while (!pending.empty()) {
    auto [index, parent] = pending.back();
    pending.pop_back();
    if (index < 0 || static_cast<size_t>(index) >= model.nodes.size())
      unreadable("a node names a child the model does not have.");
    // Covers cycles and shared children alike; it follows the range check because `seen` is
    // indexed by the same number.
    if (seen[index]) unreadable("a node is placed more than once.");
    seen[index] = true;
    if (r.out.nodes.size() == kMaxNodes) unreadable("the model has too many nodes.");
    depth.push_back(parent < 0 ? 0 : depth[parent] + 1);
    // Equality is enough, as depth grows by one a level and the walk stops at the first node to
    // reach the limit.
    if (depth.back() == kMaxDepth) unreadable("its nodes nest too deeply.");
    const auto& source = model.nodes[index];
    GltfNode node;
    node.name = source.name;
    node.parent = parent;
    node.matrix = nodeMatrix(source, "node " + std::to_string(index));
    // readParts indexes the mesh list directly, so the number is checked here; -1 means no mesh.
    if (source.mesh >= static_cast<int>(model.meshes.size()))
      unreadable("a node names a mesh the model does not have.");
    if (source.mesh >= 0) readParts(r, source.mesh, node);
    // The node and its mesh are kept, just without the deformation.
    if (source.skin >= 0)
      r.out.unsupported.push_back("node " + std::to_string(index) + ": skinning");
    // Children refer to their parent by its place in the output, not by its number in the file, so
    // it is noted before the push.
    int self = static_cast<int>(r.out.nodes.size());
    r.out.nodes.push_back(std::move(node));
    for (auto c = source.children.rbegin(); c != source.children.rend(); ++c)
      pending.push_back({*c, self});
  }
}

}  // namespace

GltfModel readGltfModel(const std::string& bytes, bool binary, const GltfFileReader& files) {
  // Keeps the size within the unsigned int that tinygltf takes.
  if (bytes.size() > UINT32_MAX / 2) unreadable("the file is too large.");
  if (binary) checkContainer(bytes);
  tinygltf::TinyGLTF loader;
  loader.SetImageLoader(keepImage, nullptr);
  tinygltf::FsCallbacks fs{};
  // Asks the reader for the whole file and drops the bytes, so a file may be fetched once for this
  // test and again for its contents.
  fs.FileExists = [](const std::string& uri, void* user) {
    return (*static_cast<const GltfFileReader*>(user))(uri).has_value();
  };
  // Paths reach the caller's reader unexpanded.
  fs.ExpandFilePath = [](const std::string& path, void*) { return path; };
  fs.ReadWholeFile = [](std::vector<unsigned char>* out, std::string* err, const std::string& uri,
                        void* user) {
    auto data = (*static_cast<const GltfFileReader*>(user))(uri);
    if (!data) {
      if (err) *err += uri + " was not found.\n";
      return false;
    }
    out->assign(data->begin(), data->end());
    return true;
  };
  fs.WriteWholeFile = [](std::string*, const std::string&, const std::vector<unsigned char>&,
                         void*) { return false; };
  // The cast only fits the reader into a void*; the callbacks turn it back to const. `files` has
  // to last through the load.
  fs.user_data = const_cast<GltfFileReader*>(&files);
  loader.SetFsCallbacks(fs);
  tinygltf::Model model;
  std::string error, warning;
  bool ok;
  try {
    ok = binary ? loader.LoadBinaryFromMemory(&model, &error, &warning,
                                              reinterpret_cast<const unsigned char*>(bytes.data()),
                                              static_cast<unsigned int>(bytes.size()), "")
                : loader.LoadASCIIFromString(&model, &error, &warning, bytes.data(),
                                             static_cast<unsigned int>(bytes.size()), "");
  } catch (const std::exception& e) {
    // Gives an exception from the parser the same 422 answer as other unreadable input.
    unreadable(e.what());
  }
  // tinygltf may report several lines, of which the first is shown; without a line break the whole
  // text is.
  if (!ok) unreadable(error.empty() ? "its JSON is malformed." : error.substr(0, error.find('\n')));
  GltfModel out;
  // The exempt extension only scales how bright emission is, so the model still reads without it.
  // Others are reported, and the read goes on.
  for (const auto& name : model.extensionsRequired)
    if (name != "KHR_materials_emissive_strength")
      out.unsupported.push_back("required extension " + name);
  if (!model.animations.empty()) out.unsupported.push_back("animations");
  readMaterials(model, out);
  // Holds references to both, so `model` and `out` must outlive it.
  Reading reading{model, out};
  readNodes(reading);
  return out;
}

}  // namespace usd::runtime
