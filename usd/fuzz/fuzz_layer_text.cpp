// Layers written back as text: whatever our text reader takes, the runtime's text writer must
// write so that it reads back, and, when it left nothing out, as the same specs and fields.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "formats/text/text_reader.hpp"
#include "io/errors.hpp"
#include "layer/dump.hpp"
#include "layer_usda.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  constexpr std::string_view kLocation = "local:///layer.usda";
  usd::Layer layer;
  try {
    layer = usd::readTextLayer(text, kLocation);
  } catch (const usd::ReadError&) {
    return 0;
  }
  usd::runtime::LayerText written = usd::runtime::writeLayerUsda(layer);
  usd::Layer again;
  try {
    again = usd::readTextLayer(written.text, kLocation);
  } catch (const usd::ReadError&) {
    std::abort();  // the written text must read back
  }
  if (written.leftOut.empty() && usd::dumpLayerJson(again) != usd::dumpLayerJson(layer))
    std::abort();
  return 0;
}
