#pragma once
// Layer locations: absolute URLs ("local:///a/b.usda", "https://host/x.usd") and files inside
// packages in the package-relative form "pkg.usdz[inner/file.usda]", nested as
// "a.usdz[b.usdz[c.usda]]".
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace usd::resolver {

bool isPackageRelative(std::string_view location);
// "a.usdz[b.usdz[c.usda]]" -> {"a.usdz", "b.usdz[c.usda]"}.
std::pair<std::string, std::string> splitOuter(std::string_view location);
// "a.usdz[b.usdz[c.usda]]" -> {"a.usdz[b.usdz]", "c.usda"}.
std::pair<std::string, std::string> splitInner(std::string_view location);
std::string joinPackage(std::string_view package, std::string_view packaged);
// The file a host fetches for a location: the outermost package, or the location itself.
std::string fetchedFile(std::string_view location);
// Lowercased extension of the innermost file, without the dot ("" when there is none).
std::string extensionOf(std::string_view location);
// How many packages deep a location lies: 0 for a plain file.
size_t packageDepth(std::string_view location);
// Checks the package-relative form: brackets balanced, no empty or escaping inner path.
bool isValidPackageRelative(std::string_view location);

// Resolves an asset path written in the layer at `anchor`; nothing for empty and anonymous
// ("anon:") paths, for paths that climb out of their package, and for packages nested deeper
// than the module's limit.
std::optional<std::string> resolve(std::string_view anchor, std::string_view assetPath);

}  // namespace usd::resolver
