/*
 * Puts one WebKit view inside one GTK top-level window and ties both to the framework's window
 * object. Construction builds the window, then the view with its scripts and settings, starts
 * loading the page, and shows the result if the record asks for it. GTK and WebKit signals come
 * back through small static callbacks that carry the object as a raw pointer, so the handlers must
 * be disconnected before it goes away. When GTK destroys the window, the widget pointers are
 * cleared, and later operations check them before touching a widget.
 */
#include "framework/bridge.hpp"
#include "framework/log.hpp"
#include "platform/linux/gtk.backend.hpp"

namespace quillmoor::platform::gtk {

namespace {

// The same name is written out in the signal detail and in the page's script in build_view. All
// three must agree, or messages from the page never reach the handler.
constexpr const char* kMessageHandler = "quillmoor";

gboolean on_delete(GtkWidget*, GdkEvent*, gpointer self) {
  // The framework decides: the window-event hook may prevent the close.
  static_cast<GtkWebWindow*>(self)->notify_close_requested();
  // TRUE stops GTK's default action, which would destroy the window at once. The window stays
  // until it is destroyed explicitly.
  return TRUE;
}

// The page (window.close()) or an automation session asks to close the view: a close request.
void on_view_close(WebKitWebView*, gpointer self) {
  static_cast<GtkWebWindow*>(self)->notify_close_requested();
}

void on_destroy(GtkWidget*, gpointer self) { static_cast<GtkWebWindow*>(self)->on_destroyed(); }

gboolean on_focus_in(GtkWidget*, GdkEvent*, gpointer self) {
  static_cast<GtkWebWindow*>(self)->notify_focus(true);
  // FALSE lets GTK's own focus handling run after the notification.
  return FALSE;
}

gboolean on_focus_out(GtkWidget*, GdkEvent*, gpointer self) {
  static_cast<GtkWebWindow*>(self)->notify_focus(false);
  return FALSE;
}

gboolean on_script_message(WebKitUserContentManager*, JSCValue* value,
                           WebKitScriptMessageReply* reply, gpointer self) {
  static_cast<GtkWebWindow*>(self)->on_script_message(value, reply);
  // TRUE marks the message as handled; the page gets its answer through the reply object passed on
  // above.
  return TRUE;
}

// Channels go from 0..255 to the 0..1 that GDK expects: 255 becomes 1.0 and 51 becomes 0.2.
GdkRGBA to_gdk(const fw::Rgba& colour) {
  return GdkRGBA{colour.red / 255.0, colour.green / 255.0, colour.blue / 255.0,
                 colour.alpha / 255.0};
}

// The window's icon from RGBA pixels; the pixbuf keeps its own copy.
void set_icon(GtkWindow* window, const fw::Image& icon) {
  // The pixels must be tightly packed, four bytes each, with no padding between rows: a 32 by 32
  // icon needs exactly 4096 bytes. Anything else leaves the window without this icon. The product
  // is computed as size_t so that large dimensions don't wrap in a narrower type.
  if (icon.width == 0 || icon.height == 0 ||
      icon.rgba.size() != std::size_t{icon.width} * icon.height * 4)
    return;
  GBytes* bytes = g_bytes_new(icon.rgba.data(), icon.rgba.size());
  GdkPixbuf* pixbuf =
      gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(icon.width),
                                static_cast<int>(icon.height), static_cast<int>(icon.width * 4));
  g_bytes_unref(bytes);
  gtk_window_set_icon(window, pixbuf);
  g_object_unref(pixbuf);
}

// Scripts run in the top frame only, so embedded frames don't get them, and at document start,
// ahead of the page's own scripts. The content manager keeps its own reference, so the local one
// is released.
void add_user_script(WebKitUserContentManager* content, const std::string& source) {
  WebKitUserScript* script =
      webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, script);
  webkit_user_script_unref(script);
}

}  // namespace

// The host is dereferenced without a check, so the caller must have made sure it is set, as
// GtkRuntime::create_window_impl does. That method also checks web_view() afterwards, since a
// constructor has no result to return.
GtkWebWindow::GtkWebWindow(const fw::WindowRecord& record, const fw::WebviewSetup& setup,
                           GtkRuntime& runtime)
    : Window(record.label, *setup.host), runtime_(runtime) {
  // The window comes first because build_view adds the view to it.
  build_window(record, setup.icon);
  build_view(record, setup);
  if (record.visible) gtk_widget_show_all(window_);
  if (record.focus && record.visible) gtk_window_present(GTK_WINDOW(window_));
}

