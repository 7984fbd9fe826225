// Binary layers: any bytes either read or fail with a ReadError.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "formats/crate/crate_reader.hpp"
#include "io/errors.hpp"
#include "layer/dump.hpp"
#include "load/named_assets.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  try {
    usd::Layer layer = usd::readCrateLayer(
        std::string_view(reinterpret_cast<const char*>(data), size), "local:///fuzz.usdc");
    usd::dumpLayerJson(layer);
    usd::namedLayerAssets(layer);
  } catch (const usd::ReadError&) {
  }
  return 0;
}
