/*
 * Turns an asset path, as a layer writes it, into a location, relative to the anchor, the location
 * of that layer. A location is a path or URL, followed by brackets when it lies inside a package,
 * as in "a.usdz[b.usda]", and brackets nest for packages within packages. The split and join
 * functions take such brackets apart and put them back, and resolve combines them with URL
 * splitting, dot removal and percent encoding. All of it works on text alone: nothing is fetched
 * and no state is kept.
 */
#include "load/resolver.hpp"

#include <algorithm>
#include <cctype>
#include <vector>

#include "formats/layer_file.hpp"
#include "io/limits.hpp"

namespace usd::resolver {
namespace {

// Removes "." and ".." segments; returns nothing when ".." climbs above the start and
// `strict` asks for it.
std::optional<std::string> removeDotSegments(std::string_view path, bool strict) {
  bool absolute = !path.empty() && path[0] == '/';
  std::vector<std::string_view> out;
  size_t i = absolute ? 1 : 0;
  bool trailingSlash = false;
  // Takes one segment per round: "a//b/../c" keeps a, drops the empty segment, adds b, removes it
  // at ".." and adds c, giving "a/c".
  while (i <= path.size()) {
    size_t end = path.find('/', i);
    if (end == std::string_view::npos) end = path.size();
    std::string_view seg = path.substr(i, end - i);
    trailingSlash = end < path.size() && end + 1 == path.size();
    if (seg == "..") {
      if (out.empty()) {
        // Paths inside a package are read strictly, so ".." cannot lead out of it. Otherwise a
        // surplus ".." is ignored and "/../x" becomes "/x".
        if (strict) return std::nullopt;
      } else {
        out.pop_back();
      }
    } else if (seg != "." && !(seg.empty() && end < path.size())) {
      if (!seg.empty()) out.push_back(seg);
    }
    i = end + 1;
  }
  std::string r = absolute ? "/" : "";
  for (size_t k = 0; k < out.size(); ++k) {
    if (k) r += '/';
    r += out[k];
  }
  if (trailingSlash && !out.empty()) r += '/';
  return r;
}

size_t schemeLength(std::string_view s) {
  size_t i = 0;
  while (i < s.size() && (std::isalnum(static_cast<unsigned char>(s[i])) || s[i] == '+' ||
                          s[i] == '-' || s[i] == '.'))
    ++i;
  if (i < 2 || i >= s.size() || s[i] != ':' || !std::isalpha(static_cast<unsigned char>(s[0])))
    return 0;
  return i;
}

// '%' is kept, so text that is already encoded is not encoded twice. '?' and '#' are encoded and
// become part of the file name. Other bytes turn into two hex digits, a space (0x20) into "%20";
// the unsigned type keeps both table indexes within 0 to 15.
std::string percentEncode(std::string_view s) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : s) {
    bool keep =
        std::isalnum(c) || std::string_view("-._~!$&'()*+,;=:@/%").find(static_cast<char>(c)) !=
                               std::string_view::npos;
    if (keep) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

struct Url {
  std::string prefix;  // scheme and authority: "https://host", "local://"
  std::string path;
};

Url splitUrl(std::string_view url) {
  size_t cut = url.find_first_of("?#");
  if (cut != std::string_view::npos) url = url.substr(0, cut);
  size_t scheme = schemeLength(url);
  if (scheme && url.substr(scheme, 3) == "://") {
    size_t pathStart = url.find('/', scheme + 3);
    if (pathStart == std::string_view::npos) return {std::string(url), "/"};
    return {std::string(url.substr(0, pathStart)), std::string(url.substr(pathStart))};
  }
  // A scheme without "//" keeps only its colon in the prefix: "file:/a.usd" gives "file:" and
  // "/a.usd".
  if (scheme) return {std::string(url.substr(0, scheme + 1)), std::string(url.substr(scheme + 1))};
  return {"", std::string(url)};
}

// Keeps the final slash, so that a name can be appended directly.
std::string directoryOf(std::string_view path) {
  size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? "" : std::string(path.substr(0, slash + 1));
}

}  // namespace

size_t packageDepth(std::string_view location) {
  return static_cast<size_t>(std::count(location.begin(), location.end(), '['));
}

// Looks only at the rough form; isValidPackageRelative checks how the brackets pair up.
bool isPackageRelative(std::string_view location) {
  return location.size() > 2 && location.back() == ']' &&
         location.find('[') != std::string_view::npos;
}

std::pair<std::string, std::string> splitOuter(std::string_view location) {
  if (!isPackageRelative(location)) return {std::string(location), ""};
  // The outer package ends at the first '['; its inner part runs to the final ']'.
  size_t open = location.find('[');
  // "a.usdz[b.usdz[c.usda]]" gives "a.usdz" and "b.usdz[c.usda]"; the 2 stands for the opening and
  // the final bracket.
  return {std::string(location.substr(0, open)),
          std::string(location.substr(open + 1, location.size() - open - 2))};
}

// Both work on the innermost brackets: the last '[' and the closing ones at the end.
std::pair<std::string, std::string> splitInner(std::string_view location) {
  if (!isPackageRelative(location)) return {std::string(location), ""};
  size_t open = location.rfind('[');
  // In "a.usdz[b.usdz[c.usda]]" two brackets close at the end. One belongs to the innermost part
  // "c.usda", the other goes back to the package, giving "a.usdz[b.usdz]".
  size_t closing = location.size() - location.find_last_not_of(']') - 1;
  size_t innerEnd = location.size() - closing;
  if (innerEnd <= open) return {std::string(location.substr(0, open)), ""};
  return {std::string(location.substr(0, open)) + std::string(closing - 1, ']'),
          std::string(location.substr(open + 1, innerEnd - open - 1))};
}

// The reverse of splitInner: the new part goes inside the closing brackets. "a.usdz[b.usdz]" and
// "c.usda" give "a.usdz[b.usdz[c.usda]]", not a second pair of brackets after the first.
std::string joinPackage(std::string_view package, std::string_view packaged) {
  size_t closing =
      isPackageRelative(package) ? package.size() - package.find_last_not_of(']') - 1 : 0;
  return std::string(package.substr(0, package.size() - closing)) + "[" + std::string(packaged) +
         "]" + std::string(closing, ']');
}

std::string fetchedFile(std::string_view location) { return splitOuter(location).first; }

std::string extensionOf(std::string_view location) {
  std::string_view file = location;
  while (isPackageRelative(file)) {
    size_t open = file.rfind('[');
    file = file.substr(open + 1, file.size() - open - 2);
    // The innermost part has no brackets left once the last '[' is taken.
    while (!file.empty() && file.back() == ']') file.remove_suffix(1);
  }
  size_t cut = file.find_first_of("?#");
  // Within a package '?' and '#' belong to the entry's name, so only a plain location has them
  // cut.
  if (!isPackageRelative(location) && cut != std::string_view::npos) file = file.substr(0, cut);
  return fileExtension(file);
}

bool isValidPackageRelative(std::string_view location) {
  if (!isPackageRelative(location)) return false;
  int depth = 0;
  for (size_t i = 0; i < location.size(); ++i) {
    if (location[i] == '[') {
      // An opening bracket needs a name before it, which rules out "[b]" and "a[[b]]".
      if (i == 0 || location[i - 1] == '[' || location[i - 1] == ']') return false;
      ++depth;
    } else if (location[i] == ']') {
      // The depth test comes first: a ']' at index 0 fails there, before location[i - 1] is read.
      // The second test rules out empty brackets.
      if (--depth < 0 || location[i - 1] == '[') return false;
      // Once a bracket has closed, only further closing ones may follow, so "a[b]c]" fails.
      if (i + 1 < location.size() && location[i + 1] != ']') return false;
    }
  }
  if (depth != 0) return false;
  auto [package, inner] = splitInner(location);
  auto normal = removeDotSegments(inner, true);
  // The innermost name must already be in its shortest form: "a.usdz[./b.usda]" fails because it
  // would normalize to "b.usda".
  return normal && !normal->empty() && (*normal)[0] != '/' && *normal == inner;
}

std::optional<std::string> resolve(std::string_view anchor, std::string_view asset) {
  if (asset.empty() || asset.substr(0, 5) == "anon:") return std::nullopt;
  // Checked before joining, since the brackets of anchor and asset can add up in the result.
  if (packageDepth(anchor) + packageDepth(asset) > limits::kPackageNesting) return std::nullopt;
  if (isPackageRelative(asset)) {
    auto [outer, packaged] = splitOuter(asset);
    // The outer part has no brackets left, so this recursion goes one level deep. From
    // "a.usdz[r.usda]" the asset "b.usdz[c.usda]" first gives "a.usdz[b.usdz]", then
    // "a.usdz[b.usdz[c.usda]]".
    auto package = resolve(anchor, outer);
    auto inner = removeDotSegments(packaged, true);
    if (!package || !inner || inner->empty()) return std::nullopt;
    return joinPackage(*package, *inner);
  }
  bool hasScheme = schemeLength(asset) != 0;
  // A relative path in a packaged layer stays in its package and is not percent encoded. From
  // "a.usdz[sub/r.usda]", "../t.usda" gives "a.usdz[t.usda]", and "../../t.usda" gives nothing.
  if (isPackageRelative(anchor) && !hasScheme && asset[0] != '/') {
    auto [package, inner] = splitInner(anchor);
    auto joined = removeDotSegments(directoryOf(inner) + std::string(asset), true);
    if (!joined || joined->empty()) return std::nullopt;
    return joinPackage(package, *joined);
  }
  // An asset with its own scheme does not depend on the anchor; splitUrl drops its query and
  // fragment.
  if (hasScheme) {
    Url u = splitUrl(asset);
    auto path = removeDotSegments(u.path, false);
    return u.prefix + (path ? *path : u.path);
  }
  // Packaged layers get here with paths that start with '/', which resolve against the outermost
  // file rather than inside the package.
  Url base = splitUrl(fetchedFile(anchor));
  std::string path = asset.substr(0, 2) == "//" ? std::string(asset)
                     : asset[0] == '/'          ? percentEncode(asset)
                                                : directoryOf(base.path) + percentEncode(asset);
  if (asset.substr(0, 2) == "//") {
    size_t colon = base.prefix.find(':');
    return base.prefix.substr(0, colon + 1) + percentEncode(asset);
  }
  auto normal = removeDotSegments(path, false);
  return base.prefix + (normal ? *normal : path);
}

}  // namespace usd::resolver
