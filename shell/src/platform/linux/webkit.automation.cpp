// WebDriver automation of the real window, for tests only: allowed when the test setting
// QUILLMOOR_WEBDRIVER=1 is present, never in a normal start.
#include <cstdlib>

#include "framework/log.hpp"
#include "manifest/identity.hpp"
#include "platform/linux/gtk.backend.hpp"

namespace quillmoor::platform::gtk {

namespace {

using ViewSource = std::function<WebKitWebView*()>;

WebKitWebView* on_create_web_view(WebKitAutomationSession*, gpointer data) {
  return (*static_cast<ViewSource*>(data))();
}

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
  fw::log::warn("window", "a WebDriver session controls the window");
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, manifest::kProductName);
  webkit_application_info_set_version(info, 0, 21, 4);
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view", G_CALLBACK(on_create_web_view), data);
}

}  // namespace

bool automation_requested() {
  const char* setting = std::getenv("QUILLMOOR_WEBDRIVER");
  return setting && std::string_view(setting) == "1";
}

void allow_automation(WebKitWebContext* context, std::function<WebKitWebView*()> automated_view) {
  webkit_web_context_set_automation_allowed(context, TRUE);
  g_signal_connect_data(
      context, "automation-started", G_CALLBACK(on_automation_started),
      new ViewSource(std::move(automated_view)),
      [](gpointer data, GClosure*) { delete static_cast<ViewSource*>(data); }, GConnectFlags{});
}

}  // namespace quillmoor::platform::gtk
