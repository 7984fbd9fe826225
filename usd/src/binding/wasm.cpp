// The module's C functions for the JavaScript side (wasm_api.js). No exception crosses this
// boundary: reader errors come back as a status and a text; anything else is a panic, whose
// text lastPanic() reports after the module traps.
#include <cstdint>
#include <cstdlib>
#include <new>
#include <string>

#include "compose/stage.hpp"
#include "load/loader.hpp"
#include "scene/scene.hpp"

namespace {

std::string g_result;
std::string g_panic;
usd::Bytes g_bytes;  // a packaged file until the host has copied it
size_t g_count;      // elements of the array last handed out

// The loader and, after a compose that finished, the scene waiting to be taken. The scene keeps
// the loader's layers and packages alive after the loader is freed.
struct LoaderHandle {
  std::shared_ptr<usd::Loader> loader = std::make_shared<usd::Loader>();
  std::unique_ptr<usd::Scene> scene;
};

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

__attribute__((export_name("usd_loader_new"))) LoaderHandle* usd_loader_new() {
  return guarded([] { return new LoaderHandle(); });
}

__attribute__((export_name("usd_loader_free"))) void usd_loader_free(LoaderHandle* handle) {
  guarded([&] { delete handle; });
}

// Takes the bytes (made with malloc). Returns 0 with the named files joined by NUL bytes in the
// result, or 1 with the error text.
__attribute__((export_name("usd_loader_add_layer"))) int usd_loader_add_layer(
    LoaderHandle* handle, const char* location, size_t locationSize, uint8_t* bytes, size_t size) {
  return guarded([&] {
    auto result =
        handle->loader->addLayer(text(location, locationSize), usd::Bytes::adopt(bytes, size));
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

__attribute__((export_name("usd_loader_has"))) int usd_loader_has(LoaderHandle* handle,
                                                                  const char* location,
                                                                  size_t size) {
  return guarded([&] { return handle->loader->has(text(location, size)) ? 1 : 0; });
}

__attribute__((export_name("usd_loader_mark_unavailable"))) void usd_loader_mark_unavailable(
    LoaderHandle* handle, const char* location, size_t size) {
  guarded([&] { handle->loader->markUnavailable(text(location, size)); });
}

// Returns 0 with the layers still needed joined by NUL bytes (none: the scene is ready to take),
// or 1 with the error text.
__attribute__((export_name("usd_loader_compose"))) int usd_loader_compose(LoaderHandle* handle,
                                                                          const char* root,
                                                                          size_t rootSize,
                                                                          uint32_t maxInstances) {
  return guarded([&] {
    g_result.clear();
    handle->scene.reset();
    try {
      usd::Composition c = usd::composeStage(handle->loader, text(root, rootSize));
      if (c.stage) handle->scene = usd::Scene::build(std::move(c.stage), maxInstances);
      for (const std::string& file : c.needed) {
        if (&file != &c.needed.front()) g_result += '\0';
        g_result += file;
      }
      return 0;
    } catch (const usd::ReadError& e) {
      g_result = e.what();
      return 1;
    }
  });
}

// The composed scene, or null before a compose that finished.
__attribute__((export_name("usd_loader_take_scene"))) usd::Scene* usd_loader_take_scene(
    LoaderHandle* handle) {
  return handle->scene.release();
}

__attribute__((export_name("usd_scene_free"))) void usd_scene_free(usd::Scene* scene) {
  guarded([&] { delete scene; });
}

__attribute__((export_name("usd_scene_meta"))) void usd_scene_meta(usd::Scene* scene) {
  guarded([&] { g_result = scene->meta(); });
}

// Returns 0 with the read's JSON, 2 when the geometry draws nothing, or 1 with the error text.
__attribute__((export_name("usd_scene_read"))) int usd_scene_read(usd::Scene* scene,
                                                                  uint32_t geometry,
                                                                  uint32_t triangleBudget) {
  return guarded([&] {
    try {
      auto json = scene->read(geometry, triangleBudget);
      g_result = json ? std::move(*json) : "";
      return json ? 0 : 2;
    } catch (const usd::ReadError& e) {
      g_result = e.what();
      return 1;
    }
  });
}

// One array of the last read geometry: 0 positions, 1 normals, 2 the UV set `set`, 3 colours,
// 4 indices. Null (with the error text) when there is no such array.
__attribute__((export_name("usd_scene_array"))) const void* usd_scene_array(usd::Scene* scene,
                                                                            int which,
                                                                            uint32_t set) {
  return guarded([&]() -> const void* {
    const usd::GeometryArrays* a = scene->current();
    if (!a) {
      g_result = "no geometry to read: call read() first";
      return nullptr;
    }
    // An empty array still gets an address, aligned for any element type.
    alignas(16) static const char kEmpty[16] = {};
    auto hand = [](const auto& v) -> const void* {
      g_count = v.size();
      return v.empty() ? static_cast<const void*>(kEmpty) : static_cast<const void*>(v.data());
    };
    switch (which) {
      case 0:
        return hand(a->positions);
      case 1:
        return hand(a->normals);
      case 2:
        if (set < a->uvs.size()) return hand(a->uvs[set]);
        g_result = "no UV set " + std::to_string(set) + ": the geometry has " +
                   std::to_string(a->uvs.size());
        return nullptr;
      case 3:
        return hand(a->colors);
      default:
        return hand(a->indices);
    }
  });
}

__attribute__((export_name("usd_array_count"))) size_t usd_array_count() { return g_count; }

__attribute__((export_name("usd_scene_finish"))) void usd_scene_finish(usd::Scene* scene) {
  guarded([&] { scene->finish(); });
}

__attribute__((export_name("usd_bytes_data"))) const char* usd_bytes_data() {
  return g_bytes.view().data();
}

// Returns 0 with the file's bytes (usd_bytes_data, usd_array_count of them), 2 when the package
// has no such file, or 1 with the error text.
__attribute__((export_name("usd_scene_packaged_file"))) int usd_scene_packaged_file(
    usd::Scene* scene, const char* location, size_t size, double budget) {
  return guarded([&] {
    g_bytes = {};
    try {
      auto bytes = scene->packagedFile(text(location, size), budget);
      if (!bytes) return 2;
      g_bytes = std::move(*bytes);
      g_count = g_bytes.size();
      return 0;
    } catch (const usd::ReadError& e) {
      g_result = e.what();
      return 1;
    }
  });
}

}  // extern "C"
