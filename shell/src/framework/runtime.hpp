#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "framework/context.hpp"
#include "framework/result.hpp"
#include "framework/window.hpp"

namespace quillmoor::framework {

using Task = std::function<void()>;

// What a window backend needs to create a window with its web view.
struct WebviewSetup {
  WindowHost* host = nullptr;                   // where the window reports close requests, IPC, ...
  std::shared_ptr<const AssetProvider> assets;  // serves the app's custom scheme (may be null)
  std::string app_scheme;                       // that scheme; the page is <scheme>://localhost/
  std::vector<std::string> page_scripts;        // facility scripts, to inject at document start
  std::string app_identifier;                   // e.g. for the web view's data folder
  std::string product_name;
  std::string version;  // "major.minor.patch"
  std::string security_policy;
  std::optional<Image> icon;  // the window's icon
};

// The event loop and the windows of one platform. The framework calls the public methods; a
// backend implements the protected hooks.
class Runtime {
 public:
  virtual ~Runtime() = default;

  // Thread-safe: runs `task` on the main thread, in posting order.
  void post(Task task) { post_impl(std::move(task)); }
  bool on_main_thread() const { return on_main_thread_impl(); }
  // Runs the loop on the calling thread (which becomes the main thread) until `quit`. An error
  // when the loop cannot run at all (no display, for instance).
  Result<void> run() { return run_impl(); }
  void quit() { quit_impl(); }

  Result<std::shared_ptr<Window>> create_window(const WindowRecord& record,
                                                const WebviewSetup& setup) {
    return create_window_impl(record, setup);
  }

  Result<std::filesystem::path> executable_path() const { return executable_path_impl(); }
  // Base of per-user data (Linux: $XDG_DATA_HOME, else ~/.local/share).
  Result<std::filesystem::path> data_home() const { return data_home_impl(); }

 protected:
  virtual void post_impl(Task task) = 0;
  virtual bool on_main_thread_impl() const = 0;
  virtual Result<void> run_impl() = 0;
  virtual void quit_impl() = 0;
  virtual Result<std::shared_ptr<Window>> create_window_impl(const WindowRecord& record,
                                                             const WebviewSetup& setup) = 0;
  virtual Result<std::filesystem::path> executable_path_impl() const = 0;
  virtual Result<std::filesystem::path> data_home_impl() const = 0;
};

}  // namespace quillmoor::framework
