#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "framework/context.hpp"

// The asset protocol: serves the embedded front end to the web view's custom scheme, with the
// fallback chain for the page's own routes, MIME types, and the security policy on HTML pages.
namespace quillmoor::framework {

// Where the bodies come from (the application's embedded asset table).
class AssetSource {
 public:
  virtual ~AssetSource() = default;
  // The decompressed body; nothing when the path has no entry or its body does not decompress.
  virtual std::optional<std::string> get(std::string_view path) const = 0;
  virtual bool contains(std::string_view path) const = 0;
  // The script-src sources ('sha256-…') that the page at `path` needs.
  virtual std::vector<std::string> script_hashes(std::string_view path) const = 0;
};

class AssetProtocol final : public AssetProvider {
 public:
  AssetProtocol(std::shared_ptr<const AssetSource> source, std::string security_policy)
      : source_(std::move(source)), policy_(std::move(security_policy)) {}

  // `path` is the request's path, percent-encoded as it came, without query or fragment.
  AssetResponse serve(std::string_view path) const override;

 private:
  AssetResponse answer(const std::string& path) const;

  std::shared_ptr<const AssetSource> source_;
  std::string policy_;
};

// The MIME type of a served path, by its extension.
std::string mime_type(std::string_view path);

// The policy with `sources` appended to one directive (the directive is added when missing).
std::string add_policy_sources(std::string_view policy, std::string_view directive,
                               const std::vector<std::string>& sources);

}  // namespace quillmoor::framework
