// OBJ with tinyobjloader: faces (triangulated), lines and points, vertex colours, and the MTL
// libraries the file names (each "mtllib" line's whole rest, beside the OBJ file) with the colour,
// emissive and normal textures of their materials (beside their library).
#include <array>
#include <cmath>
#include <istream>
#include <map>
#include <streambuf>
#include <string>
#include <vector>

#include "formats/material_images.hpp"
#include "formats/readers.hpp"
#include "model/model_error.hpp"
#include "model/text_cursor.hpp"
#include "tiny_obj_loader.h"

namespace viewer {

namespace {

// One text for every way parsing can fail, whether the library rejects the file or a later index
// or count check does.
constexpr const char* kParseError = "error while parsing an .obj file";

// An istream over bytes already in memory, without copying them.
class MemoryStream : private std::streambuf, public std::istream {
 public:
  // The streambuf base is listed first, so it is constructed before the istream base is given its
  // address. The const_cast is there because setg takes char pointers; the bytes are only read.
  // They must outlive the stream, which ends where they end because the streambuf has no further
  // input to fetch.
  explicit MemoryStream(ByteView bytes) : std::istream(this) {
    char* start = const_cast<char*>(reinterpret_cast<const char*>(bytes.data()));
    setg(start, start, start + bytes.size());
  }
};

// Scans the raw text for library statements before the real parse. A line such as "mtllib my
// parts.mtl" gives the single name "my parts.mtl", inner spaces kept and outer blanks trimmed.
std::vector<std::string> libraryNames(ByteView obj) {
  std::vector<std::string> names;
  TextCursor cursor(asText(obj));
  while (!cursor.atEnd()) {
    std::string_view line = cursor.restOfLine();
    size_t start = line.find_first_not_of(" \t");
    if (start == std::string_view::npos) continue;
    line.remove_prefix(start);
    // A size above 7 makes line[6] readable and leaves at least one character after the separator.
    // If only blanks follow, find_first_not_of finds nothing below and no name is added.
    if (line.size() > 7 && line.substr(0, 6) == "mtllib" && (line[6] == ' ' || line[6] == '\t')) {
      std::string_view name = line.substr(7);
      size_t first = name.find_first_not_of(" \t");
      size_t last = name.find_last_not_of(" \t");
      if (first != std::string_view::npos) names.emplace_back(name.substr(first, last - first + 1));
    }
  }
  return names;
}

// The prefix test takes in every map_ statement, whatever follows the underscore; the other three
// words have to match whole.
bool isTextureStatement(std::string_view word) {
  return word.substr(0, 4) == "map_" || word == "bump" || word == "disp" || word == "norm";
}

// Texture lines as the page gathers their files: every option read with one value and the name the
// line's last word. A line that names nothing by that rule (map_Kd -s 1 1 1 wood.png) loses its
// texture rather than asking for a file that was never gathered.
std::string withPlainTextureLines(std::string_view mtl) {
  std::string out;
  out.reserve(mtl.size());
  TextCursor lines(mtl);
  while (!lines.atEnd()) {
    std::string_view line = lines.restOfLine();
    TextCursor cursor(line);
    std::vector<std::string_view> words;
    for (auto word = cursor.nextWordOnLine(); !word.empty(); word = cursor.nextWordOnLine())
      words.push_back(word);
    if (!words.empty() && isTextureStatement(words[0])) {
      // Steps over option and value pairs. In "map_Kd -bm 0.5 wood.png" the index goes from 1 to
      // 3, the last word, and "map_Kd wood.png" is written. In "map_Kd -s 1 1 1 wood.png" it stops
      // at 3 of 6 words, so the statement is left out.
      size_t at = 1;
      while (at + 1 < words.size() && words[at].front() == '-') at += 2;
      if (at + 1 == words.size()) out.append(words[0]).append(" ").append(words[at]);
    } else {
      out.append(line);
    }
    // Written for a dropped statement too, so the text keeps one output line per input line.
    out += '\n';
  }
  return out;
}

// tinyobjloader asks for each "mtllib" by its first word; the libraries are read beforehand by
// their whole names and handed over at the first request.
class PreloadedMaterials : public tinyobj::MaterialReader {
 public:
  // Filled by readObj before the parse and parallel to folders: entry i of one belongs to entry i
  // of the other.
  std::vector<tinyobj::material_t> materials;
  std::vector<std::string> folders;  // each material's library folder

  // Copies the materials in order, so when the output starts empty, as in readObj, its indices
  // equal those of materials and folders. When two materials share a name, emplace keeps the first
  // in the name map, but the second still takes its slot, which keeps the indices aligned.
  bool operator()(const std::string&, std::vector<tinyobj::material_t>* out,
                  std::map<std::string, int>* names, std::string*, std::string*) override {
    // A file with several library statements asks more than once. Everything went out at the first
    // request, so later ones succeed without adding duplicates.
    if (handed_) return true;
    handed_ = true;
    for (const auto& material : materials) {
      names->emplace(material.name, static_cast<int>(out->size()));
      out->push_back(material);
    }
    return true;
  }

