/*
 * Checks how request paths become responses, using a small in-memory source in place of the real
 * assets. Each request goes through serve, which decodes the path, looks it up in the source and
 * chooses between a body, the page and an error status. Pages also get the content policy,
 * extended by the script hashes the source reports. The MIME lookup and the policy editing are
 * tested directly as well, since they are plain functions of their arguments.
 */
#include "framework/asset_protocol.hpp"

#include <gtest/gtest.h>

#include <map>

namespace quillmoor::framework {
namespace {

// A table of three bodies, one of which does not decompress.
class FixtureSource final : public AssetSource {
 public:
  std::optional<std::string> get(std::string_view path) const override {
    auto found = bodies_.find(std::string(path));
    // A corrupt entry gives no body although contains() reports it. That difference lets the
    // protocol answer 500 for a broken file and 404 for a missing one.
    if (found == bodies_.end() || found->second == "<corrupt>") return std::nullopt;
    return found->second;
  }
  bool contains(std::string_view path) const override {
    return bodies_.contains(std::string(path));
  }
  // The same two hashes are returned for any path, so the policy test can expect fixed text.
  std::vector<std::string> script_hashes(std::string_view) const override {
    return {"'sha256-AAA='", "'sha256-BBB='"};
  }

 private:
  std::map<std::string, std::string> bodies_ = {
      {"/index.html", "<!doctype html>page"}, {"/assets/app.js", "console.log(1)"},
      {"/assets/viewer.wasm", "\0asm"},       {"/docs/index.html", "<p>docs</p>"},
      {"/assets/broken.js", "<corrupt>"},
  };
};

AssetProtocol protocol() {
  // script-src stands between two other directives, so added hashes must land inside the policy
  // and not at its end.
  return AssetProtocol(std::make_shared<FixtureSource>(),
                       "default-src 'self'; script-src 'self' 'wasm-unsafe-eval'; img-src https:");
}

// Compares names exactly and returns the first match. The pointer leads into the response, which
// must therefore outlive it.
const std::string* header(const AssetResponse& response, const std::string& name) {
  for (const auto& [key, value] : response.headers)
    if (key == name) return &value;
  return nullptr;
}

TEST(AssetProtocol, FallbackChainAndStatuses) {
  struct Case {
    const char* path;
    int status;
    const char* body;  // expected body for 200
  };
  // A path without an extension falls back to the page unless it lies under /assets or /licenses,
  // while the dot in "/projects/a.b" makes it a file. "/docs" finds its own index first. "%61"
  // decodes to "a", so "%61pp.js" is app.js; "%zz" is no valid escape and gives 400.
  const Case cases[] = {
      {"/", 200, "<!doctype html>page"},
      {"/index.html", 200, "<!doctype html>page"},
      {"/projects/abc", 200, "<!doctype html>page"},
      {"/settings", 200, "<!doctype html>page"},
      {"/docs", 200, "<p>docs</p>"},
      {"/docs/", 200, "<p>docs</p>"},
      {"/assets/app.js", 200, "console.log(1)"},
      {"/assets/%61pp.js", 200, "console.log(1)"},
      // Files are never answered with the page.
      {"/assets/missing.js", 404, nullptr},
      {"/missing.wasm", 404, nullptr},
      {"/assets/chunk", 404, nullptr},
      {"/licenses/three-LICENSE", 404, nullptr},
      {"/favicon.ico", 404, nullptr},
      {"/projects/a.b", 404, nullptr},
      // A body that does not decompress.
      {"/assets/broken.js", 500, nullptr},
      {"/assets/%zz.js", 400, nullptr},
  };
  const auto assets = protocol();
  for (const auto& c : cases) {
    auto response = assets.serve(c.path);
    EXPECT_EQ(response.status, c.status) << c.path;
    if (c.body) {
      EXPECT_EQ(response.body, c.body) << c.path;
    }
    // An error sent as HTML could be taken for the page, so this type is ruled out for every other
    // status.
    if (c.status != 200) {
      EXPECT_NE(response.mime_type, "text/html") << c.path;
    }
  }
}

TEST(AssetProtocol, HtmlCarriesThePolicyWithThePageHashes) {
  const auto assets = protocol();
  auto page = assets.serve("/projects/abc");
  ASSERT_EQ(page.status, 200);
  EXPECT_EQ(page.mime_type, "text/html");
  const auto* policy = header(page, "Content-Security-Policy");
  ASSERT_NE(policy, nullptr);
  EXPECT_EQ(*policy,
            "default-src 'self'; script-src 'self' 'wasm-unsafe-eval' 'sha256-AAA=' "
            "'sha256-BBB='; img-src https:");
  auto script = assets.serve("/assets/app.js");
  // The policy belongs to the page; a script is sent without that header.
  EXPECT_EQ(header(script, "Content-Security-Policy"), nullptr);
}

TEST(AssetProtocol, MimeTypes) {
  // Only the text of the path counts, so the files need not exist. The extension is compared with
  // its case, and a leading dot as in "/.hidden" starts none.
  const std::pair<const char*, const char*> cases[] = {
      {"/index.html", "text/html"},
      {"/assets/a.js", "text/javascript"},
      {"/assets/a.mjs", "text/javascript"},
      {"/assets/a.css", "text/css"},
      {"/assets/a.wasm", "application/wasm"},
      {"/favicon.svg", "image/svg+xml"},
      {"/licenses/x.txt", "text/plain"},
      {"/a.json", "application/json"},
      {"/a.png", "image/png"},
      {"/a.woff2", "font/woff2"},
      {"/noext", "application/octet-stream"},
      {"/.hidden", "application/octet-stream"},
      {"/a.JS", "application/octet-stream"},
  };
  for (const auto& [path, type] : cases) EXPECT_EQ(mime_type(path), type) << path;
}

TEST(AssetProtocol, AddsSourcesToOneDirective) {
  EXPECT_EQ(add_policy_sources("default-src 'self'; script-src 'self'", "script-src", {"'x'"}),
            "default-src 'self'; script-src 'self' 'x'");
  // A script-src directive overrides default-src, so a new one has to begin with the default's
  // sources; with 'x' alone the page's own scripts would be blocked.
  EXPECT_EQ(add_policy_sources("default-src 'self'", "script-src", {"'x'"}),
            "default-src 'self'; script-src 'x'");
  EXPECT_EQ(add_policy_sources("default-src 'self'", "script-src", {}), "default-src 'self'");
  // Directive names are compared whole: script-src-elem begins with the same text but must stay
  // unchanged.
  EXPECT_EQ(add_policy_sources("script-src-elem 'self'; script-src a", "script-src", {"b"}),
            "script-src-elem 'self'; script-src a b");
}

}  // namespace
}  // namespace quillmoor::framework
