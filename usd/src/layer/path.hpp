#pragma once
// Scene description paths: "/", "/World/Cube", "/World/Cube.points", "/Set{look=red}Child",
// "/Set{look=}" (a variant set), kept as their canonical text.
#include <optional>
#include <string>
#include <string_view>

namespace usd {

class Path {
 public:
  Path() = default;
  static Path root() { return Path("/"); }
  // Parses an absolute path; relative paths are made absolute against `anchor` (a prim path).
  static std::optional<Path> parse(std::string_view text, const Path& anchor = root());

  const std::string& text() const { return text_; }
  bool empty() const { return text_.empty(); }
  bool isRoot() const { return text_ == "/"; }
  bool isProperty() const;
  // Name of the last element: the prim, property or variant name; "" for the root.
  std::string name() const;
  Path parent() const;

  Path child(std::string_view name) const;
  Path property(std::string_view name) const;
  Path variantSet(std::string_view set) const;
  Path variant(std::string_view set, std::string_view selection) const;
  // Appends an element as stored in binary path trees: a prim name or "{set=selection}".
  Path element(std::string_view token) const;
  // Number of elements (prims, variant selections, the property) below the root.
  size_t depth() const;

  bool operator==(const Path& o) const { return text_ == o.text_; }
  bool operator<(const Path& o) const { return text_ < o.text_; }

 private:
  explicit Path(std::string text) : text_(std::move(text)) {}
  std::string text_;
};

bool isIdentifier(std::string_view name);
// Variant names may also begin with a digit and hold '-' and '|'.
bool isVariantName(std::string_view name);
// Identifiers joined by ':' (attribute and relationship names such as "primvars:st").
bool isNamespacedIdentifier(std::string_view name);

}  // namespace usd