 private:
  bool handed_ = false;
};

// Treats the file's colours as sRGB and clamps each channel to 0..1 before the conversion.
std::array<float, 3> linearColor(const tinyobj::real_t* rgb) {
  return {srgbToLinear(std::clamp(rgb[0], 0.0f, 1.0f)),
          srgbToLinear(std::clamp(rgb[1], 0.0f, 1.0f)),
          srgbToLinear(std::clamp(rgb[2], 0.0f, 1.0f))};
}

// Maps an MTL material onto the scene's model. Texture names are resolved against folder, the
// place of the library that defined the material, which need not be the OBJ's own folder.
Material convert(const tinyobj::material_t& from, const std::string& folder,
                 MaterialImages& images) {
  Material material;
  auto diffuse = linearColor(from.diffuse);
  material.baseColor = {diffuse[0], diffuse[1], diffuse[2], std::clamp(from.dissolve, 0.0f, 1.0f)};
  // Dissolve serves as the alpha, so anything below 1 needs blending.
  if (material.baseColor[3] < 1) material.alphaMode = AlphaMode::Blend;
  material.emissive = linearColor(from.emission);
  // One positive value of the two is enough to take both from the extension: a metallic of 0.5
  // with no roughness gives a roughness of 0, not the Phong estimate.
  if (from.roughness > 0 || from.metallic > 0) {  // the PBR extension's Pr and Pm
    material.roughness = std::clamp(from.roughness, 0.0f, 1.0f);
    material.metallic = std::clamp(from.metallic, 0.0f, 1.0f);
  } else {  // Phong's specular exponent as a roughness
    // An exponent of 0 gives sqrt(2 / 2) = 1, fully rough, and 30 gives sqrt(2 / 32) = 0.25.
    // Raising negative exponents to 0 keeps the divisor at 2 or more.
    material.roughness = std::sqrt(2.0f / (std::max(from.shininess, 0.0f) + 2.0f));
  }
  // An empty name leaves the slot as it was; otherwise the image is decoded or reused, and a file
  // missing from the list ends the whole read.
  auto texture = [&](const std::string& name, TextureRef& slot) {
    if (!name.empty()) slot.image = images.image(folder + name);
  };
  texture(from.diffuse_texname, material.baseColorTexture);
  texture(from.emissive_texname, material.emissiveTexture);
  texture(from.normal_texname, material.normalTexture);
  // A library may name an emissive texture without an emissive colour. White then replaces black,
  // so that the texture is not paired with a zero factor.
  if (material.emissiveTexture.present() && material.emissive == std::array<float, 3>{0, 0, 0})
    material.emissive = {1, 1, 1};
  return material;
}

// Expands indexed corners into flat meshes. It refers to the parsed attributes without copying
// them, so they must outlive it, and each corner has to pass check before it reaches build.
class MeshBuilder {
 public:
  explicit MeshBuilder(const tinyobj::attrib_t& attrib) : attrib_(attrib) {
    // tinyobjloader fills in white for vertices without a colour, so only a component other than 1
    // shows that the file carries colours.
    for (float c : attrib.colors) hasColors_ = hasColors_ || c != 1.0f;
  }

  // Refuses a corner that points outside the attribute arrays. A normal or texcoord index of -1
  // means the corner has none and is accepted; a position is required.
  void check(const tinyobj::index_t& corner) const {
    auto within = [](int index, size_t values, size_t width) {
      // Nine position floats of width 3 make three vertices, so indices 0 to 2 pass.
      return index >= 0 && static_cast<size_t>(index) < values / width;
    };
    if (!within(corner.vertex_index, attrib_.vertices.size(), 3) ||
        (corner.normal_index != -1 && !within(corner.normal_index, attrib_.normals.size(), 3)) ||
        (corner.texcoord_index != -1 &&
         !within(corner.texcoord_index, attrib_.texcoords.size(), 2)))
      throw ModelError(kParseError);
  }

  Mesh build(const std::vector<tinyobj::index_t>& corners, Primitive primitive,
             int material) const {
    // Normals and texcoords are kept only for triangles, and only if every corner has them; a
    // single corner without one drops that attribute for the whole mesh. Otherwise the arrays
    // would no longer run parallel to the positions.
    bool normals = primitive == Primitive::Triangles, texcoords = normals;
    for (const auto& corner : corners) {
      normals = normals && corner.normal_index >= 0;
      texcoords = texcoords && corner.texcoord_index >= 0;
    }
    Mesh mesh;
    mesh.primitive = primitive;
    mesh.material = material;
    mesh.positions.reserve(corners.size() * 3);
    for (const auto& corner : corners) {
      // Unchecked access, relying on check having been called for this corner.
      const float* v = &attrib_.vertices[size_t(corner.vertex_index) * 3];
      mesh.positions.insert(mesh.positions.end(), v, v + 3);
      if (normals) {
        const float* n = &attrib_.normals[size_t(corner.normal_index) * 3];
        mesh.normals.insert(mesh.normals.end(), n, n + 3);
      }
      if (texcoords) {
        const float* t = &attrib_.texcoords[size_t(corner.texcoord_index) * 2];
        mesh.texcoords.insert(mesh.texcoords.end(), {t[0], 1 - t[1]});  // OBJ's v grows upwards
      }
      // Colours are looked up by vertex index, which was only checked against the positions, so
      // both arrays must have the same length.
      if (hasColors_ && attrib_.colors.size() == attrib_.vertices.size()) {
        const float* c = &attrib_.colors[size_t(corner.vertex_index) * 3];
        mesh.colors.insert(mesh.colors.end(), {c[0], c[1], c[2], 1});
      }
    }
    return mesh;
  }

