/*
 * Guards each window operation against use after the platform window is gone, and passes the
 * backend's reports to the host.
 */
#include "framework/window.hpp"

namespace quillmoor::framework {
namespace {
Result<void> gone(const std::string& label) { return make_error("window " + label + " is closed"); }
}  // namespace

Result<void> Window::eval(std::string_view script) {
  if (destroyed_) return gone(label_);
  return eval_impl(script);
}

Result<void> Window::unminimize() {
  if (destroyed_) return gone(label_);
  return unminimize_impl();
}

Result<void> Window::set_focus() {
  if (destroyed_) return gone(label_);
  return set_focus_impl();
}

Result<void> Window::close() {
  if (destroyed_) return gone(label_);
  notify_close_requested();
  return success();
}

// Destroying twice is no error. The flag is set by `notify_destroyed`, not here, as the backend
// may finish later.
Result<void> Window::destroy() {
  if (destroyed_) return success();
  return destroy_impl();
}

void Window::notify_close_requested() {
  if (destroyed_) return;
  // The host may drop its last reference during the callback; this keeps the window alive until
  // the method returns.
  auto keep_alive = shared_from_this();
  if (!host_.close_requested(label_)) (void)destroy();
}

void Window::notify_destroyed() {
  if (destroyed_) return;
  // Set before the callbacks, so a nested or repeated report does nothing.
  destroyed_ = true;
  auto keep_alive = shared_from_this();
  host_.window_event(label_, DestroyedEvent{});
  host_.destroyed(label_);
}

void Window::notify_focus(bool focused) {
  if (!destroyed_) host_.window_event(label_, FocusedEvent{focused});
}

void Window::deliver_ipc(IpcRequest request, IpcReply reply) {
  // Labels already given are kept; only empty ones become this window's.
  if (request.origin.window_label.empty()) request.origin.window_label = label_;
  if (request.origin.webview_label.empty()) request.origin.webview_label = label_;
  host_.ipc(std::move(request), std::move(reply));
}

}  // namespace quillmoor::framework
