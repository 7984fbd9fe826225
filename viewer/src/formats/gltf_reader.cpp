// glTF and GLB with tinygltf. Buffers and images come from the file list (or data URIs, or the
// GLB's own chunk); every index and range tinygltf hands over is checked here before it is
// followed, since tinygltf checks few of them itself.
#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "deps/tiny_gltf_configured.hpp"
#include "formats/material_images.hpp"
#include "formats/readers.hpp"
#include "model/model_error.hpp"
#include "nlohmann/json.hpp"

namespace viewer {

namespace {

using Json = nlohmann::json;

// Meshes placed by nodes; beyond this the file is refused.

[[noreturn]] void gltfFault(const std::string& what) {
  throw ModelError("error while reading a glTF file: " + what);
}

// Shared by prepare and bufferView, so that missing bytes read the same whether they are noticed
// before or after tinygltf has parsed the file.
constexpr const char* kMissingBufferData = "the .gltf file contain missing buffer data";

// The GLB container's JSON chunk; the rest of the container is left to tinygltf.
std::string_view glbJson(ByteView bytes) {
  // The 12-byte header and the first chunk's 8-byte header make 20 bytes. Testing the size first
  // keeps the reads at 0, 12 and 16 in range and keeps size - 20 below from wrapping; in a
  // 100-byte file the JSON may take at most 80.
  if (bytes.size() < 20 || readLittle<uint32_t>(bytes.data()) != 0x46546C67)
    gltfFault("not a GLB file");
  uint64_t length = readLittle<uint32_t>(bytes.data() + 12);
  if (readLittle<uint32_t>(bytes.data() + 16) != 0x4E4F534A || length > bytes.size() - 20)
    gltfFault("the GLB file has no complete JSON chunk");
  return asText(bytes.subspan(20, length));
}

// A missing member takes the fallback, but one that is present has to be a non-negative whole
// number: -1, 1.5 and "12" in quotes are all refused, so callers can compare in unsigned
// arithmetic.
uint64_t unsignedMember(const Json& object, const char* key, uint64_t fallback) {
  auto it = object.find(key);
  if (it == object.end()) return fallback;
  if (!it->is_number_unsigned()) gltfFault(std::string("a bad \"") + key + "\"");
  return it->get<uint64_t>();
}

// tinygltf asks its file callbacks for a buffer by its own decoding of the URI: percent escapes and
// "+" as a space.
std::string tinygltfDecoding(const std::string& uri) {
  // A character that is no hex digit counts as 0, so "%4G" becomes the byte 0x40. The result
  // serves as a lookup key and has to equal tinygltf's own decoding byte for byte, even for
  // malformed escapes.
  auto hex = [](char c) -> unsigned {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return 0;
  };
  std::string out;
  for (size_t i = 0; i < uri.size(); ++i) {
    if (uri[i] == '+') {
      // An escape needs both digits: "a%20b" becomes "a b", while the cut-off "a%2" is kept as
      // written.
      out += ' ';
    } else if (uri[i] == '%' && uri.size() > i + 2) {
      out += static_cast<char>((hex(uri[i + 1]) << 4) | hex(uri[i + 2]));
      i += 2;
    } else {
      out += uri[i];
    }
  }
  return out;
}

bool isDataUri(std::string_view uri) { return uri.substr(0, 5) == "data:"; }

// Checks what tinygltf would follow unchecked (buffer views against their buffers, image buffer
// views) and finds each external buffer in the file list, by the name tinygltf will ask for.
std::map<std::string, const std::vector<uint8_t>*> prepare(const FileList& files,
                                                           std::string_view json, bool binary) {
  // With exceptions switched off, the parser reports bad JSON as a discarded value, which is
  // turned into a ModelError here.
  Json root = Json::parse(json, nullptr, false);
  if (root.is_discarded() || !root.is_object()) gltfFault("its JSON cannot be parsed");
  std::map<std::string, const std::vector<uint8_t>*> buffers;
  std::vector<uint64_t> bufferLengths;
  if (auto list = root.find("buffers"); list != root.end() && list->is_array()) {
    for (const Json& buffer : *list) {
      if (!buffer.is_object()) gltfFault("a buffer that is not an object");
      // Recorded for each buffer before any `continue`, so that positions in bufferLengths match
      // the buffer numbers the views use. This is the declared length; bufferView checks the bytes
      // really loaded.
      bufferLengths.push_back(unsignedMember(buffer, "byteLength", 0));
      auto uri = buffer.find("uri");
      if (uri == buffer.end() || !uri->is_string()) {
        // In a GLB, a buffer without a URI can take its bytes from the container's own chunk; a
        // text file has no such chunk.
        if (!binary) throw ModelError(kMissingBufferData);
        continue;
      }
      std::string text = uri->get<std::string>();
      if (isDataUri(text)) continue;
      // The file list is asked with the URI as written, while the map entry goes under the decoded
      // name: "my%20part.bin" is stored as "my part.bin". The map only points at the bytes, so
      // `files` has to outlive it.
      const auto* bytes = files.find(text);
      if (!bytes) throw ModelError(text + " not loaded");
      buffers[tinygltfDecoding(text)] = bytes;
    }
  }
  std::vector<bool> viewsOfImages;
  if (auto list = root.find("bufferViews"); list != root.end() && list->is_array()) {
    for (const Json& view : *list) {
      if (!view.is_object()) gltfFault("a buffer view that is not an object");
      // A view that names no buffer gets UINT64_MAX, which fails the range test below like any
      // other bad number.
      uint64_t buffer = unsignedMember(view, "buffer", UINT64_MAX);
      uint64_t offset = unsignedMember(view, "byteOffset", 0);
      uint64_t length = unsignedMember(view, "byteLength", 0);
      // The offset is tested before it is subtracted, so nothing wraps: in a buffer of 100 bytes,
      // offset 60 leaves 40, and a length of 50 is refused.
      if (buffer >= bufferLengths.size() || offset > bufferLengths[buffer] ||
          length > bufferLengths[buffer] - offset)
        gltfFault("a buffer view outside its buffer");
    }
  }
  return buffers;
}

struct Captured {
  std::map<int, std::vector<uint8_t>> encodedImages;  // data-URI and buffer-view images
};

// Keeps the encoded bytes; images are decoded later, and only those a material uses.
bool captureImage(tinygltf::Image*, const int index, std::string*, std::string*, int, int,
                  const unsigned char* bytes, int size, void* user) {
  auto* captured = static_cast<Captured*>(user);
  // The bytes are copied under the image's index, where GltfScene::image looks them up; a negative
  // size stores an empty entry. Returning true lets tinygltf go on with the file.
  captured->encodedImages[index].assign(bytes, bytes + std::max(size, 0));
  return true;
}

// Collects six bits per character and writes three bytes after each fourth: "TWFu" gives 19, 22,
// 5, 46, which is 0x4D616E, or "Man". Both the standard and the URL alphabet are accepted, "="
// ends the text, and other characters such as line breaks are skipped.
std::vector<uint8_t> base64Decode(std::string_view text) {
  std::vector<uint8_t> out;
  uint32_t bits = 0;
  int count = 0;
  for (char c : text) {
    int value;
    if (c >= 'A' && c <= 'Z')
      value = c - 'A';
    else if (c >= 'a' && c <= 'z')
      value = c - 'a' + 26;
    else if (c >= '0' && c <= '9')
      value = c - '0' + 52;
    else if (c == '+' || c == '-')
      value = 62;
    else if (c == '/' || c == '_')
      value = 63;
    else if (c == '=')
      break;
    else
      continue;
    bits = (bits << 6) | static_cast<uint32_t>(value);
    if (++count == 4) {
      out.insert(out.end(), {uint8_t(bits >> 16), uint8_t(bits >> 8), uint8_t(bits)});
      bits = 0;
      count = 0;
    }
  }
  // Two characters left over hold 12 bits, of which the top 8 are a byte; three hold 18 and give
  // two bytes. "TQ==" leaves 19 and 16, so 1232 >> 4 = 77, "M". A single leftover character is too
  // short for a byte and is dropped.
  if (count == 2) out.push_back(uint8_t(bits >> 4));
  if (count == 3) out.insert(out.end(), {uint8_t(bits >> 10), uint8_t(bits >> 2)});
  return out;
}

// An unknown type gives 0, which no caller lists among its allowed widths, so readAccessor refuses
// it.
int componentCount(int type) {
  switch (type) {
    case TINYGLTF_TYPE_SCALAR:
      return 1;
    case TINYGLTF_TYPE_VEC2:
      return 2;
    case TINYGLTF_TYPE_VEC3:
      return 3;
    case TINYGLTF_TYPE_VEC4:
      return 4;
    case TINYGLTF_TYPE_MAT2:
      return 4;
    case TINYGLTF_TYPE_MAT3:
      return 9;
    case TINYGLTF_TYPE_MAT4:
      return 16;
    default:
      return 0;
  }
}

// An unknown component type gives 0, which readAccessor refuses before the size is used as a
// stride or a divisor.
int componentSize(int componentType) {
  switch (componentType) {
    case TINYGLTF_COMPONENT_TYPE_BYTE:
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE:
      return 1;
    case TINYGLTF_COMPONENT_TYPE_SHORT:
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT:
      return 2;
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT:
    case TINYGLTF_COMPONENT_TYPE_FLOAT:
      return 4;
    default:
      return 0;
  }
}

// Reads one component, scaling normalized integers to 0..1 or -1..1. Signed types have one value
// more below zero, hence the clamp: the byte -128 would give -1.008 and becomes -1. Callers check
// the type and the range first; the default case reads a float.
double component(const uint8_t* at, int componentType, bool normalized) {
  switch (componentType) {
    case TINYGLTF_COMPONENT_TYPE_BYTE: {
      double v = readLittle<int8_t>(at);
      return normalized ? std::max(v / 127.0, -1.0) : v;
    }
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE: {
      double v = readLittle<uint8_t>(at);
      return normalized ? v / 255.0 : v;
    }
    case TINYGLTF_COMPONENT_TYPE_SHORT: {
      double v = readLittle<int16_t>(at);
      return normalized ? std::max(v / 32767.0, -1.0) : v;
    }
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT: {
      double v = readLittle<uint16_t>(at);
      return normalized ? v / 65535.0 : v;
    }
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT:
      return readLittle<uint32_t>(at);
    default:
      return readLittle<float>(at);
  }
}

// Converts a parsed model into a Scene. build walks the nodes of one glTF scene, and meshes,
// materials and images are converted when first reached, so what nothing refers to stays out. Each
// object serves a single build, which moves the scene out.
class GltfScene {
 public:
  GltfScene(const tinygltf::Model& model, const FileList& files, Captured& captured)
      : model_(model), captured_(captured), images_(files, scene_) {
    for (const auto& buffer : model.buffers) totalBufferBytes_ += buffer.data.size();
  }

