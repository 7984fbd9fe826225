// The module's JavaScript face: the Viewer class, bound with embind. No C++ exception crosses into
// JavaScript: what a call throws is caught here and raised again as a plain text.
#include <emscripten/bind.h>
#include <emscripten/emscripten.h>
#include <emscripten/html5_webgl.h>

#include <memory>
#include <new>
#include <string>

#include "model/model_error.hpp"
#include "model/model_reader.hpp"
#include "render/renderer.hpp"
#include "scene/orbit_camera.hpp"

using emscripten::val;

// Takes the canvas's "webgl2" context and registers it with the GL library; 0 when it has none.
// clang-format off
EM_JS(int, viewer_attach_canvas, (void* canvasHandle), {
  const canvas = Emval.toValue(canvasHandle);
  const attributes = {
    alpha: true, depth: true, stencil: false, antialias: false, premultipliedAlpha: true,
    preserveDrawingBuffer: false, powerPreference: "default", failIfMajorPerformanceCaveat: false,
    majorVersion: 2, minorVersion: 0, enableExtensionsByDefault: true
  };
  let context = null;
  try {
    // A handle to null, or to an object that cannot give a context, leaves the context null and
    // ends in 0, instead of a JavaScript type error that would bypass the texts raised below.
    if (canvas && typeof canvas.getContext === "function") {
      context = canvas.getContext("webgl2", attributes);
    }
  } catch (error) {
    // A getContext that throws counts the same as one that returns null.
    context = null;
  }
  return context ? GL.registerContext(context, attributes) : 0;
});

// The text is thrown as a plain string, not as an Error object, so a JavaScript catch receives the
// message itself.
EM_JS(void, viewer_throw_text, (const char* text), { throw UTF8ToString(text); });
// clang-format on

namespace viewer {

namespace {

// The unreachable mark holds only because viewer_throw_text has no path that returns.
[[noreturn]] void raise(const std::string& text) {
  viewer_throw_text(text.c_str());
  __builtin_unreachable();
}

// Runs `body`, turning what it throws into a text raised in JavaScript.
template <class Body>
auto crossing(Body&& body) -> decltype(body()) {
  // The text is kept outside the try block, so that raise runs after the handler has ended and the
  // caught exception is released.
  std::string error;
  try {
    return body();
  } catch (const ModelError& e) {
    error = e.what();
  } catch (const std::bad_alloc&) {
    // bad_alloc is itself a std::exception, so this handler has to stand before the general one to
    // give its own text.
    error = "the model does not fit in memory";
  } catch (const std::exception& e) {
    error = std::string("the model could not be read: ") + e.what();
  }
  raise(error);
}

// The JavaScript file list: pairs of a name and its bytes (Uint8Array, another view, or
// ArrayBuffer), copied into the module's memory in one piece each.
FileList readFileList(const val& files) {
  if (!files.isArray()) throw ModelError("the files must be a list of [name, bytes] pairs");
  FileList list;
  unsigned count = files["length"].as<unsigned>();
  val arrayBuffer = val::global("ArrayBuffer");
  val bytesView = val::global("Uint8Array");
  for (unsigned i = 0; i < count; ++i) {
    val pair = files[i];
    if (!pair.isArray()) throw ModelError("the files must be a list of [name, bytes] pairs");
    val name = pair[0];
    if (!name.isString() || name["length"].as<unsigned>() == 0)
      throw ModelError("a file needs a path");
    std::string path = name.as<std::string>();
    val bytes = pair[1];
    val view = val::undefined();
    // A Uint8Array made over an ArrayBuffer shares its memory; the one copy happens in the "set"
    // call below.
    if (bytes.instanceof (arrayBuffer)) {
      view = bytesView.new_(bytes);
    } else if (arrayBuffer.call<bool>("isView", bytes)) {
      // A view may cover only part of its buffer, so its offset and length go along: a view of 50
      // bytes from byte 100 yields exactly those 50, whatever its element type.
      view = bytesView.new_(bytes["buffer"], bytes["byteOffset"], bytes["byteLength"]);
    } else {
      throw ModelError(path + " has no bytes");
    }
    size_t size = view["length"].as<size_t>();
    std::vector<uint8_t> data(size);
    // The memory view is a bare window on `data` and goes stale if the module's memory grows, so
    // it is made and used in one expression after the vector has its full size.
    val(emscripten::typed_memory_view(size, data.data())).call<void>("set", view);
    list.add(std::move(path), std::move(data));
  }
  return list;
}

uint32_t side(double pixels) {
  if (!(pixels >= 1)) return 1;
  return pixels > 32767 ? 32767 : static_cast<uint32_t>(pixels);
}

}  // namespace

class Viewer {
 public:
  static std::shared_ptr<Viewer> create(val canvas) {
    int context = viewer_attach_canvas(canvas.as_handle());
    if (context <= 0) raise("this view has no WebGL2");
    return crossing([&] { return std::shared_ptr<Viewer>(new Viewer(context)); });
  }

  // Everything is read into locals first, and facts_ and camera_ change only once the upload has
  // returned. A file that cannot be read therefore leaves the previous model's size, triangle
  // count and camera in place.
  void load(val name, val files) {
    crossing([&] {
      FileList list = readFileList(files);
      std::string mainName = name.isString() ? name.as<std::string>() : std::string();
      Scene scene = readModel(list, mainName);
      SceneFacts facts = sceneFacts(scene);
      renderer_.upload(scene);
      facts_ = facts;
      camera_.frame(facts.box);
    });
  }

  void orbit(float dx, float dy) { camera_.orbit(dx, dy); }
  void zoom(float delta) { camera_.zoom(delta); }
  void render(double width, double height) { renderer_.draw(camera_, side(width), side(height)); }

  val size() const {
    // An empty box has no meaningful max - min, so a scene without extent reports 0, 0, 0.
    Vec3 extent = facts_.box.empty() ? Vec3{} : facts_.box.max - facts_.box.min;
    val out = val::array();
    out.set(0, extent.x);
    out.set(1, extent.y);
    out.set(2, extent.z);
    return out;
  }

  uint32_t triangles() const { return facts_.triangles; }

 private:
  explicit Viewer(EMSCRIPTEN_WEBGL_CONTEXT_HANDLE context) : renderer_(context) {}

  Renderer renderer_;
  OrbitCamera camera_;
  // Facts of the last model that loaded; the scene itself is local to load, so size and triangles
  // answer from here.
  SceneFacts facts_;
};

}  // namespace viewer

// `new Viewer(canvas)` in JavaScript runs create, which returns a shared pointer; the smart_ptr
// line has to match that return type.
EMSCRIPTEN_BINDINGS(quillmoor_asset_viewer) {
  emscripten::class_<viewer::Viewer>("Viewer")
      .smart_ptr<std::shared_ptr<viewer::Viewer>>("Viewer")
      .constructor(&viewer::Viewer::create)
      .function("load", &viewer::Viewer::load)
      .function("orbit", &viewer::Viewer::orbit)
      .function("zoom", &viewer::Viewer::zoom)
      .function("render", &viewer::Viewer::render)
      .function("size", &viewer::Viewer::size)
      .function("triangles", &viewer::Viewer::triangles);
}
