#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

// The application's compiled-in configuration: identity, the one window, the page's security
// policy, build and bundle settings and the facilities' plug-in settings.
namespace quillmoor::manifest {

struct Rgba {
  std::uint8_t red = 0, green = 0, blue = 0, alpha = 255;
  bool operator==(const Rgba&) const = default;
};

enum class Theme { Light, Dark };
enum class TitleBarStyle { Visible, Transparent, Overlay };
enum class ScrollBarStyle { Default, FluentOverlay };

// One entry of the window list. Every setting the framework knows, in its order; an empty
// optional means "not given", and the framework's behaviour without it applies.
struct WindowSettings {
  std::string label = "main";
  bool create = true;
  std::string url = "index.html";
  std::optional<std::string> user_agent;
  bool drag_drop_enabled = true;
  bool center = false;
  std::optional<double> x, y;
  double width = 800, height = 600;
  std::optional<double> min_width, min_height, max_width, max_height;
  std::optional<double> prevent_overflow_margin;
  bool resizable = true, maximizable = true, minimizable = true, closable = true;
  std::string title;
  bool fullscreen = false;
  bool focus = true, focusable = true;
  bool transparent = false;
  bool maximized = false;
  bool visible = true;
  bool decorations = true;
  bool always_on_bottom = false, always_on_top = false;
  bool visible_on_all_workspaces = false;
  bool content_protected = false;
  bool skip_taskbar = false;
  std::optional<std::string> window_classname;
  bool no_redirection_bitmap = false;
  std::optional<Theme> theme;
  TitleBarStyle title_bar_style = TitleBarStyle::Visible;
  std::optional<std::pair<double, double>> traffic_light_position;
  bool hidden_title = false;
  bool accept_first_mouse = false;
  std::optional<std::string> tabbing_identifier;
  std::optional<std::string> additional_browser_args;
  bool shadow = true;
  std::optional<nlohmann::json> window_effects;
  bool incognito = false;
  std::optional<std::string> parent;
  std::optional<std::string> proxy_url;
  bool zoom_hotkeys_enabled = false;
  bool browser_extensions_enabled = false;
  bool use_https_scheme = false;
  std::optional<bool> devtools;
  std::optional<Rgba> background_color;
  std::optional<std::string> background_throttling;
  bool javascript_disabled = false;
  bool allow_link_preview = true;
  bool disable_input_accessory_view = false;
  std::optional<std::string> data_directory;
  std::optional<std::array<std::uint8_t, 16>> data_store_identifier;
  ScrollBarStyle scroll_bar_style = ScrollBarStyle::Default;
  bool limit_navigations_to_app_bound_domains = false;
  std::optional<std::string> activity_name, created_by_activity_name, requested_by_scene_identifier;
  bool general_autofill_enabled = true;
};

// A content-security-policy directive: its name and its sources, in order.
struct PolicyDirective {
  std::string name;
  std::vector<std::string> sources;
};

struct SecurityPolicy {
  std::vector<PolicyDirective> directives;

  // The directives joined by "; ", each as its name and its sources separated by spaces.
  std::string text() const;
};

// The security configuration. Everything but the policy keeps the framework's defaults.
struct SecuritySettings {
  SecurityPolicy csp;
  std::optional<SecurityPolicy> dev_csp;
  bool freeze_prototype = false;
  bool rewrite_served_policy = true;
  bool asset_protocol_enabled = false;
  std::vector<std::string> asset_protocol_scope;
  bool isolation_pattern = false;
  std::vector<std::string> inline_capabilities;
  std::map<std::string, std::string> extra_headers;
};

struct Url {
  std::string scheme, host;
  std::uint16_t port = 0;
  std::string path;
};

// Used when building, never at run time.
struct BuildSettings {
  Url dev_url;
  std::string frontend_dist;
};

struct BundleSettings {
  std::vector<std::string> icons;
  std::vector<std::string> external_binaries;
  std::vector<std::string> resources;
};

struct AppSettings {
  std::vector<WindowSettings> windows;
  SecuritySettings security;
  bool tray_icon = false;
  bool macos_private_api = false;
  bool with_global_script_object = false;
  bool gtk_application_id = false;
};

struct AppConfig {
  std::string product_name;
  std::string main_binary_name;
  std::string version;
  std::string identifier;
  std::optional<std::string> schema;
  AppSettings app;
  BuildSettings build;
  BundleSettings bundle;
  // One JSON value per facility, keyed by the facility's name.
  std::map<std::string, nlohmann::json> plugins;

  const WindowSettings* window(const std::string& label) const;
};

struct SemVer {
  std::uint64_t major = 0, minor = 0, patch = 0;
  std::string pre, build;
  bool operator==(const SemVer&) const = default;
};

struct PackageInfo {
  std::string name;
  SemVer version;
  std::string authors;
  std::string internal_name;
  std::string description;
};

// Parsers of the build's constants. Each answers nothing for text that does not parse.
std::optional<SemVer> parse_semver(const std::string& text);
std::optional<Url> parse_url(const std::string& text);

// The pieces of the configuration, built from the compiled-in constants.
WindowSettings main_window_settings();
SecurityPolicy content_security_policy();
AppConfig app_config();
PackageInfo package_info();

// The updater's settings as the facility reads them from the plug-in map.
struct UpdaterSettings {
  std::vector<std::string> endpoints;
  std::string pubkey;
};
std::optional<UpdaterSettings> updater_settings(const AppConfig& config);
std::vector<std::string> deep_link_schemes(const AppConfig& config);

}  // namespace quillmoor::manifest
