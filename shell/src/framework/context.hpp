#pragma once

#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "framework/ipc.hpp"
#include "framework/window.hpp"

namespace quillmoor::framework {

// One answer of the asset protocol.
struct AssetResponse {
  int status = 200;
  std::string mime_type;
  std::vector<std::pair<std::string, std::string>> headers;  // e.g. the security policy on HTML
  std::string body;                                          // decompressed bytes
};

// The asset-protocol hook: serves the embedded front end to the web view's custom scheme. The
// implementation owns lookup, fallback, MIME types and response headers.
class AssetProvider {
 public:
  virtual ~AssetProvider() = default;
  // `path` is the request's path ("/", "/index.html", "/assets/x.js"), without query or fragment.
  virtual AssetResponse serve(std::string_view path) const = 0;
};

struct AppConfig {
  std::string product_name;
  std::string main_binary_name;
  std::string version;
  std::string identifier;
  std::string app_scheme;  // the web view's custom scheme that serves the embedded front end
  std::vector<WindowRecord> windows;
  std::string security_policy;  // content security policy text of the page
  // One JSON value per facility, keyed by the facility's name ("deep-link", "updater").
  std::map<std::string, nlohmann::json> plugins;
};

struct PackageInfo {
  std::string name;
  std::string version;
  std::string authors;
  std::string crate_name;
  std::string description;
};

// The compiled-in description of the application, built once and handed to the builder.
struct Context {
  AppConfig config;
  std::shared_ptr<const AssetProvider> assets;  // may be null (no embedded front end)
  std::optional<Image> default_window_icon;
  PackageInfo package_info;
  std::shared_ptr<const AccessControl> access_control;  // null: LocalContentOnly
};

}  // namespace quillmoor::framework