// Handlers are disconnected before the window is destroyed; otherwise its "destroy" signal would
// call on_destroyed on an object that is itself being destroyed. If GTK destroyed the window
// earlier, window_ is null and only the content manager is left to release.
GtkWebWindow::~GtkWebWindow() {
  if (content_) {
    g_signal_handlers_disconnect_by_data(content_, this);
    g_object_unref(content_);
  }
  if (window_) {
    g_signal_handlers_disconnect_by_data(view_, this);
    g_signal_handlers_disconnect_by_data(window_, this);
    gtk_widget_destroy(window_);
  }
}

void GtkWebWindow::build_window(const fw::WindowRecord& record,
                                const std::optional<fw::Image>& icon) {
  window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  GtkWindow* window = GTK_WINDOW(window_);
  gtk_window_set_title(window, record.title.c_str());
  if (icon) set_icon(window, *icon);
  gtk_window_set_default_size(window, static_cast<int>(record.width),
                              static_cast<int>(record.height));
  gtk_window_set_resizable(window, record.resizable);
  gtk_window_set_decorated(window, record.decorations);
  gtk_window_set_deletable(window, record.closable);
  gtk_window_set_keep_above(window, record.always_on_top);
  gtk_window_set_skip_taskbar_hint(window, record.skip_taskbar);
  if (record.center) gtk_window_set_position(window, GTK_WIN_POS_CENTER);
  // A position needs both coordinates; a lone x or y is ignored.
  if (record.x && record.y)
    gtk_window_move(window, static_cast<int>(*record.x), static_cast<int>(*record.y));
  // A missing half of a pair gets a neutral value. With only min_width 800, the minimum is 800 by
  // 0; with only max_height 600, the maximum is 32767 by 600. The mask tells GTK which of the two
  // pairs to read.
  if (record.min_width || record.min_height || record.max_width || record.max_height) {
    GdkGeometry hints{};
    int mask = 0;
    if (record.min_width || record.min_height) {
      hints.min_width = static_cast<int>(record.min_width.value_or(0));
      hints.min_height = static_cast<int>(record.min_height.value_or(0));
      mask |= GDK_HINT_MIN_SIZE;
    }
    if (record.max_width || record.max_height) {
      hints.max_width = static_cast<int>(record.max_width.value_or(G_MAXSHORT));
      hints.max_height = static_cast<int>(record.max_height.value_or(G_MAXSHORT));
      mask |= GDK_HINT_MAX_SIZE;
    }
    gtk_window_set_geometry_hints(window, nullptr, &hints, static_cast<GdkWindowHints>(mask));
  }
  if (record.maximized) gtk_window_maximize(window);
  if (record.fullscreen) gtk_window_fullscreen(window);
  if (record.background_color) {
    // The window shows this colour until the page paints.
    const auto& c = *record.background_color;
    auto css = "window { background-color: rgba(" + std::to_string(c.red) + "," +
               std::to_string(c.green) + "," + std::to_string(c.blue) + "," +
               std::to_string(c.alpha / 255.0) + "); }";
    GtkCssProvider* provider = gtk_css_provider_new();
    gtk_css_provider_load_from_data(provider, css.c_str(), -1, nullptr);
    // The provider is attached to this window's own style context, not to the screen, so other
    // windows keep their colours.
    gtk_style_context_add_provider(gtk_widget_get_style_context(window_),
                                   GTK_STYLE_PROVIDER(provider),
                                   GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    g_object_unref(provider);
  }
  g_signal_connect(window_, "delete-event", G_CALLBACK(on_delete), this);
  g_signal_connect(window_, "destroy", G_CALLBACK(on_destroy), this);
  g_signal_connect(window_, "focus-in-event", G_CALLBACK(on_focus_in), this);
  g_signal_connect(window_, "focus-out-event", G_CALLBACK(on_focus_out), this);
}

// The order matters: the message handler and scripts are in place before the view exists, and the
// view is guarded and connected before the page starts to load.
void GtkWebWindow::build_view(const fw::WindowRecord& record, const fw::WebviewSetup& setup) {
  // This reference is the object's own, apart from the view's. The manager can therefore outlive
  // the view, and the destructor releases it.
  content_ = webkit_user_content_manager_new();
  webkit_user_content_manager_register_script_message_handler_with_reply(content_, kMessageHandler,
                                                                         nullptr);
  g_signal_connect(content_, "script-message-with-reply-received::quillmoor",
                   G_CALLBACK(gtk::on_script_message), this);
  // The handler is captured when the script runs, before any page script can replace it.
  const std::string post =
      "(function (handler) { return function (message) { return handler.postMessage(message); }; "
      "})(window.webkit.messageHandlers.quillmoor)";
  // The bridge goes in first, so the setup's scripts, added after it, can count on it being there.
  add_user_script(content_, fw::bridge::page_script(post, runtime_.nonce()));
  for (const auto& script : setup.page_scripts) add_user_script(content_, script);

  WebKitSettings* settings = webkit_settings_new();
  webkit_settings_set_enable_developer_extras(settings, record.devtools);
  webkit_settings_set_enable_media_stream(settings, TRUE);
  // Under a test's automation session, WebKit's mock camera and microphone stand in for devices,
  // unless the test asks for the real ones.
  if (runtime_.automation() && !real_devices_requested())
    webkit_settings_set_enable_mock_capture_devices(settings, TRUE);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  webkit_settings_set_enable_back_forward_navigation_gestures(settings, FALSE);
  if (record.user_agent) webkit_settings_set_user_agent(settings, record.user_agent->c_str());

  // The context, the content manager and the automation flag can be set only while the view is
  // constructed. The web_context call also matters for what follows: on its first use it creates
  // the runtime's origin, which the guard and the page address below need.
  view_ = WEBKIT_WEB_VIEW(
      g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", runtime_.web_context(setup), "settings",
                   settings, "user-content-manager", content_, "is-controlled-by-automation",
                   runtime_.automation() ? TRUE : FALSE, nullptr));
  g_object_unref(settings);
  if (record.background_color) {
    GdkRGBA colour = to_gdk(*record.background_color);
    webkit_web_view_set_background_color(view_, &colour);
  }
  guard_web_view(view_, &runtime_.origin());
  g_signal_connect(view_, "close", G_CALLBACK(on_view_close), this);
  // The window now owns the view, so destroying the window takes the view with it.
  gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
  webkit_web_view_load_uri(view_, runtime_.origin().page_uri(record.url).c_str());
}

