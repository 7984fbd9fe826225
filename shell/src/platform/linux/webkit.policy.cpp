// What the web view may do beyond showing the app: the top frame stays on the app's origin (web
// links open in the default browser instead), no new windows, the clipboard only for the app's own
// page, and capture devices only under it. Sub-frames are left to the page's frame-src policy, so
// the agent's loopback previews load.
#include "framework/log.hpp"
#include "platform/linux/gtk.backend.hpp"

namespace quillmoor::platform::gtk {

namespace {

constexpr const char* kWindowLog = "window";

bool opens_externally(std::string_view uri) {
  for (std::string_view scheme : {"http://", "https://", "mailto:", "tel:"})
    if (uri.starts_with(scheme)) return true;
  return false;
}

// Only a loopback page can be a sub-frame (frame-src), so any other address is a top-frame move.
bool may_be_a_frame(std::string_view uri) {
  return uri.starts_with("http://127.0.0.1:") || uri.starts_with("http://127.0.0.1/");
}

void hand_to_browser(const std::string& uri) {
  if (!opens_externally(uri)) {
    fw::log::warn(kWindowLog, "refused to open a link that is not a web, mail or phone link");
    return;
  }
  if (auto opened = open_with_default_handler(uri); !opened)
    fw::log::warn(kWindowLog, "could not open a link: {}", opened.error());
}

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                          WebKitPolicyDecisionType type, gpointer data) {
  const auto& origin = *static_cast<const AppOrigin*>(data);
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
  auto* navigation = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(navigation);
  const char* raw = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  const std::string uri = raw ? raw : "";
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    webkit_policy_decision_ignore(decision);
    hand_to_browser(uri);
    return TRUE;
  }
  if (origin.contains(uri) || may_be_a_frame(uri) || uri == "about:blank" ||
      uri.starts_with("blob:") || uri.starts_with("data:") || uri.starts_with("about:srcdoc")) {
    webkit_policy_decision_use(decision);
    return TRUE;
  }
  webkit_policy_decision_ignore(decision);
  hand_to_browser(uri);
  return TRUE;
}

// A top-frame load that leaves the app's origin (a loopback address got past the policy above,
// since it may be a frame) is stopped before it commits.
void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
  const auto& origin = *static_cast<const AppOrigin*>(data);
  if (event != WEBKIT_LOAD_STARTED && event != WEBKIT_LOAD_REDIRECTED) return;
  const char* raw = webkit_web_view_get_uri(view);
  const std::string uri = raw ? raw : "";
  if (uri.empty() || origin.contains(uri) || uri == "about:blank") return;
  webkit_web_view_stop_loading(view);
  hand_to_browser(uri);
}

gboolean on_permission_request(WebKitWebView* view, WebKitPermissionRequest* request,
                               gpointer data) {
  const auto& origin = *static_cast<const AppOrigin*>(data);
  const char* raw = webkit_web_view_get_uri(view);
  const bool app_page = raw && origin.contains(raw);
  bool allow = false;
  if (WEBKIT_IS_USER_MEDIA_PERMISSION_REQUEST(request)) {
    // The request does not say which frame asked. WebKit only lets it through from the app's page
    // or from a frame whose `allow` delegates the device; the page delegates the camera, the
    // microphone and display capture only to a glasses project's loopback preview, and never asks
    // for a camera or a screen itself.
    allow = app_page;
  } else if (WEBKIT_IS_CLIPBOARD_PERMISSION_REQUEST(request)) {
    allow = app_page;
  }
  if (allow)
    webkit_permission_request_allow(request);
  else
    webkit_permission_request_deny(request);
  return TRUE;
}

GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction* action, gpointer) {
  const char* raw = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  if (raw) hand_to_browser(raw);
  return nullptr;
}

}  // namespace

void guard_web_view(WebKitWebView* view, const AppOrigin* origin) {
  auto* data = const_cast<AppOrigin*>(origin);
  g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), data);
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), data);
  g_signal_connect(view, "permission-request", G_CALLBACK(on_permission_request), data);
  g_signal_connect(view, "create", G_CALLBACK(on_create), nullptr);
}

}  // namespace quillmoor::platform::gtk