  Scene build() {
    // Only extensions the file requires are refused here; one that is merely used does not stop
    // the file.
    for (const std::string& extension : model_.extensionsRequired) {
      if (extension == "KHR_draco_mesh_compression" || extension == "EXT_meshopt_compression" ||
          extension == "KHR_meshopt_compression")
        gltfFault("it needs " + extension + ", which the viewer cannot decode");
    }
    if (model_.scenes.empty()) return std::move(scene_);
    // A default scene that is missing or out of range falls back to the first, which exists
    // because an empty list has returned already.
    int sceneIndex = model_.defaultScene;
    if (sceneIndex < 0 || static_cast<size_t>(sceneIndex) >= model_.scenes.size()) sceneIndex = 0;
    placeNodes(model_.scenes[sceneIndex].nodes);
    return std::move(scene_);
  }

 private:
  template <class T>
  static const T& item(const std::vector<T>& list, int index, const char* what) {
    // The sign is tested before the cast, since -1 as size_t would be a huge number. References
    // out of the JSON go through here before they are followed.
    if (index < 0 || static_cast<size_t>(index) >= list.size())
      gltfFault(std::string("a reference to a missing ") + what);
    return list[static_cast<size_t>(index)];
  }

  // Depth-first without recursion, so that a deep hierarchy cannot exhaust the stack; a node
  // reached twice (a cycle, or two parents) is refused.
  void placeNodes(const std::vector<int>& roots) {
    std::vector<bool> seen(model_.nodes.size());
    std::vector<std::pair<int, Mat4>> pending;
    // The stack gives back the last entry first, so roots and children are pushed in reverse: with
    // roots 4 and 7, node 4 and its whole subtree are placed before 7.
    for (auto it = roots.rbegin(); it != roots.rend(); ++it) pending.push_back({*it, Mat4()});
    while (!pending.empty()) {
      // This copies the entry; a reference into the vector would dangle after pop_back.
      auto [index, parent] = pending.back();
      pending.pop_back();
      const tinygltf::Node& node = item(model_.nodes, index, "node");
      // item has already checked the index, so it is in range for `seen`. Refusing a second visit
      // is also what makes the loop end on a cycle.
      if (seen[index]) gltfFault("its node hierarchy is not a tree");
      seen[index] = true;
      // The local transform applies first and the parent's after it, so the order of the product
      // matters.
      Mat4 world = parent * localTransform(node);
      if (node.mesh >= 0) {
        const tinygltf::Mesh& mesh = item(model_.meshes, node.mesh, "mesh");
        for (size_t p = 0; p < mesh.primitives.size(); ++p) {
          int built = primitiveMesh(node.mesh, p);
          if (built < 0) continue;
          // The limit counts placements, not distinct meshes: a mesh used by a thousand nodes is
          // built once but counts a thousand times for each primitive.
          if (scene_.instances.size() >= kMaxPlacements)
            gltfFault("it places more than " + std::to_string(kMaxPlacements) + " meshes");
          scene_.instances.push_back({static_cast<uint32_t>(built), world});
        }
      }
      for (auto it = node.children.rbegin(); it != node.children.rend(); ++it)
        pending.push_back({*it, world});
    }
  }

