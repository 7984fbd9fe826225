/*
 * Turns an OverLayer into the text of a layer. writeUsda writes the metadata and sublayers, sorts
 * the flat list of prim paths into a tree of Nodes, and has writeNode print that tree as nested
 * overs. Attribute values go from writePrim through valueText and scalarText, which choose the
 * notation by type name and throw RequestError 400 on JSON they cannot write. The text is built in
 * memory and returned, so a throw leaves no partial output.
 */
#include "usda_writer.hpp"

#include <cstdio>

#include "io/utf8.hpp"
#include "layer/path.hpp"
#include "project_files.hpp"

namespace usd::runtime {
namespace {

using Json = nlohmann::json;

std::string number(const Json& value) {
  if (!value.is_number()) throw RequestError(400, "A number was expected.");
  double d = value.get<double>();
  if (!std::isfinite(d)) throw RequestError(400, "A number was expected.");
  char text[32];
  std::snprintf(text, sizeof text, "%.17g", d);
  return text;
}

std::string baseType(const std::string& typeName) {
  return typeName.ends_with("[]") ? typeName.substr(0, typeName.size() - 2) : typeName;
}

std::string scalarText(const std::string& base, const Json& value) {
  if (base == "string" || base == "token") {
    if (!value.is_string()) throw RequestError(400, "A text was expected for " + base + ".");
    return quoted(value.get<std::string>());
  }
  if (base == "asset") {
    if (!value.is_string()) throw RequestError(400, "A file path was expected.");
    std::string path = value.get<std::string>();
    // An asset path is written between @ signs without escapes, so an @ inside would end it early.
    if (path.find('@') != std::string::npos || path.find('\n') != std::string::npos)
      throw RequestError(400, "The file path holds characters an asset path cannot have.");
    return "@" + path + "@";
  }
  if (base == "bool") {
    if (value.is_boolean()) return value.get<bool>() ? "1" : "0";
    return number(value);
  }
  // Tuples and matrices share this branch: [1, 2, 3] gives (1, 2, 3), and nested rows recurse, so
  // [[1, 0], [0, 1]] gives ((1, 0), (0, 1)).
  if (value.is_array()) {
    std::string out = "(";
    for (size_t i = 0; i < value.size(); ++i) {
      if (value[i].is_array()) {
        out += (i ? ", " : "") + scalarText(base, value[i]);
      } else {
        out += (i ? ", " : "") + number(value[i]);
      }
    }
    return out + ")";
  }
  return number(value);
}

// Quaternions arrive (x, y, z, w) and the text form writes them (w, x, y, z).
Json textOrder(const std::string& base, const Json& value) {
  // The identity [0, 0, 0, 1] becomes [1, 0, 0, 0]. Anything but a flat list of four is passed on
  // unchanged.
  if (!base.starts_with("quat") || !value.is_array() || value.size() != 4) return value;
  return Json::array({value[3], value[0], value[1], value[2]});
}

std::string valueText(const std::string& typeName, const Json& value) {
  std::string base = baseType(typeName);
  // The reordering is applied per element here, since a list of four quaternions must not itself
  // be taken for one quaternion.
  if (typeName.ends_with("[]")) {
    if (!value.is_array()) throw RequestError(400, "A list was expected for " + typeName + ".");
    std::string out = "[";
    for (size_t i = 0; i < value.size(); ++i)
      out += (i ? ", " : "") + scalarText(base, textOrder(base, value[i]));
    return out + "]";
  }
  return scalarText(base, textOrder(base, value));
}

// The default and the samples are separate statements with the same head, so an attribute holding
// both gets both. One with neither leaves no text at all.
void writePrim(std::string& out, const std::string& indent, const PrimOver& prim) {
  for (const auto& [name, attr] : prim.attributes) {
    std::string head = indent + (attr.uniform ? "uniform " : "") + attr.typeName + " " + name;
    if (attr.value) out += head + " = " + valueText(attr.typeName, *attr.value) + "\n";
    if (!attr.samples.empty()) {
      out += head + ".timeSamples = {\n";
      for (const auto& [time, value] : attr.samples)
        out += indent + "    " + number(time) + ": " + valueText(attr.typeName, value) + ",\n";
      out += indent + "}\n";
    }
  }
}

// A prim on the way to an edited one. `over` points into the OverLayer being written, which must
// outlive the tree, and stays null for an ancestor that has no opinions of its own.
struct Node {
  std::map<std::string, Node> children;
  const PrimOver* over = nullptr;
};

// Prints the prim and then its children one level deeper. Ancestors without opinions are printed
// as bare overs, because the text form places a prim by nesting. Variant selections are prim
// metadata and so go in parentheses ahead of the body.
void writeNode(std::string& out, const std::string& name, const Node& node, int depth) {
  std::string indent(static_cast<size_t>(depth) * 4, ' ');
  out += indent + "over " + quoted(name);
  if (node.over && !node.over->variantSelections.empty()) {
    out += " (\n" + indent + "    variants = {\n";
    for (const auto& [set, selection] : node.over->variantSelections)
      out += indent + "        string " + set + " = " + quoted(selection) + "\n";
    out += indent + "    }\n" + indent + ")";
  }
  out += "\n" + indent + "{\n";
  if (node.over) writePrim(out, indent + "    ", *node.over);
  for (const auto& [child, sub] : node.children) writeNode(out, child, sub, depth + 1);
  out += indent + "}\n";
}

}  // namespace

std::string quoted(const std::string& text) {
  // Bytes that are not UTF-8 (a string may hold any, written as escapes) stay escapes, so that
  // the file stays UTF-8.
  bool utf8 = isValidUtf8(text);
  std::string out = "\"";
  for (char c : text) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        // The cast comes before the comparisons because char may be signed, which would make bytes
        // from 0x80 up negative and so less than 32. Byte 7 is written as \x07.
        if (auto byte = static_cast<unsigned char>(c); byte < 32 || (!utf8 && byte >= 0x80)) {
          char escaped[8];
          std::snprintf(escaped, sizeof escaped, "\\x%02x", static_cast<unsigned char>(c));
          out += escaped;
        } else {
          out += c;
        }
    }
  }
  return out + "\"";
}

std::string writeUsda(const OverLayer& layer) {
  std::string out = "#usda 1.0\n(\n";
  for (const auto& [name, value] : layer.metadata)
    out += "    " + name + " = " +
           (value.is_string() ? quoted(value.get<std::string>()) : number(value)) + "\n";
  if (!layer.sublayers.empty()) {
    out += "    subLayers = [\n";
    for (const auto& s : layer.sublayers) out += "        @" + s + "@,\n";
    out += "    ]\n";
  }
  out += ")\n\n";
  // Paths arrive flat but are written nested, so the whole tree is built before any prim is
  // printed; "/A/B" and "/A/C" then share a single over for A.
  Node root;
  for (const auto& [text, over] : layer.prims) {
    auto path = Path::parse(text);
    if (!path || path->isRoot() || path->isProperty())
      throw RequestError(400, "Not a prim path: " + text);
    std::vector<std::string> names;
    // The walk goes from the prim up to the root, so names are put in front: "/A/B" gives A, B.
    for (Path p = *path; !p.isRoot(); p = p.parent()) names.insert(names.begin(), p.name());
    Node* node = &root;
    // Indexing the map creates a missing ancestor on the way and reuses one that an earlier path
    // made.
    for (const auto& name : names) node = &node->children[name];
    node->over = &over;
  }
  for (const auto& [name, node] : root.children) writeNode(out, name, node, 0);
  return out;
}

}  // namespace usd::runtime
