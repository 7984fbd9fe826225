#pragma once
// How paths of one composition arc's source namespace appear in the namespace that introduced
// it: the arc's source prim maps to its target prim, and every other path maps to itself (so that
// classes outside the arc's prim are seen at their own paths), unless that would land inside the
// target prim.
#include <optional>
#include <string>

#include "layer/path.hpp"

namespace usd {

class MapFunction {
 public:
  static MapFunction identity() { return {}; }
  static MapFunction arc(const Path& source, const Path& target) {
    MapFunction f;
    f.source_ = source.text();
    f.target_ = target.text();
    return f;
  }
  std::optional<Path> map(const Path& path) const;

 private:
  std::string source_, target_;  // both empty: the identity
};

// True when `prefix` is `path` or one of its ancestors (variant selections and properties count
// as elements).
bool hasPathPrefix(const std::string& path, const std::string& prefix);
// The path with its variant selections removed: "/A{v=x}B" -> "/A/B".
Path stripVariantSelections(const Path& path);

}  // namespace usd
