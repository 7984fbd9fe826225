#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "framework/result.hpp"

namespace quillmoor::framework {

// The largest release feed read; a longer answer is refused.
inline constexpr std::size_t kFeedLimit = 1024 * 1024;

// A release the feed offers for this platform.
struct UpdateRelease {
  std::string version;
  std::string notes;  // the release notes ("body" for the page)
  std::string date;
  std::string url;        // the archive, always HTTPS
  std::string signature;  // the minisign signature file's text
};

// Semantic-version order: negative, zero or positive; nothing when either is not a version.
std::optional<int> compare_versions(std::string_view left, std::string_view right);

// Reads the feed ("/releases/latest.json"). Nothing when its version is not newer than the
// running one; an error when the feed is malformed or has no HTTPS download for `target`.
Result<std::optional<UpdateRelease>> read_update_feed(std::string_view body,
                                                      std::string_view current_version,
                                                      std::string_view target);

}  // namespace quillmoor::framework
