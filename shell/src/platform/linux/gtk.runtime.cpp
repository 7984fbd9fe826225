#include <unistd.h>

#include <filesystem>

#include "framework/bridge.hpp"
#include "platform/linux/gtk.backend.hpp"

namespace quillmoor::platform::gtk {

namespace {

gboolean run_task(gpointer data) {
  auto* task = static_cast<fw::Task*>(data);
  (*task)();
  return G_SOURCE_REMOVE;
}

void free_task(gpointer data) { delete static_cast<fw::Task*>(data); }

}  // namespace

void post_to_main(fw::Task task) {
  // Idle sources of one priority run in the order they were added.
  g_idle_add_full(G_PRIORITY_DEFAULT, run_task, new fw::Task(std::move(task)), free_task);
}

GtkRuntime::GtkRuntime()
    : main_thread_(std::this_thread::get_id()),
      nonce_(fw::bridge::make_nonce()),
      automation_(automation_requested()) {
  // The web view paints the page with the processor instead of through GL; compositing and WebGL
  // still use GL. Painting through GL kept ~85 MiB of shaders and surfaces in the web process for
  // the home screen alone. Set before any web process starts (they inherit it); a value already in
  // the environment wins.
  g_setenv("WEBKIT_SKIA_ENABLE_CPU_RENDERING", "1", FALSE);
}

GtkRuntime::~GtkRuntime() {
  if (context_) g_object_unref(context_);
}

void GtkRuntime::post_impl(fw::Task task) { post_to_main(std::move(task)); }

bool GtkRuntime::on_main_thread_impl() const { return std::this_thread::get_id() == main_thread_; }

fw::Result<void> GtkRuntime::run_impl() {
  main_thread_ = std::this_thread::get_id();
  if (!nonce_)
    return fw::make_error("the page bridge's nonce could not be drawn: " + nonce_.error());
  if (!gtk_init_check(nullptr, nullptr))
    return fw::make_error(
        "cannot open the display: no window can be shown (is DISPLAY or WAYLAND_DISPLAY set?)");
  if (quit_asked_) return fw::success();
  running_ = true;
  gtk_main();
  running_ = false;
  return fw::success();
}

void GtkRuntime::quit_impl() {
  if (!on_main_thread()) {
    post([this] { quit_impl(); });
    return;
  }
  quit_asked_ = true;
  if (running_ && gtk_main_level() > 0) gtk_main_quit();
}

fw::Result<std::filesystem::path> GtkRuntime::executable_path_impl() const {
  std::error_code error;
  auto path = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return fw::make_error("cannot find the executable: " + error.message());
  return path;
}

fw::Result<std::filesystem::path> GtkRuntime::data_home_impl() const {
  return std::filesystem::path(g_get_user_data_dir());
}

WebKitWebContext* GtkRuntime::web_context(const fw::WebviewSetup& setup) {
  if (context_) return context_;
  // A persistent data folder, so local storage survives restarts.
  auto base = std::filesystem::path(g_get_user_data_dir()) / setup.app_identifier / "webview";
  auto cache = std::filesystem::path(g_get_user_cache_dir()) / setup.app_identifier / "webview";
  WebKitWebsiteDataManager* data = webkit_website_data_manager_new(
      "base-data-directory", base.c_str(), "base-cache-directory", cache.c_str(), nullptr);
  context_ = webkit_web_context_new_with_website_data_manager(data);
  g_object_unref(data);
  webkit_web_context_set_cache_model(context_, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  origin_.emplace(setup.app_scheme);
  register_app_scheme(context_, *origin_, setup.assets);
  save_downloads_under_free_names(context_);
  if (automation_) {
    allow_automation(context_, setup, [this]() -> WebKitWebView* {
      auto window = std::dynamic_pointer_cast<GtkWebWindow>(automated_window_.lock());
      return window ? window->web_view() : nullptr;
    });
  }
  return context_;
}

fw::Result<std::shared_ptr<fw::Window>> GtkRuntime::create_window_impl(
    const fw::WindowRecord& record, const fw::WebviewSetup& setup) {
  if (!setup.host) return fw::make_error("a window needs a host");
  if (setup.app_scheme.empty()) return fw::make_error("a window needs the app's scheme");
  auto window = std::make_shared<GtkWebWindow>(record, setup, *this);
  if (!window->web_view()) return fw::make_error("the web view could not be created");
  if (automation_ && automated_window_.expired()) automated_window_ = window;
  return std::shared_ptr<fw::Window>(window);
}

}  // namespace quillmoor::platform::gtk
