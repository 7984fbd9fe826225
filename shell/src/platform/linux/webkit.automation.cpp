// WebDriver automation of the real window, for tests only: allowed when the test setting
// QUILLMOOR_WEBDRIVER=1 is present, never in a normal start.
#include <cinttypes>
#include <cstdio>
#include <cstdlib>

#include "framework/log.hpp"
#include "platform/linux/gtk.backend.hpp"

namespace quillmoor::platform::gtk {

namespace {

// What a session is told about the application, and where its view comes from.
struct Automation {
  std::string product_name;
  std::uint64_t version[3] = {0, 0, 0};
  std::function<WebKitWebView*()> automated_view;
};

WebKitWebView* on_create_web_view(WebKitAutomationSession*, gpointer data) {
  return static_cast<Automation*>(data)->automated_view();
}

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
  const auto* automation = static_cast<Automation*>(data);
  fw::log::warn("window", "a WebDriver session controls the window");
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, automation->product_name.c_str());
  webkit_application_info_set_version(info, automation->version[0], automation->version[1],
                                      automation->version[2]);
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view", G_CALLBACK(on_create_web_view), data);
}

}  // namespace

bool automation_requested() {
  const char* setting = std::getenv("QUILLMOOR_WEBDRIVER");
  return setting && std::string_view(setting) == "1";
}

bool real_devices_requested() {
  const char* setting = std::getenv("QUILLMOOR_WEBDRIVER_DEVICES");
  return setting && std::string_view(setting) == "real";
}

void allow_automation(WebKitWebContext* context, const fw::WebviewSetup& setup,
                      std::function<WebKitWebView*()> automated_view) {
  auto* automation = new Automation{setup.product_name, {}, std::move(automated_view)};
  // "major.minor.patch"; a part that is missing stays 0.
  std::sscanf(setup.version.c_str(), "%" SCNu64 ".%" SCNu64 ".%" SCNu64, &automation->version[0],
              &automation->version[1], &automation->version[2]);
  webkit_web_context_set_automation_allowed(context, TRUE);
  g_signal_connect_data(
      context, "automation-started", G_CALLBACK(on_automation_started), automation,
      [](gpointer data, GClosure*) { delete static_cast<Automation*>(data); }, GConnectFlags{});
}

}  // namespace quillmoor::platform::gtk