  static Mat4 localTransform(const tinygltf::Node& node) {
    Mat4 m;
    // A full matrix takes precedence over scale, rotation and translation. glTF lists it column by
    // column and the values are copied in that order, so Mat4 has to store its elements the same
    // way.
    if (node.matrix.size() == 16) {
      for (int i = 0; i < 16; ++i) m.m[i] = static_cast<float>(node.matrix[i]);
      return m;
    }
    // Scale goes on the diagonal, rotation is multiplied from the left, and translation is written
    // last into the fourth column, which gives translation * rotation * scale. Writing the
    // translation before the rotation would turn it as well.
    if (node.scale.size() == 3) {
      for (int i = 0; i < 3; ++i) m.at(i, i) = static_cast<float>(node.scale[i]);
    }
    if (node.rotation.size() == 4) {
      // glTF stores the quaternion as x, y, z, w. A quarter turn about z is (0, 0, 0.707, 0.707):
      // element (0, 0) becomes 1 - 2 * 0.5 = 0 and (1, 0) becomes 2 * 0.5 = 1, so the x axis lands
      // on y.
      double x = node.rotation[0], y = node.rotation[1], z = node.rotation[2], w = node.rotation[3];
      Mat4 r;
      r.at(0, 0) = float(1 - 2 * (y * y + z * z)), r.at(0, 1) = float(2 * (x * y - z * w)),
              r.at(0, 2) = float(2 * (x * z + y * w));
      r.at(1, 0) = float(2 * (x * y + z * w)), r.at(1, 1) = float(1 - 2 * (x * x + z * z)),
              r.at(1, 2) = float(2 * (y * z - x * w));
      r.at(2, 0) = float(2 * (x * z - y * w)), r.at(2, 1) = float(2 * (y * z + x * w)),
              r.at(2, 2) = float(1 - 2 * (x * x + y * y));
      m = r * m;
    }
    if (node.translation.size() == 3) {
      for (int i = 0; i < 3; ++i) m.at(i, 3) = static_cast<float>(node.translation[i]);
    }
    return m;
  }

