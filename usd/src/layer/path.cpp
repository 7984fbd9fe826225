/*
 * Checks, builds and takes apart paths that are held as plain text. Parsing reads from left to
 * right and grows the result through the same child, property and variant methods that callers
 * use, so parsed and built paths share one spelling and can be compared as text. Those building
 * methods don't check their arguments; the checks are made in parse(). Parent, name and the
 * property test all find the last element through one helper.
 */
#include "layer/path.hpp"

#include <cctype>
#include <vector>

namespace usd {
namespace {

// Bytes from 0x80 up are accepted, so names in UTF-8 pass without being decoded. The unsigned type
// matters, as isalpha is undefined for negative values other than EOF.
bool isIdentStart(unsigned char c) { return c == '_' || std::isalpha(c) || c >= 0x80; }
bool isIdentChar(unsigned char c) { return isIdentStart(c) || std::isdigit(c); }

// Index of the last element's start: after the last '/', '.' or '}', or at a trailing "{...}".
// Names never hold these characters.
size_t lastElementStart(const std::string& t) {
  // A closing brace at the end makes the selection itself the last element: "/A{v=x}" gives 2, the
  // brace, while "/A{v=x}B" gives 7, the B.
  if (t.size() > 1 && t.back() == '}') return t.rfind('{');
  size_t pos = t.find_last_of("/.}");
  return pos == std::string::npos ? 0 : pos + 1;
}

}  // namespace

bool isIdentifier(std::string_view name) {
  if (name.empty() || !isIdentStart(static_cast<unsigned char>(name[0]))) return false;
  for (unsigned char c : name)
    if (!isIdentChar(c)) return false;
  return true;
}

bool isVariantName(std::string_view name) {
  if (name.empty()) return false;
  for (unsigned char c : name)
    if (!isIdentChar(c) && c != '-' && c != '|') return false;
  return true;
}

// Each part between colons must be an identifier by itself, so "a::b", ":a" and "a:" fail on their
// empty part.
bool isNamespacedIdentifier(std::string_view name) {
  size_t start = 0;
  while (true) {
    size_t colon = name.find(':', start);
    if (!isIdentifier(name.substr(start, colon - start))) return false;
    if (colon == std::string_view::npos) return true;
    start = colon + 1;
  }
}

std::optional<Path> Path::parse(std::string_view text, const Path& anchor) {
  if (text.empty()) return std::nullopt;
  Path p;
  size_t i = 0;
  if (text[0] == '/') {
    p = root();
    i = 1;
  } else {
    p = anchor.empty() ? root() : anchor;
    // Each ".." removes one element from the anchor: "../../C" against "/A/B" goes to "/A", then
    // "/", and ends as "/C". One more ".." at the root fails.
    while (text.substr(i, 2) == "..") {
      if (p.isRoot()) return std::nullopt;
      p = p.parent();
      i += 2;
      if (i < text.size() && text[i] == '/') ++i;
    }
  }
  while (i < text.size()) {
    char c = text[i];
    // A property takes all the remaining text, so nothing can follow it.
    if (c == '.') {
      std::string_view rest = text.substr(i + 1);
      if (!isNamespacedIdentifier(rest) || p.isRoot() || p.isProperty()) return std::nullopt;
      return p.property(rest);
    }
    if (c == '{') {
      size_t eq = text.find('=', i);
      size_t close = text.find('}', i);
      if (eq == std::string_view::npos || close == std::string_view::npos || eq > close)
        return std::nullopt;
      std::string_view set = text.substr(i + 1, eq - i - 1);
      std::string_view sel = text.substr(eq + 1, close - eq - 1);
      // An empty selection is allowed and stands for the variant set itself, as in "/A{v=}".
      if (!isIdentifier(set) || (!sel.empty() && !isVariantName(sel)) || p.isRoot())
        return std::nullopt;
      p = p.variant(set, sel);
      i = close + 1;
      continue;
    }
    if (c == '/') {
      // A child of a variant follows the brace directly, so "/A{v=x}B" parses and "/A{v=x}/B" is
      // refused.
      if (p.text_.back() == '/' || p.text_.back() == '}') return std::nullopt;
      ++i;
      continue;
    }
    size_t end = i;
    while (end < text.size() && text[end] != '/' && text[end] != '.' && text[end] != '{') ++end;
    std::string_view name = text.substr(i, end - i);
    if (!isIdentifier(name)) return std::nullopt;
    p = p.child(name);
    i = end;
  }
  return p;
}

bool Path::isProperty() const {
  size_t s = lastElementStart(text_);
  return s > 0 && text_[s - 1] == '.';
}

std::string Path::name() const {
  if (text_.size() <= 1) return {};
  size_t s = lastElementStart(text_);
  // "/A{v=x}" gives "x"; with no selection, "/A{v=}" gives the set's name, "v".
  if (text_[s] == '{') {
    size_t eq = text_.find('=', s);
    std::string sel = text_.substr(eq + 1, text_.size() - eq - 2);
    return sel.empty() ? text_.substr(s + 1, eq - s - 1) : sel;
  }
  return text_.substr(s);
}

Path Path::parent() const {
  if (text_.size() <= 1) return {};
  size_t s = lastElementStart(text_);
  if (text_[s] == '{') return Path(text_.substr(0, s));
  // For "/A", cutting before the slash would leave an empty path instead of the root.
  if (s == 1) return root();
  // A prim inside a variant keeps the selection: "/A{v=x}B" -> "/A{v=x}".
  return Path(text_.substr(0, text_[s - 1] == '}' ? s : s - 1));
}

// The root already ends in a slash and a selection needs none, so just the remaining case adds
// one.
Path Path::child(std::string_view name) const {
  if (text_ == "/") return Path("/" + std::string(name));
  if (!text_.empty() && text_.back() == '}') return Path(text_ + std::string(name));
  return Path(text_ + "/" + std::string(name));
}

Path Path::property(std::string_view name) const { return Path(text_ + "." + std::string(name)); }

Path Path::variantSet(std::string_view set) const { return variant(set, ""); }

Path Path::variant(std::string_view set, std::string_view selection) const {
  return Path(text_ + "{" + std::string(set) + "=" + std::string(selection) + "}");
}

Path Path::element(std::string_view token) const {
  if (!token.empty() && token[0] == '{') return Path(text_ + std::string(token));
  return child(token);
}

// Counts the marks that open an element, plus a name straight after a brace, which has no mark:
// "/A{v=x}B.p" has depth 4.
size_t Path::depth() const {
  if (text_.size() <= 1) return 0;
  size_t n = 0;
  for (size_t i = 0; i < text_.size(); ++i) {
    char c = text_[i];
    if (c == '/' || c == '.' || c == '{') ++n;
    if (c == '}' && i + 1 < text_.size() && text_[i + 1] != '{' && text_[i + 1] != '.' &&
        text_[i + 1] != '/')
      ++n;
  }
  return n;
}

}  // namespace usd
