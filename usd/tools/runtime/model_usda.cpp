/*
 * Writes a converted model as text by appending to one string. Nodes are first grouped by parent,
 * then written depth first: a node's transform, its meshes, then its child nodes, with materials
 * last. Meshes and materials meet only through the path built from a material's index, so both
 * sides must use the same naming. Each level keeps a set of names already used, since siblings may
 * not share one.
 */
#include "model_usda.hpp"

#include <cctype>
#include <cstdio>
#include <set>
#include <vector>

#include "usda_writer.hpp"

namespace usd::runtime {
namespace {

// Nine significant digits are enough to bring a float back exactly. Doubles, such as matrix
// entries, are rounded to nine digits.
std::string number(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.9g", value);
  return text;
}

// The number of values must be a multiple of `width`, or the last tuple reads past the end. With
// width 2, the values 0, 0, 1, 1 give "[(0, 0), (1, 1)]".
template <class List>
std::string tuples(const List& values, size_t width) {
  std::string out = "[";
  for (size_t i = 0; i < values.size(); i += width) {
    out += i ? ", (" : "(";
    for (size_t c = 0; c < width; ++c) out += (c ? ", " : "") + number(values[i + c]);
    out += ")";
  }
  return out + "]";
}

std::string integers(const std::vector<int32_t>& values, size_t count) {
  std::string out = "[";
  for (size_t i = 0; i < count; ++i) out += (i ? ", " : "") + std::to_string(values[i]);
  return out + "]";
}

// A prim name from a node's: identifier characters only, never starting with a digit, unique
// among its siblings.
std::string primName(const std::string& wanted, const std::string& fallback,
                     std::set<std::string>& taken) {
  std::string name;
  // Works byte by byte, so a non-ASCII letter can turn into several underscores. Reading as
  // unsigned char matters because isalnum is undefined for negative values.
  for (unsigned char c : wanted) name += std::isalnum(c) || c == '_' ? static_cast<char>(c) : '_';
  if (name.empty() || name.size() > 200) name = fallback;
  // "2nd" becomes "_2nd". The fallback must not be empty, since its first character is read here.
  if (std::isdigit(static_cast<unsigned char>(name[0]))) name = "_" + name;
  std::string unique = name;
  // Inserting both tests and reserves the name. Three siblings called "Arm" become "Arm", "Arm_1"
  // and "Arm_2".
  for (int n = 1; !taken.insert(unique).second; ++n) unique = name + "_" + std::to_string(n);
  return unique;
}

// Must match the prim names that writeMaterial gives and the scope they are placed in, or mesh
// bindings point at nothing.
std::string materialPath(int material) {
  return "/Model/Materials/Material_" + std::to_string(material);
}

void writePart(std::string& out, const std::string& indent, const std::string& name,
               const GltfPart& part) {
  out += indent + "def Mesh " + quoted(name) + "\n" + indent + "{\n";
  std::string in = indent + "    ";
  // The indices are a plain triangle list, so 6 indices give the counts [3, 3].
  std::vector<int32_t> counts(part.indices.size() / 3, 3);
  out += in + "int[] faceVertexCounts = " + integers(counts, counts.size()) + "\n";
  out += in + "int[] faceVertexIndices = " + integers(part.indices, part.indices.size()) + "\n";
  out += in + "point3f[] points = " + tuples(part.points, 3) + "\n";
  // Without this, USD's default scheme would treat the mesh as a subdivision surface and smooth
  // it.
  out += in + "uniform token subdivisionScheme = \"none\"\n";
  if (!part.normals.empty())
    out += in + "normal3f[] normals = " + tuples(part.normals, 3) + " (\n" + in +
           "    interpolation = \"vertex\"\n" + in + ")\n";
  if (!part.texcoords.empty())
    out += in + "texCoord2f[] primvars:st = " + tuples(part.texcoords, 2) + " (\n" + in +
           "    interpolation = \"vertex\"\n" + in + ")\n";
  // A negative index means the part has no material, and no binding is written.
  if (part.material >= 0)
    out += in + "rel material:binding = <" + materialPath(part.material) + ">\n";
  out += indent + "}\n";
}

// Recurses once per level of the hierarchy. `depth` sets the indentation only and is 1 for nodes
// directly under the model prim.
void writeNode(std::string& out, const GltfModel& model,
               const std::vector<std::vector<size_t>>& children, size_t index,
               const std::string& name, int depth) {
  std::string indent(static_cast<size_t>(depth) * 4, ' '), in = indent + "    ";
  const GltfNode& node = model.nodes[index];
  out += indent + "def Xform " + quoted(name) + "\n" + indent + "{\n";
  out += in + "matrix4d xformOp:transform = (";
  // The matrix is a flat array of 16 in rows, so the translation, in row 3, starts at index 12.
  for (int row = 0; row < 4; ++row) {
    out += row ? ", (" : "(";
    for (int c = 0; c < 4; ++c) out += (c ? ", " : "") + number(node.matrix[row * 4 + c]);
    out += ")";
  }
  out += ")\n" + in + "uniform token[] xformOpOrder = [\"xformOp:transform\"]\n";
  // Meshes and child nodes are siblings in the output and share this set. Meshes take their names
  // first, so a child node called "Mesh_0" becomes "Mesh_0_1" beside a first mesh.
  std::set<std::string> taken;
  for (size_t p = 0; p < node.parts.size(); ++p)
    writePart(out, in, primName("Mesh_" + std::to_string(p), "Mesh", taken), node.parts[p]);
  for (size_t child : children[index])
    writeNode(out, model, children, child,
              primName(model.nodes[child].name, "Node_" + std::to_string(child), taken), depth + 1);
  out += indent + "}\n";
}

// Prims are named by index, so the material's own name, which may be empty or repeated, is kept as
// its doc text.
void writeMaterial(std::string& out, size_t index, const GltfMaterial& material) {
  std::string path = materialPath(static_cast<int>(index));
  // Takes the first three components only, so it serves both the four-part base color and the
  // three-part emissive color. The base color's alpha goes to opacity.
  auto color = [](const auto& c) {
    return "(" + number(c[0]) + ", " + number(c[1]) + ", " + number(c[2]) + ")";
  };
  out += "        def Material \"Material_" + std::to_string(index) + "\" (\n";
  out += "            doc = " + quoted(material.name) + "\n        )\n        {\n";
  out += "            token outputs:surface.connect = <" + path + "/Surface.outputs:surface>\n";
  out += "            def Shader \"Surface\"\n            {\n";
  out += "                uniform token info:id = \"UsdPreviewSurface\"\n";
  out += "                color3f inputs:diffuseColor = " + color(material.baseColor) + "\n";
  out += "                float inputs:opacity = " + number(material.baseColor[3]) + "\n";
  out += "                float inputs:metallic = " + number(material.metallic) + "\n";
  out += "                float inputs:roughness = " + number(material.roughness) + "\n";
  out += "                color3f inputs:emissiveColor = " + color(material.emissive) + "\n";
  out += "                token outputs:surface\n            }\n        }\n";
}

}  // namespace

std::string writeModelUsda(const GltfModel& model) {
  // glTF defines its units as meters and its up axis as +Y, so both are constants here.
  std::string out =
      "#usda 1.0\n(\n    defaultPrim = \"Model\"\n    metersPerUnit = 1\n    upAxis = \"Y\"\n)\n\n"
      "def Xform \"Model\" (\n    kind = \"component\"\n)\n{\n";
  // Indexed like the nodes. A parent index that isn't negative must be a valid node index, as it
  // is used unchecked.
  std::vector<std::vector<size_t>> children(model.nodes.size());
  std::vector<size_t> roots;
  for (size_t i = 0; i < model.nodes.size(); ++i)
    (model.nodes[i].parent < 0 ? roots : children[model.nodes[i].parent]).push_back(i);
  // Reserved for the material scope, so a root node called "Materials" becomes "Materials_1"
  // instead of clashing with it.
  std::set<std::string> taken{"Materials"};
  for (size_t root : roots)
    writeNode(out, model, children, root,
              primName(model.nodes[root].name, "Node_" + std::to_string(root), taken), 1);
  if (!model.materials.empty()) {
    out += "    def Scope \"Materials\"\n    {\n";
    for (size_t i = 0; i < model.materials.size(); ++i) writeMaterial(out, i, model.materials[i]);
    out += "    }\n";
  }
  return out + "}\n";
}

}  // namespace usd::runtime
