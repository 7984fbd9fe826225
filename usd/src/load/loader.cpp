#include "load/loader.hpp"

#include <algorithm>

#include "formats/layer_file.hpp"
#include "io/limits.hpp"
#include "load/named_assets.hpp"
#include "load/resolver.hpp"

namespace usd {

Result<std::vector<std::string>> Loader::addLayer(const std::string& location, Bytes bytes) {
  try {
    std::string ext = resolver::extensionOf(location);
    std::shared_ptr<const Layer> layer;
    std::string anchor = location;
    if (ext == "usdz") {
      auto package = std::make_shared<const Package>(Package::open(bytes, location));
      layer = readPackageRoot(location, package);
      anchor = resolver::joinPackage(location, package->rootLayer()->name);
    } else {
      layer = std::make_shared<const Layer>(readLayerFile(ext, bytes.view(), location));
      layers_[location] = layer;
    }
    std::vector<std::string> out;
    discover(anchor, *layer, out);
    return out;
  } catch (const ReadError& e) {
    return Result<std::vector<std::string>>::failure(e.what());
  }
}

std::shared_ptr<const Layer> Loader::readPackageRoot(const std::string& location,
                                                     std::shared_ptr<const Package> package) {
  const PackageEntry* root = package->rootLayer();
  if (!root) throw ReadError("USDZ package " + location + " holds no USD layer");
  std::string inner = resolver::joinPackage(location, root->name);
  auto layer = std::make_shared<const Layer>(
      readLayerFile(resolver::extensionOf(root->name), package->read(*root).view(), inner));
  packages_[location] = std::move(package);
  layers_[location] = layer;
  layers_[inner] = layer;
  return layer;
}

void Loader::discover(const std::string& anchor, const Layer& layer,
                      std::vector<std::string>& out) {
  const std::string home = resolver::fetchedFile(anchor);
  // Layers of the same package are read here and followed in turn; a work list rather than
  // recursion, so that long chains of packaged layers cannot exhaust the stack.
  std::vector<std::pair<std::string, std::shared_ptr<const Layer>>> work;
  auto follow = [&](const std::string& from, const Layer& named) {
    for (const std::string& asset : namedLayerAssets(named)) {
      auto resolved = resolver::resolve(from, asset);
      if (!resolved) continue;
      if (resolver::isPackageRelative(*resolved) && resolver::fetchedFile(*resolved) == home) {
        if (layers_.count(*resolved) || packagedErrors_.count(*resolved)) continue;
        if (auto inner = readPackaged(*resolved)) work.emplace_back(*resolved, std::move(inner));
        continue;
      }
      std::string file = resolver::fetchedFile(*resolved);
      if (std::find(out.begin(), out.end(), file) == out.end()) out.push_back(std::move(file));
    }
  };
  follow(anchor, layer);
  while (!work.empty()) {
    auto [location, inner] = std::move(work.back());
    work.pop_back();
    follow(location, *inner);
  }
}

std::shared_ptr<const Package> Loader::package(std::string_view location) {
  if (auto it = packages_.find(location); it != packages_.end()) return it->second;
  if (!resolver::isPackageRelative(location) ||
      resolver::packageDepth(location) > limits::kPackageNesting)
    return nullptr;
  auto [outer, inner] = resolver::splitInner(location);
  auto parent = package(outer);
  const PackageEntry* entry = parent ? parent->find(inner) : nullptr;
  if (!entry) return nullptr;
  auto nested =
      std::make_shared<const Package>(Package::open(parent->read(*entry), std::string(location)));
  packages_[std::string(location)] = nested;
  return nested;
}

std::shared_ptr<const Layer> Loader::readPackaged(const std::string& location) {
  try {
    auto [outer, inner] = resolver::splitInner(location);
    auto parent = package(outer);
    const PackageEntry* entry = parent ? parent->find(inner) : nullptr;
    if (!entry) return nullptr;
    std::string ext = resolver::extensionOf(inner);
    if (ext == "usdz") return readPackageRoot(location, package(location));
    auto layer =
        std::make_shared<const Layer>(readLayerFile(ext, parent->read(*entry).view(), location));
    layers_[location] = layer;
    return layer;
  } catch (const ReadError& e) {
    packagedErrors_[location] = e.what();
    return nullptr;
  }
}

bool Loader::has(std::string_view location) {
  if (layers_.count(location)) return true;
  if (!resolver::isPackageRelative(location)) return false;
  auto [outer, inner] = resolver::splitInner(location);
  try {
    auto parent = package(outer);
    return parent && parent->find(inner);
  } catch (const ReadError&) {
    return false;
  }
}

void Loader::markUnavailable(std::string_view location) { unavailable_.emplace(location); }

bool Loader::isUnavailable(std::string_view location) const {
  return unavailable_.count(location) || unavailable_.count(resolver::fetchedFile(location));
}

std::shared_ptr<const Layer> Loader::layer(std::string_view location) {
  if (auto it = layers_.find(location); it != layers_.end()) return it->second;
  if (!resolver::isPackageRelative(location) || packagedErrors_.count(location)) return nullptr;
  return readPackaged(std::string(location));
}

std::string Loader::packagedError(std::string_view location) const {
  auto it = packagedErrors_.find(location);
  return it == packagedErrors_.end() ? "" : it->second;
}

}  // namespace usd
