/*
 * Translates paths across an arc by swapping the source prefix for the target, and removes variant
 * selections from path text.
 */
#include "compose/map_function.hpp"

namespace usd {

bool hasPathPrefix(const std::string& path, const std::string& prefix) {
  if (prefix == "/") return !path.empty() && path[0] == '/';
  if (path.size() < prefix.size() || path.compare(0, prefix.size(), prefix) != 0) return false;
  if (path.size() == prefix.size()) return true;
  char next = path[prefix.size()];
  // The match must end at an element boundary: /A covers /A/B and /A.x but not /AB. After a
  // closing brace a child name follows directly, as in /A{v=x}B.
  return next == '/' || next == '.' || next == '{' || prefix.back() == '}';
}

std::optional<Path> MapFunction::map(const Path& path) const {
  if (source_.empty() || path.empty()) return path;
  const std::string& text = path.text();
  if (hasPathPrefix(text, source_)) {
    std::string rest = text.substr(source_.size());
    // With source /A and target /, /A/B becomes /B; plain joining would give //B.
    if (target_ == "/" && !rest.empty() && rest[0] == '/') return Path::parse(rest);
    return Path::parse(target_ + rest);
  }
  // Identity elsewhere, but never into the arc's target, which the source prim alone fills.
  if (hasPathPrefix(text, target_)) return std::nullopt;
  return path;
}

Path stripVariantSelections(const Path& path) {
  const std::string& text = path.text();
  if (text.find('{') == std::string::npos) return path;
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '{') {
      out += text[i];
      continue;
    }
    size_t close = text.find('}', i);
    if (close == std::string::npos) break;
    i = close;
    // Restores the separator the selection stood in for: /A{v=x}B becomes /A/B, while /A{v=x}.y
    // becomes /A.y.
    if (i + 1 < text.size() && text[i + 1] != '.' && text[i + 1] != '{' && text[i + 1] != '/')
      out += '/';
  }
  auto parsed = Path::parse(out);
  return parsed ? *parsed : path;
}

}  // namespace usd