// GTK is already tearing down the window and the view, so their pointers are just dropped. The
// content manager is still referenced and could otherwise go on calling this object. The
// notification comes last, so a call made from it finds the window gone instead of a stale
// pointer.
void GtkWebWindow::on_destroyed() {
  if (content_) g_signal_handlers_disconnect_by_data(content_, this);
  window_ = nullptr;
  view_ = nullptr;
  notify_destroyed();
}

// The length is passed along because a string_view need not end in a zero byte. No completion
// callback is given, so success means the script was handed over; its result and any exception it
// throws are not reported.
fw::Result<void> GtkWebWindow::eval_impl(std::string_view script) {
  if (!view_) return fw::make_error("the web view is gone");
  webkit_web_view_evaluate_javascript(view_, script.data(), static_cast<gssize>(script.size()),
                                      nullptr, nullptr, nullptr, nullptr, nullptr);
  return fw::success();
}

fw::Result<void> GtkWebWindow::unminimize_impl() {
  if (!window_) return fw::make_error("the window is gone");
  gtk_window_deiconify(GTK_WINDOW(window_));
  return fw::success();
}

fw::Result<void> GtkWebWindow::set_focus_impl() {
  if (!window_) return fw::make_error("the window is gone");
  gtk_window_present(GTK_WINDOW(window_));
  return fw::success();
}

// With a live window, the "destroy" signal runs before gtk_widget_destroy returns, so the
// notification has been made by then. With the window already gone no signal would come, so it is
// made directly.
fw::Result<void> GtkWebWindow::destroy_impl() {
  if (!window_) {
    notify_destroyed();
    return fw::success();
  }
  gtk_widget_destroy(window_);  // "destroy" leads to notify_destroyed
  return fw::success();
}

}  // namespace quillmoor::platform::gtk