  // The scene mesh of one primitive, built on first use; -1 for a primitive without positions.
  int primitiveMesh(int meshIndex, size_t primitiveIndex) {
    // The same primitive placed by several nodes shares one scene mesh. A result of -1 is
    // remembered too. placeNodes has checked both indices, so they are followed directly below.
    auto key = std::make_pair(meshIndex, primitiveIndex);
    if (auto it = built_.find(key); it != built_.end()) return it->second;
    const tinygltf::Primitive& primitive = model_.meshes[meshIndex].primitives[primitiveIndex];
    int index = -1;
    if (primitive.attributes.count("POSITION")) {
      Mesh mesh = readPrimitive(primitive);
      mesh.finish();
      // Taken just before the push, so it is the position the mesh gets; skipped primitives leave
      // no gap, and scene indices can differ from the file's.
      index = static_cast<int>(scene_.meshes.size());
      scene_.meshes.push_back(std::move(mesh));
    }
    built_.emplace(key, index);
    return index;
  }

  Mesh readPrimitive(const tinygltf::Primitive& primitive) {
    Mesh mesh;
    int positions = primitive.attributes.at("POSITION");
    mesh.positions = readAccessor(positions, {3});
    // The positions set the vertex count that the other attributes and the indices are held to.
    size_t vertices = mesh.positions.size() / 3;
    // An absent attribute gives an empty list; a present one must have one element per vertex. Its
    // width comes from the accessor, which readAccessor has validated by then, so the division is
    // by an allowed, non-zero width.
    auto attribute = [&](const char* name,
                         std::initializer_list<int> widths) -> std::vector<float> {
      auto it = primitive.attributes.find(name);
      if (it == primitive.attributes.end()) return {};
      std::vector<float> values = readAccessor(it->second, widths);
      int width = componentCount(model_.accessors[it->second].type);
      if (values.size() / width != vertices)
        gltfFault(std::string("its ") + name + " count differs from its positions");
      return values;
    };
    mesh.normals = attribute("NORMAL", {3});
    mesh.texcoords = attribute("TEXCOORD_0", {2});
    std::vector<float> colors = attribute("COLOR_0", {3, 4});
    // Colors are kept four wide, so RGB gets an alpha of 1: two vertices with 6 values become 8.
    // The count was checked by then, so three values per vertex can only mean an RGB accessor.
    if (!colors.empty() && colors.size() == vertices * 3) {
      mesh.colors.reserve(vertices * 4);
      for (size_t v = 0; v < vertices; ++v)
        mesh.colors.insert(mesh.colors.end(),
                           {colors[v * 3], colors[v * 3 + 1], colors[v * 3 + 2], 1});
    } else {
      mesh.colors = std::move(colors);
    }
    std::vector<uint32_t> indices;
    bool indexed = primitive.indices >= 0;
    if (indexed) {
      std::vector<float> read = readAccessor(primitive.indices, {1}, true);
      indices.reserve(read.size());
      for (float value : read) {
        // The highest index accepted is one below the vertex count, such as 23 for 24 vertices.
        // Checking here means the strip and fan conversion only rearranges valid indices.
        if (!(value >= 0 && value < static_cast<float>(vertices)))
          gltfFault("an index beyond its " + std::to_string(vertices) + " vertices");
        indices.push_back(static_cast<uint32_t>(value));
      }
    }
    // primitiveOf may replace the indices with a triangle list, so it has to run before they are
    // moved into the mesh.
    mesh.primitive = primitiveOf(primitive.mode, indexed, vertices, indices);
    mesh.indices = std::move(indices);
    if (primitive.material >= 0) mesh.material = material(primitive.material);
    return mesh;
  }

