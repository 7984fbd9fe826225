/*
 * Builds the application's configuration from compiled-in constants and provides the small parsers
 * and readers that go with it. app_config fills in the window, security policy, build, bundle and
 * plug-in settings. The plug-in settings are stored as JSON, which updater_settings and
 * deep_link_schemes later read back into typed values. The parsers return nullopt on bad text, and
 * the builders turn that into a logic_error, since their input is a constant.
 */
#include "config.hpp"

#include <charconv>

#include "identity.hpp"
#include "settings.hpp"

namespace quillmoor::manifest {

namespace {

std::string join(const std::vector<std::string>& parts, const char* separator) {
  std::string out;
  for (const auto& part : parts) {
    if (!out.empty()) out += separator;
    out += part;
  }
  return out;
}

// Accepts plain decimal digits only: "0" and "21" pass, while "", "01", "+1" and "4x" fail. A
// value beyond 64 bits fails too, through the error code of from_chars.
std::optional<std::uint64_t> parse_number(std::string_view text) {
  if (text.empty() || (text.size() > 1 && text[0] == '0')) return std::nullopt;
  std::uint64_t value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// The framework's IPC origin, which the policy lets the page connect to.
constexpr const char* kIpcOrigin = "http://ipc.localhost";
constexpr const char* kDevUrl = "http://localhost:1420/";

}  // namespace

std::string SecurityPolicy::text() const {
  std::vector<std::string> rendered;
  for (const auto& d : directives) {
    std::vector<std::string> words{d.name};
    words.insert(words.end(), d.sources.begin(), d.sources.end());
    rendered.push_back(join(words, " "));
  }
  return join(rendered, "; ");
}

// The pointer refers into app.windows, so it goes stale when that list changes or the config is
// destroyed. The first window with the label is returned, or nullptr.
const WindowSettings* AppConfig::window(const std::string& label) const {
  for (const auto& w : app.windows)
    if (w.label == label) return &w;
  return nullptr;
}

std::optional<SemVer> parse_semver(const std::string& text) {
  std::string_view rest = text;
  SemVer version;
  // Build metadata is cut off before the pre-release is looked for, because it may contain a dash:
  // "1.2.3+a-b" has build "a-b" and no pre-release. A plus or dash with nothing after it is an
  // error.
  if (auto plus = rest.find('+'); plus != std::string_view::npos) {
    version.build = std::string(rest.substr(plus + 1));
    if (version.build.empty()) return std::nullopt;
    rest = rest.substr(0, plus);
  }
  if (auto dash = rest.find('-'); dash != std::string_view::npos) {
    version.pre = std::string(rest.substr(dash + 1));
    if (version.pre.empty()) return std::nullopt;
    rest = rest.substr(0, dash);
  }
  std::uint64_t* fields[] = {&version.major, &version.minor, &version.patch};
  for (int i = 0; i < 3; ++i) {
    auto dot = i < 2 ? rest.find('.') : rest.size();
    if (dot == std::string_view::npos) return std::nullopt;
    auto number = parse_number(rest.substr(0, dot));
    if (!number) return std::nullopt;
    *fields[i] = *number;
    rest = i < 2 ? rest.substr(dot + 1) : std::string_view{};
  }
  return version;
}

std::optional<Url> parse_url(const std::string& text) {
  auto colon = text.find("://");
  if (colon == std::string::npos || colon == 0) return std::nullopt;
  Url url;
  url.scheme = text.substr(0, colon);
  for (char c : url.scheme)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.')
      return std::nullopt;
  auto authority_start = colon + 3;
  auto path_start = text.find('/', authority_start);
  // Without a slash path_start is npos, and the resulting huge count is clamped by substr, so the
  // authority runs to the end of the text. The path then becomes "/".
  std::string authority = text.substr(authority_start, path_start - authority_start);
  url.path = path_start == std::string::npos ? "/" : text.substr(path_start);
  if (auto port = authority.rfind(':'); port != std::string::npos) {
    // A colon with no digits after it fails here, as parse_number refuses empty text.
    auto number = parse_number(std::string_view(authority).substr(port + 1));
    if (!number || *number > 65535) return std::nullopt;
    url.port = static_cast<std::uint16_t>(*number);
    authority.resize(port);
  }
  if (authority.empty()) return std::nullopt;
  url.host = authority;
  return url;
}

WindowSettings main_window_settings() {
  WindowSettings window;
  // main_capability grants by this same label, so the window must keep it to have its commands
  // allowed.
  window.label = kMainWindowLabel;
  window.url = kStartPage;
  window.title = kProductName;
  window.width = 1280;
  window.height = 820;
  window.background_color = Rgba{12, 10, 26, 255};
  return window;
}

SecurityPolicy content_security_policy() {
  const std::string auth_domain = settings::kHostedAuthDomain;
  // default-src covers the resource types without a directive of their own, such as objects.
  // 'wasm-unsafe-eval' lets WebAssembly compile while JavaScript eval stays blocked, and inline
  // code is allowed for styles but not for scripts. A new remote service that the page contacts
  // needs an entry in connect-src.
  return SecurityPolicy{{
      {"default-src", {"'self'"}},
      {"frame-src", {"http://127.0.0.1:*"}},
      {"connect-src",
       {"'self'", "blob:", "data:", "ipc:", kIpcOrigin, "http://127.0.0.1:*",
        "https://*." + auth_domain, "wss://*." + auth_domain,
        std::string("https://") + settings::kMakerSite,
        std::string("https://") + settings::kAnalyticsHost}},
      {"script-src", {"'self'", "'wasm-unsafe-eval'"}},
      {"worker-src", {"'self'", "blob:"}},
      {"style-src", {"'self'", "'unsafe-inline'"}},
      {"img-src", {"'self'", "data:", "blob:", "https:"}},
      {"media-src", {"'self'", "blob:"}},
      {"font-src", {"'self'", "data:"}},
  }};
}

AppConfig app_config() {
  AppConfig config;
  config.product_name = kProductName;
  config.main_binary_name = kMainBinaryName;
  config.version = kVersion;
  config.identifier = kIdentifier;
  config.app.windows = {main_window_settings()};
  config.app.security.csp = content_security_policy();

  auto dev_url = parse_url(kDevUrl);
  if (!dev_url) throw std::logic_error("the development server address does not parse");
  config.build = BuildSettings{*dev_url, "../../app/dist"};
  config.bundle.icons = {"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png",
                         "icons/icon.icns", "icons/icon.ico"};
  config.bundle.external_binaries = {"binaries/quillmoor-agent"};

  // The stored shape is {"desktop": {"schemes": ["quillmoor"]}}, which deep_link_schemes walks by
  // the same keys. A change of key here must be made there as well.
  nlohmann::json schemes = nlohmann::json::array({kDeepLinkScheme});
  nlohmann::json desktop = {{"schemes", schemes}};
  config.plugins["deep-link"] = {{"desktop", desktop}};
  nlohmann::json endpoints = nlohmann::json::array({settings::kUpdaterEndpoint});
  config.plugins["updater"] = {{"endpoints", endpoints}, {"pubkey", settings::kUpdaterPubkey}};
  return config;
}

PackageInfo package_info() {
  auto version = parse_semver(kVersion);
  if (!version) throw std::logic_error("the version does not parse");
  return PackageInfo{kProductName, *version, "you", "app", "The Quillmoor desktop application"};
}

std::optional<UpdaterSettings> updater_settings(const AppConfig& config) {
  auto entry = config.plugins.find("updater");
  if (entry == config.plugins.end()) return std::nullopt;
  const auto& value = entry->second;
  // Each contains comes before the indexing, because operator[] on a const JSON object requires
  // the key to exist. A missing or wrongly typed field gives nullopt.
  if (!value.contains("endpoints") || !value["endpoints"].is_array() || !value.contains("pubkey") ||
      !value["pubkey"].is_string())
    return std::nullopt;
  UpdaterSettings out;
  // Endpoints that are not strings are skipped, so the result can hold an empty list.
  for (const auto& endpoint : value["endpoints"])
    if (endpoint.is_string()) out.endpoints.push_back(endpoint.get<std::string>());
  out.pubkey = value["pubkey"].get<std::string>();
  return out;
}

std::vector<std::string> deep_link_schemes(const AppConfig& config) {
  std::vector<std::string> out;
  auto entry = config.plugins.find("deep-link");
  if (entry == config.plugins.end()) return out;
  // A missing "desktop" or "schemes" falls back to an empty value and yields no schemes. value
  // returns a copy, whose life the reference extends.
  const auto& schemes = entry->second.value("desktop", nlohmann::json::object())
                            .value("schemes", nlohmann::json::array());
  for (const auto& scheme : schemes)
    if (scheme.is_string()) out.push_back(scheme.get<std::string>());
  return out;
}

}  // namespace quillmoor::manifest
