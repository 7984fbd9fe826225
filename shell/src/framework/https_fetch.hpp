#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>

#include "framework/result.hpp"

namespace quillmoor::framework {

// How the updater talks to the download host. HTTPS only, redirects included, and certificates
// are always checked.
struct FetchOptions {
  std::optional<std::string> ca_file;  // a test build's certificate authority
  long connect_timeout_seconds = 20;
  long stall_seconds = 30;  // an answer that sends nothing for this long is given up
};

// The whole body, refused when longer than `limit` bytes.
Result<std::string> fetch_text(const std::string& url, std::size_t limit,
                               const FetchOptions& options);

// Streams the body: `started` once with the announced length (when the host gives one), then
// `chunk` for each piece in order; a chunk answering false stops the transfer with that error.
struct FetchSink {
  std::function<void(std::optional<std::uint64_t>)> started;
  std::function<Result<void>(std::span<const std::uint8_t>)> chunk;
};
Result<void> fetch_stream(const std::string& url, const FetchSink& sink,
                          const FetchOptions& options);

}  // namespace quillmoor::framework