  // Strips and fans become triangle lists, so that every triangle mesh counts its triangles alike.
  static Primitive primitiveOf(int mode, bool indexed, size_t vertices,
                               std::vector<uint32_t>& indices) {
    switch (mode) {
      case TINYGLTF_MODE_POINTS:
        return Primitive::Points;
      case TINYGLTF_MODE_LINE:
        return Primitive::Lines;
      case TINYGLTF_MODE_LINE_LOOP:
        return Primitive::LineLoop;
      case TINYGLTF_MODE_LINE_STRIP:
        return Primitive::LineStrip;
      // A mode left unset means triangles, which is glTF's default.
      case -1:
      case TINYGLTF_MODE_TRIANGLES:
        return Primitive::Triangles;
      case TINYGLTF_MODE_TRIANGLE_STRIP:
      case TINYGLTF_MODE_TRIANGLE_FAN: {
        // Without indices, the vertices are numbered 0, 1, 2 and so on, so both cases share the
        // loop below and the mesh ends up indexed.
        std::vector<uint32_t> order = indexed ? indices : std::vector<uint32_t>();
        if (!indexed) {
          order.resize(vertices);
          for (size_t i = 0; i < vertices; ++i) order[i] = static_cast<uint32_t>(i);
        }
        std::vector<uint32_t> list;
        // A fan over 0, 1, 2, 3 gives (0, 1, 2) and (0, 2, 3). A strip gives (0, 1, 2) and (2, 1,
        // 3): each odd triangle swaps its first two corners, because a strip alternates its
        // winding and the faces would otherwise point opposite ways. Fewer than three entries give
        // no triangle.
        for (size_t i = 2; i < order.size(); ++i) {
          if (mode == TINYGLTF_MODE_TRIANGLE_FAN)
            list.insert(list.end(), {order[0], order[i - 1], order[i]});
          else if (i % 2 == 0)
            list.insert(list.end(), {order[i - 2], order[i - 1], order[i]});
          else
            list.insert(list.end(), {order[i - 1], order[i - 2], order[i]});
        }
        indices = std::move(list);
        return Primitive::Triangles;
      }
      default:
        gltfFault("an unknown primitive mode " + std::to_string(mode));
    }
  }

