#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "framework/events.hpp"
#include "framework/ipc.hpp"
#include "framework/result.hpp"

namespace quillmoor::framework {

struct Rgba {
  std::uint8_t red = 255, green = 255, blue = 255, alpha = 255;
};

struct Image {
  std::uint32_t width = 0, height = 0;
  std::vector<std::uint8_t> rgba;  // width * height * 4 bytes
};

// A window record of the configuration: what the framework creates at start-up.
struct WindowRecord {
  std::string label = "main";
  bool create = true;
  std::string url = "index.html";  // a page of the embedded assets, or an absolute URL
  std::string title = "";
  double width = 800, height = 600;  // logical pixels, inner size
  std::optional<double> min_width, min_height, max_width, max_height;
  std::optional<double> x, y;
  bool center = false;
  bool resizable = true, maximizable = true, minimizable = true, closable = true;
  bool fullscreen = false, focus = true, maximized = false, visible = true, decorations = true;
  bool always_on_top = false, skip_taskbar = false, transparent = false;
  bool drag_drop_enabled = true, zoom_hotkeys_enabled = false, incognito = false;
  bool devtools = false;
  std::optional<Rgba> background_color;
  std::optional<std::string> user_agent;
};

// Implemented by the framework; the window backend reports what happens to a window through it.
class WindowHost {
 public:
  virtual ~WindowHost() = default;
  // A close request (user clicked close, or `Window::close`). Returns true when a hook prevented
  // it.
  virtual bool close_requested(const std::string& label) = 0;
  virtual void window_event(const std::string& label, const WindowEvent& event) = 0;
  virtual void destroyed(const std::string& label) = 0;
  virtual void ipc(IpcRequest request, IpcReply reply) = 0;
};

// A window with its web view. Public methods run on the main thread and are the framework's front;
// each platform backend implements the protected hooks. The backend calls the `notify_*` and
// `deliver_ipc` methods (on the main thread) when the platform reports something.
class Window : public std::enable_shared_from_this<Window> {
 public:
  virtual ~Window() = default;
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  const std::string& label() const { return label_; }
  bool destroyed() const { return destroyed_; }

  Result<void> eval(std::string_view script);
  Result<void> unminimize();
  Result<void> set_focus();
  // Asks to close: the window-event hook sees a close request and may prevent it.
  Result<void> close();
  // Closes without a close request.
  Result<void> destroy();

  // From the backend:
  void notify_close_requested();  // the user asked to close the window
  void notify_destroyed();        // the platform window is gone
  void notify_focus(bool focused);
  void deliver_ipc(IpcRequest request, IpcReply reply);

 protected:
  Window(std::string label, WindowHost& host) : label_(std::move(label)), host_(host) {}

  virtual Result<void> eval_impl(std::string_view script) = 0;
  virtual Result<void> unminimize_impl() = 0;
  virtual Result<void> set_focus_impl() = 0;
  virtual Result<void> destroy_impl() = 0;  // must end with notify_destroyed (now or later)

 private:
  std::string label_;
  WindowHost& host_;
  bool destroyed_ = false;
};

}  // namespace quillmoor::framework
