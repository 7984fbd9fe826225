// Packages through the loader: the archive, its layers and the layers they name inside it.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "load/loader.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  usd::Loader loader;
  auto bytes = usd::Bytes::copyOf(std::string_view(reinterpret_cast<const char*>(data), size));
  auto named = loader.addLayer("local:///fuzz.usdz", bytes);
  if (named.ok()) {
    if (auto package = loader.package("local:///fuzz.usdz"))
      for (const auto& entry : package->entries())
        loader.layer("local:///fuzz.usdz[" + entry.name + "]");
  }
  return 0;
}