 private:
  const tinyobj::attrib_t& attrib_;
  bool hasColors_ = false;
};

}  // namespace

Scene readObj(const FileList& files, std::string_view name) {
  ByteView obj = files.require(name);
  Scene scene;
  MaterialImages images(files, scene);
  PreloadedMaterials libraries;
  std::string objFolder(folderOf(name));
  // Libraries are read before the OBJ itself, because their materials have to be waiting in the
  // reader object when LoadObj asks for them.
  for (const std::string& library : libraryNames(obj)) {
    std::string path = objFolder + library;
    std::string mtl = withPlainTextureLines(asText(files.require(path)));
    MemoryStream stream(ByteView(reinterpret_cast<const uint8_t*>(mtl.data()), mtl.size()));
    // The name map is local to this library and is dropped; the combined one is built when the
    // materials are handed over.
    std::map<std::string, int> names;
    std::vector<tinyobj::material_t> materials;
    std::string warning, error;
    tinyobj::LoadMtl(&names, &materials, &stream, &warning, &error);
    for (auto& material : materials) {
      libraries.materials.push_back(std::move(material));
      libraries.folders.emplace_back(folderOf(path));
    }
  }

  tinyobj::attrib_t attrib;
  std::vector<tinyobj::shape_t> shapes;
  std::vector<tinyobj::material_t> materials;
  std::string warning, error;
  MemoryStream stream(obj);
  if (!tinyobj::LoadObj(&attrib, &shapes, &materials, &warning, &error, &stream, &libraries))
    throw ModelError(kParseError);
  // The parsed list came from the preloaded one in the same order, so index i also finds the
  // library's folder.
  for (size_t i = 0; i < materials.size(); ++i) {
    scene.materials.push_back(convert(materials[i], libraries.folders[i], images));
  }

  MeshBuilder builder(attrib);
  // Triangles of all shapes are pooled per material, giving one mesh for each material in use.
  std::map<int, std::vector<tinyobj::index_t>> faces;  // by material
  std::vector<tinyobj::index_t> lines, points;
  for (const auto& shape : shapes) {
    const auto& mesh = shape.mesh;
    size_t next = 0;
    for (size_t face = 0; face < mesh.num_face_vertices.size(); ++face) {
      size_t count = mesh.num_face_vertices[face];
      // next never passes the end of the indices, so the subtraction cannot wrap and the corners
      // read below exist.
      if (count > mesh.indices.size() - next) throw ModelError(kParseError);
      int material = face < mesh.material_ids.size() ? mesh.material_ids[face] : -1;
      // A material index outside the list becomes -1, the value for no material.
      if (material < -1 || material >= static_cast<int>(materials.size())) material = -1;
      // Faces that are not triangles are left out, but next still advances past their corners so
      // that the following face starts at the right place.
      if (count == 3) {
        auto& corners = faces[material];
        for (size_t k = 0; k < 3; ++k) {
          builder.check(mesh.indices[next + k]);
          corners.push_back(mesh.indices[next + k]);
        }
      }
      next += count;
    }
    size_t start = 0;
    for (int count : shape.lines.num_line_vertices) {
      if (count < 0 || static_cast<size_t>(count) > shape.lines.indices.size() - start)
        throw ModelError(kParseError);
      // Four vertices give the pairs 0-1, 1-2 and 2-3; a count of 0 or 1 gives no segment.
      for (int k = 0; k + 1 < count; ++k) {  // a polyline as separate segments
        for (int end : {k, k + 1}) {
          builder.check(shape.lines.indices[start + end]);
          lines.push_back(shape.lines.indices[start + end]);
        }
      }
      start += count;
    }
    for (const auto& point : shape.points.indices) {
      builder.check(point);
      points.push_back(point);
    }
  }
  // The map is ordered by key, so faces without a material (-1) come first and the mesh order is
  // the same on each read.
  for (const auto& [material, corners] : faces)
    scene.addMesh(builder.build(corners, Primitive::Triangles, material));
  if (!lines.empty()) scene.addMesh(builder.build(lines, Primitive::Lines, -1));
  if (!points.empty()) scene.addMesh(builder.build(points, Primitive::Points, -1));
  return scene;
}

}  // namespace viewer
