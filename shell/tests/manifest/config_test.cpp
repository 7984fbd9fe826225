/*
 * Pins the application's built-in configuration and the small parsers that read it. The first
 * tests compare window settings, security policy, identity and plugin entries with literal values;
 * the key test decodes the updater's public key down to its bytes. The last test builds the
 * framework context from the same configuration and checks that the values arrive there unchanged,
 * together with the assets and the access control. A new release version has to be entered here in
 * several places.
 */
#include "config.hpp"

#include <gtest/gtest.h>
#include <sodium.h>

#include "context.hpp"

namespace quillmoor::manifest {
namespace {

TEST(Config, MainWindowDiffersFromTheDefaultsOnlyInTitleSizeAndColour) {
  const WindowSettings window = main_window_settings();
  // A default-constructed object serves as the reference, so the test also notices when a default
  // for label or address moves away from the main window's value.
  const WindowSettings defaults;
  EXPECT_EQ(window.label, "main");
  EXPECT_EQ(window.url, "index.html");
  EXPECT_EQ(window.title, "Quillmoor");
  EXPECT_EQ(window.width, 1280);
  EXPECT_EQ(window.height, 820);
  ASSERT_TRUE(window.background_color.has_value());
  EXPECT_EQ(*window.background_color, (Rgba{12, 10, 26, 255}));

  EXPECT_EQ(window.label, defaults.label);
  EXPECT_EQ(window.url, defaults.url);
  // The grouped checks below report the whole expression when they fail, so the single field that
  // differs has to be looked up by hand.
  EXPECT_FALSE(window.x || window.y || window.min_width || window.max_width);
  EXPECT_TRUE(window.create && window.resizable && window.maximizable && window.minimizable &&
              window.closable && window.decorations && window.visible && window.focus &&
              window.shadow && window.drag_drop_enabled);
  EXPECT_FALSE(window.center || window.fullscreen || window.maximized || window.transparent ||
               window.always_on_top || window.use_https_scheme || window.incognito ||
               window.zoom_hotkeys_enabled);
  EXPECT_FALSE(window.devtools.has_value());
  EXPECT_FALSE(window.data_directory.has_value());
}

TEST(Config, PolicyHasTheNineDirectivesInOrder) {
  // The policy is compared as one string, so the order of directives, the order of sources and the
  // separators all count. There is no semicolon after the last directive.
  EXPECT_EQ(content_security_policy().text(),
            "default-src 'self'; "
            "frame-src http://127.0.0.1:*; "
            "connect-src 'self' blob: data: ipc: http://ipc.localhost http://127.0.0.1:* "
            "https://*.auth.quillmoor.example wss://*.auth.quillmoor.example "
            "https://quillmoor.example https://analytics.quillmoor.example; "
            "script-src 'self' 'wasm-unsafe-eval'; "
            "worker-src 'self' blob:; "
            "style-src 'self' 'unsafe-inline'; "
            "img-src 'self' data: blob: https:; "
            "media-src 'self' blob:; "
            "font-src 'self' data:");
}

TEST(Config, IdentityBuildBundleAndPlugins) {
  const AppConfig config = app_config();
  EXPECT_EQ(config.product_name, "Quillmoor");
  EXPECT_EQ(config.main_binary_name, "Quillmoor");
  EXPECT_EQ(config.version, "0.21.4");
  EXPECT_EQ(config.identifier, "com.quillmoor.desktop");
  EXPECT_FALSE(config.schema.has_value());
  EXPECT_FALSE(config.app.tray_icon || config.app.macos_private_api ||
               config.app.with_global_script_object || config.app.gtk_application_id);
  EXPECT_TRUE(config.app.security.rewrite_served_policy);
  EXPECT_FALSE(config.app.security.asset_protocol_enabled);
  EXPECT_EQ(config.build.dev_url.host, "localhost");
  EXPECT_EQ(config.build.dev_url.port, 1420);
  EXPECT_EQ(config.build.dev_url.path, "/");
  // A relative path, so it depends on the folder it is resolved from and must change if either
  // folder moves.
  EXPECT_EQ(config.build.frontend_dist, "../../app/dist");
  EXPECT_EQ(config.bundle.icons, (std::vector<std::string>{"icons/32x32.png", "icons/128x128.png",
                                                           "icons/128x128@2x.png",
                                                           "icons/icon.icns", "icons/icon.ico"}));
  EXPECT_EQ(config.bundle.external_binaries, std::vector<std::string>{"binaries/quillmoor-agent"});
  EXPECT_TRUE(config.bundle.resources.empty());

  ASSERT_EQ(config.plugins.size(), 2u);
  // The raw JSON and the helper's result are both checked, so that the stored entry and the code
  // reading it can't drift apart.
  EXPECT_EQ(config.plugins.at("deep-link").dump(), R"({"desktop":{"schemes":["quillmoor"]}})");
  EXPECT_EQ(deep_link_schemes(config), std::vector<std::string>{"quillmoor"});
  // The fatal checks guard the accesses that follow: settings must exist before they are
  // dereferenced, and one endpoint must be there before index 0 is read.
  auto updater = updater_settings(config);
  ASSERT_TRUE(updater.has_value());
  ASSERT_EQ(updater->endpoints.size(), 1u);
  EXPECT_TRUE(updater->endpoints[0].starts_with("https://"));
  EXPECT_TRUE(updater->endpoints[0].ends_with("/releases/latest.json"));
  // Without a brace the endpoint is a fixed address with no placeholder to fill in.
  EXPECT_EQ(updater->endpoints[0].find('{'), std::string::npos);
}

TEST(Config, UpdaterKeyIsAMinisignPublicKeyFile) {
  auto pubkey = updater_settings(app_config())->pubkey;
  // 152 base64 characters stand for 152 / 4 * 3 = 114 bytes. That divides evenly, which is why
  // there is no = padding, and it fits the 200-byte buffer.
  ASSERT_EQ(pubkey.size(), 152u);
  EXPECT_EQ(pubkey.find('='), std::string::npos);
  unsigned char file[200];
  std::size_t length = 0;
  // With no characters to ignore and no end pointer, the decoder fails unless the whole string is
  // valid base64.
  ASSERT_EQ(sodium_base642bin(file, sizeof file, pubkey.data(), pubkey.size(), nullptr, &length,
                              nullptr, sodium_base64_VARIANT_ORIGINAL),
            0);
  std::string text(reinterpret_cast<char*>(file), length);
  EXPECT_TRUE(text.starts_with("untrusted comment: minisign public key: "));
  auto first_end = text.find('\n');
  ASSERT_NE(first_end, std::string::npos);
  // The decoded file has two lines, a comment and the key. The key line is 56 base64 characters
  // and a newline, so 57 of the 114 bytes.
  std::string key_line = text.substr(first_end + 1);
  EXPECT_EQ(key_line.back(), '\n');
  // The newline must go before decoding, because the strict call below doesn't skip it.
  key_line.pop_back();
  unsigned char key[64];
  ASSERT_EQ(sodium_base642bin(key, sizeof key, key_line.data(), key_line.size(), nullptr, &length,
                              nullptr, sodium_base64_VARIANT_ORIGINAL),
            0);
  // The length is 2 + 8 + 32 = 42 bytes. The same variable held the file's length before, so it
  // must be read only after the second decode.
  EXPECT_EQ(length, 42u);  // "Ed", key id, Ed25519 public key
  EXPECT_EQ(key[0], 'E');
  EXPECT_EQ(key[1], 'd');
}

TEST(Config, VersionsAndAddressesParse) {
  EXPECT_EQ(parse_semver("0.21.4"), (SemVer{0, 21, 4, "", ""}));
  EXPECT_EQ(parse_semver("1.2.3-beta.1+abc"), (SemVer{1, 2, 3, "beta.1", "abc"}));
  // Covers missing parts, a letter for a number, a leading zero, a hyphen with nothing after it
  // and a fourth number.
  for (const char* bad : {"", "1", "1.2", "1.2.x", "01.2.3", "1.2.3-", "1.2.3.4"})
    EXPECT_FALSE(parse_semver(bad).has_value()) << bad;
  EXPECT_EQ(package_info().version, (SemVer{0, 21, 4, "", ""}));

  auto url = parse_url("http://localhost:1420/");
  ASSERT_TRUE(url.has_value());
  EXPECT_EQ(url->scheme, "http");
  // Covers a missing scheme separator, an empty host, a port above 65535 and a space in the
  // scheme.
  for (const char* bad : {"", "localhost:1420", "http://", "http://host:99999/", "ht tp://x/"})
    EXPECT_FALSE(parse_url(bad).has_value()) << bad;
}

TEST(Config, ContextCarriesTheConfigurationAssetsAndAccessControl) {
  framework::Context context = build_context(embedded_asset_table());
  EXPECT_EQ(context.config.product_name, "Quillmoor");
  EXPECT_EQ(context.config.version, "0.21.4");
  EXPECT_EQ(context.config.identifier, "com.quillmoor.desktop");
  ASSERT_EQ(context.config.windows.size(), 1u);
  const auto& window = context.config.windows[0];
  EXPECT_EQ(window.label, "main");
  EXPECT_EQ(window.title, "Quillmoor");
  EXPECT_EQ(window.width, 1280);
  EXPECT_EQ(window.height, 820);
  ASSERT_TRUE(window.background_color.has_value());
  EXPECT_EQ(window.background_color->blue, 26);
  // The context carries the policy as plain text, so it is compared with the same text the policy
  // test pins.
  EXPECT_EQ(context.config.security_policy, content_security_policy().text());
  EXPECT_EQ(context.package_info.name, "Quillmoor");
  EXPECT_EQ(context.package_info.version, "0.21.4");
  // Both members are pointers and are checked with fatal assertions, so that serve is not called
  // through a null one.
  ASSERT_TRUE(context.access_control);
  ASSERT_TRUE(context.assets);
  // The table itself has no entry for "/", as the exact-path test of the asset table shows.
  // Turning the root into the page is therefore the work of serve.
  auto page = context.assets->serve("/");
  EXPECT_EQ(page.status, 200);
  EXPECT_EQ(page.mime_type, "text/html");
}

}  // namespace
}  // namespace quillmoor::manifest
