/*
 * Keeps the layers and packages read so far, by location, and works out which further files each
 * added layer needs. addLayer reads the bytes, then discover follows the layers named within the
 * same package and answers the files outside it. Layers and nested packages that were not reached
 * this way are read on first request, through readPackaged and package, and cached in the same
 * maps. The outermost package has to be added first, since nested ones are opened from a parent
 * already held. Read failures inside a package are cached as messages too, so that a broken entry
 * is not read again.
 */
#include "load/loader.hpp"

#include "formats/layer_file.hpp"
#include "io/limits.hpp"
#include "io/text_map.hpp"
#include "load/named_assets.hpp"
#include "load/resolver.hpp"

namespace usd {

Result<std::vector<std::string>> Loader::addLayer(const std::string& location, Bytes bytes) {
  try {
    std::string ext = resolver::extensionOf(location);
    AnchoredLayer added;
    if (ext == "usdz") {
      added = readPackageRoot(location,
                              std::make_shared<const Package>(Package::open(bytes, location)));
    } else {
      // The layer is stored only once it has been read, so a failed read leaves layers_ as it was.
      added = {location, std::make_shared<const Layer>(readLayerFile(ext, bytes.view(), location))};
      layers_[location] = added.layer;
    }
    std::vector<std::string> out;
    discover(added, out);
    return out;
  } catch (const ReadError& e) {
    // Reader failures travel as ReadError up to this point and become a failed Result; other
    // exceptions pass through.
    return Result<std::vector<std::string>>::failure(e.what());
  }
}

Loader::AnchoredLayer Loader::readPackageRoot(const std::string& location,
                                              std::shared_ptr<const Package> package) {
  const PackageEntry* root = package->rootLayer();
  if (!root) throw ReadError("USDZ package " + location + " holds no USD layer");
  // For "a.usdz" with the root "r.usda" this is "a.usdz[r.usda]".
  std::string inner = resolver::joinPackage(location, root->name);
  auto layer = std::make_shared<const Layer>(
      readLayerFile(fileExtension(root->name), package->read(*root).view(), inner));
  packages_[location] = std::move(package);
  // The root layer is stored under the package's location and under its own place inside, so both
  // find the same object. The inner place is returned as anchor, because relative assets must
  // resolve within the package.
  layers_[location] = layer;
  layers_[inner] = layer;
  return {inner, layer};
}

void Loader::discover(const AnchoredLayer& added, std::vector<std::string>& out) {
  // The outermost file: everything inside it is already in memory, however deep it is nested.
  const std::string home = resolver::fetchedFile(added.anchor);
  TextSet answered;
  // Layers of the same package are read here and followed in turn; a work list rather than
  // recursion, so that long chains of packaged layers cannot exhaust the stack.
  std::vector<AnchoredLayer> work{added};
  while (!work.empty()) {
    AnchoredLayer from = std::move(work.back());
    work.pop_back();
    std::vector<std::string> named = namedLayerAssets(*from.layer);
    answered.reserve(answered.size() + named.size());
    for (const std::string& asset : named) {
      auto resolved = resolver::resolve(from.anchor, asset);
      // A file no reader here takes (a MaterialX document, say) is not worth fetching.
      if (!resolved || !isReadableLayerExtension(resolver::extensionOf(*resolved))) continue;
      if (resolver::isPackageRelative(*resolved) && resolver::fetchedFile(*resolved) == home) {
        // Layers already read or failed are skipped. Without this, two packaged layers naming each
        // other would keep the loop running forever.
        if (layers_.count(*resolved) || packagedErrors_.count(*resolved)) continue;
        if (auto inner = readPackaged(*resolved)) work.push_back(std::move(*inner));
        continue;
      }
      // For a layer inside another package the package itself has to be fetched: "b.usdz[x.usda]"
      // asks for "b.usdz".
      std::string file = resolver::fetchedFile(*resolved);
      // insert reports whether the file is new, so one named by several layers is answered once
      // per call.
      if (answered.insert(file).second) out.push_back(std::move(file));
    }
  }
}

std::shared_ptr<const Package> Loader::package(std::string_view location) {
  if (auto it = packages_.find(location); it != packages_.end()) return it->second;
  // A package that failed to open throws its first message again instead of being opened a second
  // time.
  if (auto it = packageErrors_.find(location); it != packageErrors_.end())
    throw ReadError(it->second);
  if (!resolver::isPackageRelative(location) ||
      resolver::packageDepth(location) > limits::kPackageNesting)
    return nullptr;
  auto [outer, inner] = resolver::splitInner(location);
  // Opens the enclosing packages first, one bracket level per call; the nesting limit above bounds
  // this recursion. "a.usdz[b.usdz]" asks for "a.usdz", which must have been added.
  auto parent = package(outer);
  if (!parent) return nullptr;  // not added yet: not an answer to keep
  std::shared_ptr<const Package> nested;
  if (const PackageEntry* entry = parent->find(inner)) {
    try {
      nested = std::make_shared<const Package>(
          Package::open(parent->read(*entry), std::string(location)));
    } catch (const ReadError& e) {
      packageErrors_.emplace(location, e.what());
      throw;
    }
  }
  packages_.emplace(location, nested);
  return nested;
}

// Nothing comes back in two cases: an entry or package that is not there leaves no trace, while a
// failed read leaves its message in packagedErrors_, which discover and layer look at before
// trying again.
std::optional<Loader::AnchoredLayer> Loader::readPackaged(const std::string& location) {
  try {
    auto [outer, inner] = resolver::splitInner(location);
    auto parent = package(outer);
    const PackageEntry* entry = parent ? parent->find(inner) : nullptr;
    if (!entry) return std::nullopt;
    std::string ext = fileExtension(inner);
    // A nested package stands for its root layer, and the anchor returned lies one level deeper
    // than location.
    if (ext == "usdz") return readPackageRoot(location, package(location));
    auto layer =
        std::make_shared<const Layer>(readLayerFile(ext, parent->read(*entry).view(), location));
    layers_[location] = layer;
    return AnchoredLayer{location, layer};
  } catch (const ReadError& e) {
    packagedErrors_[location] = e.what();
    return std::nullopt;
  }
}

// Looks for the entry without reading the layer, so layer() may still return null for it when its
// content is not readable. Enclosing nested packages may be opened on the way.
bool Loader::has(std::string_view location) {
  if (layers_.count(location)) return true;
  if (!resolver::isPackageRelative(location)) return false;
  if (!isReadableLayerExtension(resolver::extensionOf(location))) return false;
  auto [outer, inner] = resolver::splitInner(location);
  try {
    auto parent = package(outer);
    return parent && parent->find(inner);
  } catch (const ReadError&) {
    // A package that cannot be opened counts as not holding the layer; package() has kept the
    // reason.
    return false;
  }
}

void Loader::markUnavailable(std::string_view location) { unavailable_.emplace(location); }

bool Loader::isUnavailable(std::string_view location) const {
  // Marking "a.usdz" also covers every location inside it, such as "a.usdz[b.usda]".
  return unavailable_.count(location) || unavailable_.count(resolver::fetchedFile(location));
}

// Only locations inside packages are read on demand; a plain file that was not added gives null.
std::shared_ptr<const Layer> Loader::layer(std::string_view location) {
  if (auto it = layers_.find(location); it != layers_.end()) return it->second;
  if (!resolver::isPackageRelative(location) || packagedErrors_.count(location)) return nullptr;
  auto read = readPackaged(std::string(location));
  return read ? read->layer : nullptr;
}

std::string Loader::packagedError(std::string_view location) const {
  auto it = packagedErrors_.find(location);
  return it == packagedErrors_.end() ? "" : it->second;
}

}  // namespace usd
