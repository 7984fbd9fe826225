/*
 * Translates the manifest's own types into the framework's and assembles them into one Context.
 * The configuration is built first, and its security policy is rendered once and given to both the
 * framework configuration and the asset protocol. The asset table is moved into an adapter that
 * the protocol shares. A version or capability set that does not resolve throws, whereas an
 * unusable icon only logs a warning.
 */
#include "context.hpp"

#include <memory>

#include "capabilities.hpp"
#include "config.hpp"
#include "framework/asset_protocol.hpp"
#include "framework/log.hpp"
#include "identity.hpp"
#include "window_icon.hpp"

namespace quillmoor::manifest {

namespace {

// The asset table behind the framework's asset protocol.
class TableSource final : public framework::AssetSource {
 public:
  explicit TableSource(AssetTable table) : table_(std::move(table)) {}

  std::optional<std::string> get(std::string_view path) const override { return table_.get(path); }
  bool contains(std::string_view path) const override { return table_.contains(path); }
  std::vector<std::string> script_hashes(std::string_view path) const override {
    std::vector<std::string> out;
    // The table returns hashes of several kinds, both table-wide and for the page; only the script
    // ones are passed on to the framework.
    for (const auto& record : table_.script_hashes(path))
      if (record.kind == HashKind::Script) out.emplace_back(record.text);
    return out;
  }

 private:
  AssetTable table_;
};

// Copies field by field between two separate types, so a new window setting has no effect in the
// framework until it gets a line here.
framework::WindowRecord window_record(const WindowSettings& settings) {
  framework::WindowRecord record;
  record.label = settings.label;
  record.create = settings.create;
  record.url = settings.url;
  record.title = settings.title;
  record.width = settings.width;
  record.height = settings.height;
  record.min_width = settings.min_width;
  record.min_height = settings.min_height;
  record.max_width = settings.max_width;
  record.max_height = settings.max_height;
  record.x = settings.x;
  record.y = settings.y;
  record.center = settings.center;
  record.resizable = settings.resizable;
  record.maximizable = settings.maximizable;
  record.minimizable = settings.minimizable;
  record.closable = settings.closable;
  record.fullscreen = settings.fullscreen;
  record.focus = settings.focus;
  record.maximized = settings.maximized;
  record.visible = settings.visible;
  record.decorations = settings.decorations;
  record.always_on_top = settings.always_on_top;
  record.skip_taskbar = settings.skip_taskbar;
  record.transparent = settings.transparent;
  record.drag_drop_enabled = settings.drag_drop_enabled;
  record.zoom_hotkeys_enabled = settings.zoom_hotkeys_enabled;
  record.incognito = settings.incognito;
  // An unset devtools becomes false, so developer tools have to be asked for explicitly.
  record.devtools = settings.devtools.value_or(false);
  if (settings.background_color) {
    const auto& c = *settings.background_color;
    record.background_color = framework::Rgba{c.red, c.green, c.blue, c.alpha};
  }
  record.user_agent = settings.user_agent;
  return record;
}

std::optional<framework::Image> default_window_icon() {
  const WindowIconPixels pixels = window_icon_pixels();
  // The buffer must hold exactly four bytes per pixel: a 32 by 32 icon needs 4096. Widening the
  // width first makes the whole product use size_t instead of the narrower type of the fields.
  if (pixels.rgba == nullptr || pixels.size != std::size_t{pixels.width} * pixels.height * 4) {
    framework::log::warn("app_lib",
                         "failed to load the default window icon from the application icon "
                         "resource: {}",
                         "the embedded icon has no pixels of its size");
    return std::nullopt;
  }
  // The pixels are copied into a vector, so the image owns them independently of the embedded
  // data.
  return framework::Image{pixels.width, pixels.height,
                          std::vector<std::uint8_t>(pixels.rgba, pixels.rgba + pixels.size)};
}

// Reverses parse_semver: 1.2.3 with pre "rc.1" and build "5" gives "1.2.3-rc.1+5". An empty string
// can stand for an absent part because the parser refuses empty ones.
std::string version_text(const SemVer& version) {
  std::string text = std::to_string(version.major) + "." + std::to_string(version.minor) + "." +
                     std::to_string(version.patch);
  if (!version.pre.empty()) text += "-" + version.pre;
  if (!version.build.empty()) text += "+" + version.build;
  return text;
}

}  // namespace

framework::Context build_context(AssetTable assets) {
  const AppConfig config = app_config();
  // Rendered once so that the configuration and the asset protocol carry an identical policy.
  const std::string policy = config.app.security.csp.text();

  framework::Context context;
  context.config.product_name = config.product_name;
  context.config.main_binary_name = config.main_binary_name;
  context.config.version = config.version;
  context.config.identifier = config.identifier;
  context.config.app_scheme = kAppScheme;
  for (const auto& window : config.app.windows)
    context.config.windows.push_back(window_record(window));
  context.config.security_policy = policy;
  context.config.plugins = config.plugins;

  // assets is moved from here and must not be used further down. The protocol gets its own copy of
  // the policy text argument's value through the call, while the table lives on inside the shared
  // source.
  context.assets = std::make_shared<framework::AssetProtocol>(
      std::make_shared<TableSource>(std::move(assets)), policy);

  context.default_window_icon = default_window_icon();

  const PackageInfo package = package_info();
  context.package_info =
      framework::PackageInfo{package.name, version_text(package.version), package.authors,
                             package.internal_name, package.description};

  // Throws if an entry of the main capability names something the catalogue lacks, so no context
  // is ever returned without access control.
  context.access_control = main_access_control();
  return context;
}

}  // namespace quillmoor::manifest
