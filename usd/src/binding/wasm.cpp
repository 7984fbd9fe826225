// The module's C functions for the JavaScript side (wasm_api.js). No exception crosses this
// boundary: reader errors come back as a status and a text; anything else is a panic, whose
// text lastPanic() reports after the module traps.
#include <cstdint>
#include <cstdlib>
#include <new>
#include <string>

#include "load/loader.hpp"

namespace {

std::string g_result;
std::string g_panic;

[[noreturn]] void panic(std::string text) {
  g_panic = std::move(text);
  __builtin_trap();
}

template <class Fn>
auto guarded(Fn fn) -> decltype(fn()) {
  try {
    return fn();
  } catch (const std::bad_alloc&) {
    panic("memory allocation failed: out of memory");
  } catch (const std::exception& e) {
    panic(std::string("internal error: ") + e.what());
  } catch (...) {
    panic("internal error");
  }
}

std::string text(const char* data, size_t size) { return std::string(data, size); }

}  // namespace

extern "C" {

__attribute__((export_name("usd_result_data"))) const char* usd_result_data() {
  return g_result.data();
}
__attribute__((export_name("usd_result_size"))) size_t usd_result_size() { return g_result.size(); }

__attribute__((export_name("usd_last_panic"))) const char* usd_last_panic() {
  return g_panic.empty() ? nullptr : g_panic.c_str();
}

__attribute__((export_name("usd_loader_new"))) usd::Loader* usd_loader_new() {
  return guarded([] { return new usd::Loader(); });
}

__attribute__((export_name("usd_loader_free"))) void usd_loader_free(usd::Loader* loader) {
  delete loader;
}

// Takes the bytes (made with malloc). Returns 0 with the named files joined by NUL bytes in the
// result, or 1 with the error text.
__attribute__((export_name("usd_loader_add_layer"))) int usd_loader_add_layer(
    usd::Loader* loader, const char* location, size_t locationSize, uint8_t* bytes, size_t size) {
  return guarded([&] {
    auto result = loader->addLayer(text(location, locationSize), usd::Bytes::adopt(bytes, size));
    g_result.clear();
    if (!result.ok()) {
      g_result = result.error();
      return 1;
    }
    for (const std::string& file : result.value()) {
      if (&file != &result.value().front()) g_result += '\0';
      g_result += file;
    }
    return 0;
  });
}

__attribute__((export_name("usd_loader_has"))) int usd_loader_has(usd::Loader* loader,
                                                                  const char* location,
                                                                  size_t size) {
  return guarded([&] { return loader->has(text(location, size)) ? 1 : 0; });
}

__attribute__((export_name("usd_loader_mark_unavailable"))) void usd_loader_mark_unavailable(
    usd::Loader* loader, const char* location, size_t size) {
  guarded([&] { loader->markUnavailable(text(location, size)); });
}

}  // extern "C"
