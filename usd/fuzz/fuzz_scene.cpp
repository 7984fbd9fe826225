// Scenes: layers composed and read into the drawable scene. The input holds one layer, or several
// text layers one after another (each from its "#usda" line); every layer that composition asks
// for is served the next of them in turn, so arcs, sublayers and cycles between them all occur.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "compose/stage.hpp"
#include "io/errors.hpp"
#include "load/resolver.hpp"
#include "scene/scene.hpp"

namespace {

std::vector<std::string_view> splitLayers(std::string_view input) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  while (parts.size() < 7) {
    size_t next = input.find("\n#usda", start + 1);
    if (next == std::string_view::npos) break;
    parts.push_back(input.substr(start, next + 1 - start));
    start = next + 1;
  }
  parts.push_back(input.substr(start));
  return parts;
}

std::string extensionFor(std::string_view bytes) {
  if (bytes.substr(0, 8) == "PXR-USDC") return "usdc";
  if (bytes.substr(0, 2) == "PK") return "usdz";
  return "usda";
}

// Every geometry's arrays are read, within a budget, as the worker reads them.
size_t readScene(usd::Scene& scene, const std::string& root) {
  size_t read = scene.meta().size();
  for (uint32_t g = 0; g < scene.geometries().size(); ++g) {
    try {
      if (scene.read(g, 1u << 16) && scene.current()) read += scene.current()->indices.size();
    } catch (const usd::ReadError&) {
    }
  }
  scene.finish();
  if (auto package = scene.stage().loader()->package(root))
    for (size_t i = 0; i < package->entries().size() && i < 8; ++i) {
      try {
        if (auto bytes = scene.packagedFile(root + "[" + package->entries()[i].name + "]", 1 << 20))
          read += bytes->size();
      } catch (const usd::ReadError&) {
      }
    }
  return read;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  auto parts = splitLayers(input);
  auto loader = std::make_shared<usd::Loader>();
  const std::string root = "local:///scene." + extensionFor(parts[0]);
  size_t served = 0;
  std::vector<std::string> wanted{root};
  try {
    for (int round = 0; round < 17; ++round) {
      for (size_t i = 0; i < wanted.size(); ++i) {
        const std::string& location = wanted[i];
        if (loader->has(location) || loader->isUnavailable(location)) continue;
        // Only local files are served, each at most once.
        if (location.rfind("local:///", 0) != 0 || served >= 16) {
          loader->markUnavailable(location);
          continue;
        }
        std::string_view bytes = parts[served++ % parts.size()];
        auto named = loader->addLayer(location, usd::Bytes::copyOf(bytes));
        if (!named.ok()) {
          loader->markUnavailable(location);
          continue;
        }
        for (const std::string& next : named.value()) wanted.push_back(next);
      }
      wanted.clear();
      auto composed = usd::composeStage(loader, root);
      if (composed.stage) {
        auto scene = usd::Scene::build(std::move(composed.stage), 1000);
        readScene(*scene, root);
        break;
      }
      wanted = composed.needed;
    }
  } catch (const usd::ReadError&) {
  }
  return 0;
}