  // An accessor's values as floats, `widths` naming the component counts allowed. Counts are
  // checked against the bytes their buffer views hold before anything is allocated.
  std::vector<float> readAccessor(int index, std::initializer_list<int> widths,
                                  bool indices = false) {
    const tinygltf::Accessor& accessor = item(model_.accessors, index, "accessor");
    int width = componentCount(accessor.type);
    int size = componentSize(accessor.componentType);
    if (std::find(widths.begin(), widths.end(), width) == widths.end() || size == 0)
      gltfFault("an accessor of the wrong type");
    bool integerIndices = accessor.componentType == TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE ||
                          accessor.componentType == TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT ||
                          accessor.componentType == TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT;
    // Indices must be an unsigned integer type. Other data may use any known type but the 32-bit
    // integer, which is allowed for indices alone.
    if (indices ? !integerIndices : accessor.componentType == TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT)
      gltfFault("an accessor of the wrong component type");
    uint64_t count = accessor.count;
    uint64_t element = uint64_t(width) * uint64_t(size);
    std::vector<float> out;
    if (accessor.bufferView < 0) {
      // Zeros, perhaps overlaid by sparse values; no more of them than the buffers hold bytes.
      if (count > totalBufferBytes_) gltfFault("an accessor larger than its data");
      out.assign(count * width, 0.0f);
    } else {
      ByteView view = bufferView(accessor.bufferView);
      uint64_t stride = model_.bufferViews[accessor.bufferView].byteStride;
      // A stride of 0 means tightly packed elements, 12 bytes for a vector of three floats. An
      // explicit stride may be larger, for interleaved attributes, but not smaller than an
      // element.
      if (stride == 0) stride = element;
      if (stride < element || accessor.byteOffset > view.size())
        gltfFault("an accessor outside its buffer view");
      uint64_t room = view.size() - accessor.byteOffset;
      // The last element needs no full stride after it. With 96 bytes of room, elements of 12 and
      // a stride of 16, (96 - 12) / 16 = 5, so 6 elements fit and the last ends at byte 92.
      // Dividing avoids a product of count and stride that could overflow, and the room test comes
      // first so the subtraction cannot wrap.
      if (count > 0 && (room < element || (count - 1) > (room - element) / stride))
        gltfFault("an accessor outside its buffer view");
      out.resize(count * width);
      const uint8_t* at = view.data() + accessor.byteOffset;
      for (uint64_t i = 0; i < count; ++i, at += stride) {
        for (int c = 0; c < width; ++c)
          out[i * width + c] = static_cast<float>(
              component(at + c * size, accessor.componentType, accessor.normalized));
      }
    }
    // The sparse values come last, since they overwrite elements of the base data or of the zeros.
    if (accessor.sparse.isSparse) applySparse(accessor, width, size, out);
    return out;
  }

  void applySparse(const tinygltf::Accessor& accessor, int width, int size,
                   std::vector<float>& out) {
    const auto& sparse = accessor.sparse;
    // Negative counts and offsets are refused before the casts to unsigned below would turn them
    // into huge numbers.
    if (sparse.count < 0 || static_cast<uint64_t>(sparse.count) > accessor.count ||
        sparse.indices.byteOffset < 0 || sparse.values.byteOffset < 0)
      gltfFault("a bad sparse accessor");
    uint64_t count = static_cast<uint64_t>(sparse.count);
    int indexType = sparse.indices.componentType;
    if (indexType != TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE &&
        indexType != TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT &&
        indexType != TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT)
      gltfFault("a bad sparse accessor");
    int indexSize = componentSize(indexType);
    ByteView indexView = bufferView(sparse.indices.bufferView);
    ByteView valueView = bufferView(sparse.values.bufferView);
    uint64_t element = uint64_t(width) * uint64_t(size);
    // Each offset is tested before it is subtracted, and the counts are compared by division so
    // that they cannot overflow: 40 bytes of three-float values hold 40 / 12 = 3, so a count of 4
    // is refused.
    if (uint64_t(sparse.indices.byteOffset) > indexView.size() ||
        count > (indexView.size() - sparse.indices.byteOffset) / indexSize ||
        uint64_t(sparse.values.byteOffset) > valueView.size() ||
        count > (valueView.size() - sparse.values.byteOffset) / element)
      gltfFault("a sparse accessor outside its buffer views");
    for (uint64_t i = 0; i < count; ++i) {
      // A double holds every 32-bit integer exactly, so an index passes through component
      // unchanged.
      uint64_t target = static_cast<uint64_t>(
          component(indexView.data() + sparse.indices.byteOffset + i * indexSize,
                    sparse.indices.componentType, false));
      if (target >= accessor.count) gltfFault("a sparse index beyond its accessor");
      // Sparse values are packed without a stride and share the accessor's component type and
      // scaling. If an index occurs twice, the later value stays.
      const uint8_t* value = valueView.data() + sparse.values.byteOffset + i * element;
      for (int c = 0; c < width; ++c)
        out[target * width + c] = static_cast<float>(
            component(value + c * size, accessor.componentType, accessor.normalized));
    }
  }

  ByteView bufferView(int index) {
    const tinygltf::BufferView& view = item(model_.bufferViews, index, "buffer view");
    const tinygltf::Buffer& buffer = item(model_.buffers, view.buffer, "buffer");
    // prepare compared the view with the buffer's declared length; this compares it with the bytes
    // tinygltf really holds. The result points into the model's buffer and copies nothing.
    if (view.byteOffset > buffer.data.size() ||
        view.byteLength > buffer.data.size() - view.byteOffset)
      throw ModelError(kMissingBufferData);
    return ByteView(buffer.data).subspan(view.byteOffset, view.byteLength);
  }

