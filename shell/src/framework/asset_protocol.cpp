/*
 * Turns a request path into an embedded asset or an error response. The path is percent-decoded
 * once, looked up exactly, and, if it doesn't look like a file, tried against a chain of HTML
 * fallbacks that ends at the root index page. Whatever is found goes through one answering step,
 * which picks the MIME type and gives HTML pages a policy extended with their own script hashes.
 */
#include "framework/asset_protocol.hpp"

#include <array>
#include <utility>

namespace quillmoor::framework {

namespace {

std::optional<std::string> percent_decode(std::string_view text) {
  auto hex = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out += text[i];
      continue;
    }
    // A percent sign needs two hex digits after it, so "%4" and "%zz" fail the whole decode
    // instead of passing through literally.
    if (i + 2 >= text.size() || hex(text[i + 1]) < 0 || hex(text[i + 2]) < 0) return std::nullopt;
    // For "%2F" this gives 2 * 16 + 15 = 47, a slash. Decoded output isn't scanned again, so
    // "%252F" becomes "%2F".
    out += static_cast<char>(hex(text[i + 1]) * 16 + hex(text[i + 2]));
    i += 2;
  }
  return out;
}

std::string_view extension(std::string_view path) {
  // Without a slash, rfind gives npos and adding 1 wraps to 0, so the whole text is the name.
  auto name = path.substr(path.rfind('/') + 1);
  auto dot = name.rfind('.');
  // A leading dot doesn't start an extension: ".env" has none, while "a.tar.gz" gives "gz".
  return dot == std::string_view::npos || dot == 0 ? std::string_view{} : name.substr(dot + 1);
}

// A path that names a file (rather than a route of the page's router) is never answered with
// the page: a missing script must not come back as HTML with a success status.
bool names_a_file(std::string_view path) {
  return !extension(path).empty() || path.starts_with("/assets/") || path.starts_with("/licenses/");
}

AssetResponse status(int code, std::string text) {
  return AssetResponse{code, "text/plain", {}, std::move(text)};
}

}  // namespace

std::string mime_type(std::string_view path) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 24> kTypes{{
      {"html", "text/html"},       {"htm", "text/html"},         {"js", "text/javascript"},
      {"mjs", "text/javascript"},  {"css", "text/css"},          {"json", "application/json"},
      {"map", "application/json"}, {"wasm", "application/wasm"}, {"svg", "image/svg+xml"},
      {"png", "image/png"},        {"jpg", "image/jpeg"},        {"jpeg", "image/jpeg"},
      {"gif", "image/gif"},        {"webp", "image/webp"},       {"ico", "image/x-icon"},
      {"txt", "text/plain"},       {"woff", "font/woff"},        {"woff2", "font/woff2"},
      {"ttf", "font/ttf"},         {"ktx2", "image/ktx2"},       {"glb", "model/gltf-binary"},
      {"gltf", "model/gltf+json"}, {"mp3", "audio/mpeg"},        {"mp4", "video/mp4"},
  }};
  // The comparison is case-sensitive, so "PNG" falls through to the generic binary type.
  auto ext = extension(path);
  for (const auto& [known, type] : kTypes)
    if (ext == known) return std::string(type);
  return "application/octet-stream";
}

// Rebuilds the policy with normalized separators. For "default-src 'self';script-src 'self'" and
// one source X, the result is "default-src 'self'; script-src 'self' X". Were script-src absent,
// "; script-src X" would be added at the end.
std::string add_policy_sources(std::string_view policy, std::string_view directive,
                               const std::vector<std::string>& sources) {
  std::string extra;
  for (const auto& source : sources) extra += " " + source;
  std::string out;
  bool found = false;
  std::size_t start = 0;
  // When start equals the size, the last part is empty and skipped; start then passes the size and
  // ends the loop.
  while (start <= policy.size()) {
    auto end = policy.find(';', start);
    if (end == std::string_view::npos) end = policy.size();
    std::string_view part = policy.substr(start, end - start);
    while (!part.empty() && part.front() == ' ') part.remove_prefix(1);
    if (!part.empty()) {
      if (!out.empty()) out += "; ";
      out += part;
      auto name = part.substr(0, part.find(' '));
      // Only the first match is extended, since browsers ignore later repeats of a directive.
      if (name == directive && !found) {
        out += extra;
        found = true;
      }
    }
    start = end + 1;
  }
  if (!found && !sources.empty()) {
    if (!out.empty()) out += "; ";
    out += std::string(directive) + extra;
  }
  return out;
}

AssetResponse AssetProtocol::answer(const std::string& path) const {
  auto body = source_->get(path);
  // The caller has already seen the path in the source, so an empty result here means a body that
  // didn't decompress, hence 500 and not 404.
  if (!body) return status(500, "the embedded asset " + path + " cannot be decompressed");
  AssetResponse response{200, mime_type(path), {}, std::move(*body)};
  if (response.mime_type == "text/html")
    response.headers.emplace_back(
        "Content-Security-Policy",
        add_policy_sources(policy_, "script-src", source_->script_hashes(path)));
  return response;
}

AssetResponse AssetProtocol::serve(std::string_view raw_path) const {
  auto path = percent_decode(raw_path);
  if (!path || !path->starts_with("/")) return status(400, "bad asset path");
  if (source_->contains(*path)) return answer(*path);
  if (names_a_file(*path)) return status(404, "not found: " + *path);

  // "/docs/" is reduced to "/docs" and tries "/docs.html", "/docs/index.html", then "/index.html".
  // The hashes are looked up for the candidate served, not for the requested route.
  std::string base = *path;
  while (!base.empty() && base.back() == '/') base.pop_back();
  for (const std::string& candidate :
       {base + ".html", base + "/index.html", std::string("/index.html")})
    if (source_->contains(candidate)) return answer(candidate);
  return status(404, "not found: " + *path);
}

}  // namespace quillmoor::framework
