#pragma once

// The GTK 3 + WebKitGTK 4.1 window backend: private declarations shared by its sources.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "framework/dialog.hpp"
#include "framework/opener.hpp"
#include "framework/runtime.hpp"
#include "framework/window.hpp"

namespace quillmoor::platform::gtk {

namespace fw = quillmoor::framework;

// The page's origin: the app's custom scheme on the host "localhost".
class AppOrigin {
 public:
  explicit AppOrigin(std::string scheme)
      : scheme_(std::move(scheme)), origin_(scheme_ + "://localhost") {}
  const std::string& scheme() const { return scheme_; }
  // Whether a URI belongs to this origin.
  bool contains(std::string_view uri) const;
  // The URI the window opens for a page of the embedded assets (or an absolute URL as given).
  std::string page_uri(const std::string& page) const;

 private:
  std::string scheme_;
  std::string origin_;
};

// The event loop on the GTK main thread, and the one web context every window shares.
class GtkRuntime final : public fw::Runtime {
 public:
  GtkRuntime();
  ~GtkRuntime() override;

  // The shared web context: persistent data folder, the app's custom scheme, automation when a
  // test asks for it. Made with the first window, which also fixes the app's origin.
  WebKitWebContext* web_context(const fw::WebviewSetup& setup);
  const AppOrigin& origin() const { return *origin_; }
  const std::string& nonce() const { return nonce_.value(); }
  bool automation() const { return automation_; }

 protected:
  void post_impl(fw::Task task) override;
  bool on_main_thread_impl() const override;
  fw::Result<void> run_impl() override;
  void quit_impl() override;
  fw::Result<std::shared_ptr<fw::Window>> create_window_impl(
      const fw::WindowRecord& record, const fw::WebviewSetup& setup) override;
  fw::Result<std::filesystem::path> executable_path_impl() const override;
  fw::Result<std::filesystem::path> data_home_impl() const override;

 private:
  std::thread::id main_thread_;
  bool running_ = false;
  bool quit_asked_ = false;
  fw::Result<std::string> nonce_;  // an error ends the run before any window exists
  bool automation_ = false;
  WebKitWebContext* context_ = nullptr;
  std::optional<AppOrigin> origin_;
  std::weak_ptr<fw::Window> automated_window_;
};

// Runs a task on the GTK main thread, after the tasks posted before it. Thread-safe.
void post_to_main(fw::Task task);

// One top-level window with its web view.
class GtkWebWindow final : public fw::Window {
 public:
  GtkWebWindow(const fw::WindowRecord& record, const fw::WebviewSetup& setup, GtkRuntime& runtime);
  ~GtkWebWindow() override;

  GtkWindow* gtk_window() const { return GTK_WINDOW(window_); }
  WebKitWebView* web_view() const { return view_; }

  // From the signal handlers.
  void on_script_message(JSCValue* value, WebKitScriptMessageReply* reply);
  void on_destroyed();

 protected:
  fw::Result<void> eval_impl(std::string_view script) override;
  fw::Result<void> unminimize_impl() override;
  fw::Result<void> set_focus_impl() override;
  fw::Result<void> destroy_impl() override;

 private:
  void build_window(const fw::WindowRecord& record, const std::optional<fw::Image>& icon);
  void build_view(const fw::WindowRecord& record, const fw::WebviewSetup& setup);

  GtkRuntime& runtime_;
  GtkWidget* window_ = nullptr;
  WebKitWebView* view_ = nullptr;
  WebKitUserContentManager* content_ = nullptr;
};

// The custom scheme that serves the embedded front end ("<scheme>://localhost/...").
void register_app_scheme(WebKitWebContext* context, const AppOrigin& origin,
                         std::shared_ptr<const fw::AssetProvider> assets);

// Keeps the top frame on the app's origin and answers permission requests (see webkit.policy.cpp).
// `origin` must outlive the view.
void guard_web_view(WebKitWebView* view, const AppOrigin* origin);

// Saves every download of the context in the downloads folder under a name no other file has.
void save_downloads_under_free_names(WebKitWebContext* context);

// The system's default handler for a URI (the browser for web links).
fw::Result<void> open_with_default_handler(const std::string& uri);

std::unique_ptr<fw::DialogFacility> make_dialog();
std::unique_ptr<fw::OpenerFacility> make_opener(fw::OpenerOptions options);

// Automation (WebDriver) is allowed only when the test setting QUILLMOOR_WEBDRIVER=1 asks for it.
bool automation_requested();
// Whether an automated window keeps the machine's own capture devices (a test that plays sound
// into a private sound server) instead of WebKit's mock ones.
bool real_devices_requested();
// The session names the application by `setup`'s product name and version.
void allow_automation(WebKitWebContext* context, const fw::WebviewSetup& setup,
                      std::function<WebKitWebView*()> automated_view);

}  // namespace quillmoor::platform::gtk
