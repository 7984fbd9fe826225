/*
 * Looks a location up in the loader and answers with a layer and its anchor, with a reason why
 * fetching cannot help, or with neither after queueing the file in needed_.
 */
#include "compose/layer_source.hpp"

#include "formats/layer_file.hpp"
#include "load/resolver.hpp"

namespace usd {

FoundLayer LayerSource::find(const std::string& location) {
  FoundLayer found;
  std::string ext = resolver::extensionOf(location);
  if (!isReadableLayerExtension(ext)) {  // fetching it cannot help
    found.missing = "unsupported layer extension " + ext + " (expected usda/usdc/usd/usdz)";
    return found;
  }
  if (auto layer = loader_.layer(location)) {
    found.layer = std::move(layer);
    found.anchor = location;
    if (ext == "usdz")
      if (auto package = loader_.package(location))
        if (const PackageEntry* root = package->rootLayer())
          found.anchor = resolver::joinPackage(location, root->name);
    return found;
  }
  std::string file = resolver::fetchedFile(location);
  if (loader_.isUnavailable(location)) {
    found.missing = "not available";
    return found;
  }
  // A differing file name means the location lies inside a package.
  if (file != location && loader_.layer(file)) {
    // The package is there; the file inside it is not, or cannot be read.
    std::string why = loader_.packagedError(location);
    found.missing = why.empty() ? "not found in its package" : why;
    return found;
  }
  // Misses inside one package share its file name, so the package is queued once.
  if (neededSet_.insert(file).second) needed_.push_back(file);
  return found;
}

}  // namespace usd