  // Returns the position in scene_.materials, not the glTF index: if material 5 is the first one
  // used, it becomes 0. Later requests find it in materials_.
  int material(int index) {
    if (auto it = materials_.find(index); it != materials_.end()) return it->second;
    const tinygltf::Material& from = item(model_.materials, index, "material");
    Material material;
    const auto& pbr = from.pbrMetallicRoughness;
    // The loop stops at the shorter of the two lists, so channels the model does not give keep
    // Material's defaults.
    for (size_t i = 0; i < 4 && i < pbr.baseColorFactor.size(); ++i)
      material.baseColor[i] = static_cast<float>(pbr.baseColorFactor[i]);
    material.metallic = static_cast<float>(std::clamp(pbr.metallicFactor, 0.0, 1.0));
    material.roughness = static_cast<float>(std::clamp(pbr.roughnessFactor, 0.0, 1.0));
    for (size_t i = 0; i < 3 && i < from.emissiveFactor.size(); ++i)
      material.emissive[i] = static_cast<float>(from.emissiveFactor[i]);
    if (auto strength = from.extensions.find("KHR_materials_emissive_strength");
        strength != from.extensions.end() && strength->second.Has("emissiveStrength")) {
      // The strength multiplies the emissive color set just above and may take it past 1: a
      // channel of 0.5 with strength 4 becomes 2.
      double factor = strength->second.Get("emissiveStrength").GetNumberAsDouble();
      for (float& channel : material.emissive) channel *= static_cast<float>(factor);
    }
    material.unlit = from.extensions.count("KHR_materials_unlit") > 0;
    // Any other alpha mode leaves the Material's default in place.
    if (from.alphaMode == "MASK") material.alphaMode = AlphaMode::Mask;
    if (from.alphaMode == "BLEND") material.alphaMode = AlphaMode::Blend;
    material.alphaCutoff = static_cast<float>(from.alphaCutoff);
    material.doubleSided = from.doubleSided;
    material.normalScale = static_cast<float>(from.normalTexture.scale);
    material.occlusionStrength = static_cast<float>(from.occlusionTexture.strength);
    material.baseColorTexture = texture(pbr.baseColorTexture.index, pbr.baseColorTexture.texCoord);
    material.metallicRoughnessTexture =
        texture(pbr.metallicRoughnessTexture.index, pbr.metallicRoughnessTexture.texCoord);
    material.normalTexture = texture(from.normalTexture.index, from.normalTexture.texCoord);
    material.occlusionTexture =
        texture(from.occlusionTexture.index, from.occlusionTexture.texCoord);
    material.emissiveTexture = texture(from.emissiveTexture.index, from.emissiveTexture.texCoord);
    int out = static_cast<int>(scene_.materials.size());
    scene_.materials.push_back(material);
    materials_.emplace(index, out);
    return out;
  }

  // Only the first texture coordinates are read; a texture on others is left out.
  TextureRef texture(int index, int texCoord) {
    TextureRef ref;
    // A reference returned unchanged stands for no texture.
    if (index < 0 || texCoord != 0) return ref;
    const tinygltf::Texture& texture = item(model_.textures, index, "texture");
    int source = texture.source;
    // The WebP image, when named, replaces the plain source. Its number is compared as a double
    // before the cast, since converting an out-of-range double to int is undefined; a number out
    // of range leaves the plain source in use.
    if (auto webp = texture.extensions.find("EXT_texture_webp");
        webp != texture.extensions.end() && webp->second.Has("source")) {
      double value = webp->second.Get("source").GetNumberAsDouble();
      if (value >= 0 && value < static_cast<double>(model_.images.size()))
        source = static_cast<int>(value);
    }
    if (source < 0) return ref;  // only a compressed image this viewer does not decode
    ref.image = image(source);
    if (texture.sampler >= 0) {
      const tinygltf::Sampler& sampler = item(model_.samplers, texture.sampler, "sampler");
      // A filter or wrap value outside the listed ones keeps the sampler's default instead of
      // refusing the file.
      auto allowed = [](int value, std::initializer_list<int> values, int fallback) {
        return std::find(values.begin(), values.end(), value) != values.end() ? value : fallback;
      };
      ref.sampler.magFilter = allowed(sampler.magFilter, {0x2600, 0x2601}, ref.sampler.magFilter);
      ref.sampler.minFilter =
          allowed(sampler.minFilter, {0x2600, 0x2601, 0x2700, 0x2701, 0x2702, 0x2703},
                  ref.sampler.minFilter);
      ref.sampler.wrapS = allowed(sampler.wrapS, {0x812F, 0x8370, 0x2901}, ref.sampler.wrapS);
      ref.sampler.wrapT = allowed(sampler.wrapT, {0x812F, 0x8370, 0x2901}, ref.sampler.wrapT);
    }
    return ref;
  }

