#include "lib/deep_links.hpp"

#include <nlohmann/json.hpp>
#include <optional>

#include "framework/log.hpp"
#include "framework/url.hpp"
#include "manifest/identity.hpp"

namespace app_lib {
namespace {

namespace fw = quillmoor::framework;

constexpr const char* kDeepLinksLog = "app_lib";

// Every text of a JSON array of URLs, parsed; nothing when the payload is not such an array.
std::optional<std::vector<fw::Url>> parse_links(const std::string& payload) {
  auto json = nlohmann::json::parse(payload, nullptr, /*allow_exceptions=*/false);
  if (!json.is_array()) return std::nullopt;
  std::vector<fw::Url> links;
  for (const auto& item : json) {
    if (!item.is_string()) return std::nullopt;
    auto url = fw::parse_url(item.get_ref<const std::string&>());
    if (!url) return std::nullopt;
    links.push_back(std::move(*url));
  }
  return links;
}

// Unminimizes, then focuses `main`; each step may fail without stopping the other.
void bring_main_to_front(const fw::AppHandle& app) {
  auto window = app.get_window(quillmoor::manifest::kMainWindowLabel);
  if (!window) return;
  (void)window->unminimize();
  (void)window->set_focus();
}

}  // namespace

void on_deep_link(const fw::AppHandle& app, const std::string& payload) {
  auto links = parse_links(payload);
  if (!links) return;
  for (const auto& link : *links) {
    fw::log::info(kDeepLinksLog, "deep link: {}://{}{}", link.scheme, link.host.value_or(""),
                  link.path);
  }
  fw::log::flush();
  bring_main_to_front(app);
}

void on_second_instance(const fw::AppHandle& app, const std::vector<std::string>&,
                        const std::string&) {
  bring_main_to_front(app);
}

}  // namespace app_lib