  // Bytes captured during parsing are tried first, then a data URI still in the model, then the
  // file list. decoded_ keeps the result, so an image shared by several textures is decoded once.
  int image(int index) {
    if (auto it = decoded_.find(index); it != decoded_.end()) return it->second;
    const tinygltf::Image& image = item(model_.images, index, "image");
    std::string name = image.uri.empty() ? "image " + std::to_string(index) : image.uri;
    int out;
    if (auto captured = captured_.encodedImages.find(index);
        captured != captured_.encodedImages.end()) {
      out = push(decodeImage(captured->second, name));
    } else if (isDataUri(image.uri)) {
      size_t comma = image.uri.find(',');
      // Only the part before the comma describes the encoding, so the marker is searched there and
      // not in the data.
      if (comma == std::string::npos ||
          image.uri.substr(0, comma).find(";base64") == std::string::npos)
        gltfFault("an image data URI that is not base64");
      // The fixed name stands in for the URI, which here holds the whole encoded image.
      out = push(decodeImage(base64Decode(std::string_view(image.uri).substr(comma + 1)),
                             "an inline image"));
    } else if (!image.uri.empty()) {
      out = images_.image(image.uri);
    } else {
      // gltfFault does not return, so `out` is set on each path that reaches the lines below.
      gltfFault("an image without data");
    }
    decoded_.emplace(index, out);
    return out;
  }

  int push(Image image) {
    scene_.images.push_back(std::move(image));
    return static_cast<int>(scene_.images.size()) - 1;
  }

  const tinygltf::Model& model_;
  Captured& captured_;
  Scene scene_;
  // Built from a reference to scene_, so scene_ has to stay declared before it.
  MaterialImages images_;
  // Bytes of all loaded buffers together, the upper limit for an accessor that has no buffer view.
  uint64_t totalBufferBytes_ = 0;
  // These three maps lead from the file's indices to positions in the scene's lists; -1 in built_
  // marks a primitive that was skipped.
  std::map<std::pair<int, size_t>, int> built_;
  std::map<int, int> materials_;
  std::map<int, int> decoded_;
};

}  // namespace

Scene readGltf(const FileList& files, std::string_view name, bool binary) {
  ByteView bytes = files.require(name);
  // This has to come before the load: it refuses bad buffer views before tinygltf follows them,
  // and it fills the map that the callbacks below answer from.
  auto buffers = prepare(files, binary ? glbJson(bytes) : asText(bytes), binary);

  tinygltf::FsCallbacks fs{};
  fs.FileExists = [](const std::string& path, void* user) {
    return static_cast<decltype(buffers)*>(user)->count(path) > 0;
  };
  // Returned unchanged, so that the path asked for still matches a key of the map.
  fs.ExpandFilePath = [](const std::string& path, void*) { return path; };
  fs.ReadWholeFile = [](std::vector<unsigned char>* out, std::string*, const std::string& path,
                        void* user) {
    auto& found = *static_cast<decltype(buffers)*>(user);
    auto it = found.find(path);
    if (it == found.end()) return false;
    *out = *it->second;
    return true;
  };
  fs.WriteWholeFile = [](std::string*, const std::string&, const std::vector<unsigned char>&,
                         void*) { return false; };
  // The callbacks capture nothing and reach the map through this pointer, so `buffers` has to live
  // until the load call returns.
  fs.user_data = &buffers;

  Captured captured;
  tinygltf::TinyGLTF loader;
  loader.SetFsCallbacks(fs);
  loader.SetImageLoader(captureImage, &captured);
  tinygltf::Model model;
  std::string error, warning;
  bool ok = binary ? loader.LoadBinaryFromMemory(&model, &error, &warning, bytes.data(),
                                                 static_cast<unsigned>(bytes.size()), "")
                   : loader.LoadASCIIFromString(&model, &error, &warning,
                                                reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<unsigned>(bytes.size()), "");
  if (!ok) {
    // tinygltf may report several lines; the first, cut to 200 characters, goes into the message.
    std::string first = error.substr(0, error.find('\n'));
    gltfFault(first.empty() ? "it cannot be read" : first.substr(0, 200));
  }
  // The builder only refers to `model` and `captured`, both local here; build hands the scene out
  // by move before they are destroyed.
  return GltfScene(model, files, captured).build();
}

}  // namespace viewer
