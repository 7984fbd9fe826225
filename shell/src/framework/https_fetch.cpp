#include "framework/https_fetch.hpp"

#include <curl/curl.h>
#include <fmt/format.h>

#include <memory>

namespace quillmoor::framework {
namespace {

struct Transfer {
  const FetchSink* sink = nullptr;
  CURL* curl = nullptr;
  bool started = false;
  std::optional<Error> stopped;
};

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  if (!transfer->started) {
    transfer->started = true;
    curl_off_t length = -1;
    curl_easy_getinfo(transfer->curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    transfer->sink->started(length >= 0 ? std::optional<std::uint64_t>(length) : std::nullopt);
  }
  auto accepted =
      transfer->sink->chunk({reinterpret_cast<const std::uint8_t*>(data), size * count});
  if (!accepted) {
    transfer->stopped = make_error(accepted.error());
    return CURL_WRITEFUNC_ERROR;
  }
  return size * count;
}

bool curl_ready() {
  static const bool initialised = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
  return initialised;
}

}  // namespace

Result<void> fetch_stream(const std::string& url, const FetchSink& sink,
                          const FetchOptions& options) {
  if (!url.starts_with("https://")) return make_error("the updater only downloads over HTTPS");
  if (!curl_ready()) return make_error("the download library could not start");
  std::unique_ptr<CURL, void (*)(CURL*)> curl(curl_easy_init(), curl_easy_cleanup);
  if (!curl) return make_error("the download library could not start");
  Transfer transfer;
  transfer.sink = &sink;
  transfer.curl = curl.get();
  char error_text[CURL_ERROR_SIZE] = {};
  CURL* handle = curl.get();
  curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
  curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "https");
  curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, "https");
  curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(handle, CURLOPT_MAXREDIRS, 5L);
  curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L);
  if (options.ca_file) curl_easy_setopt(handle, CURLOPT_CAINFO, options.ca_file->c_str());
  curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT, options.connect_timeout_seconds);
  curl_easy_setopt(handle, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(handle, CURLOPT_LOW_SPEED_TIME, options.stall_seconds);
  curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(handle, CURLOPT_FAILONERROR, 1L);
  curl_easy_setopt(handle, CURLOPT_USERAGENT, "Quillmoor updater");
  curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, error_text);
  curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, on_body);
  curl_easy_setopt(handle, CURLOPT_WRITEDATA, &transfer);
  const CURLcode code = curl_easy_perform(handle);
  if (transfer.stopped) return *transfer.stopped;
  if (code != CURLE_OK)
    return make_error(fmt::format("the download failed: {}",
                                  error_text[0] ? error_text : curl_easy_strerror(code)));
  if (!transfer.started) sink.started(0);
  return success();
}

Result<std::string> fetch_text(const std::string& url, std::size_t limit,
                               const FetchOptions& options) {
  std::string body;
  FetchSink sink{
      [](std::optional<std::uint64_t>) {},
      [&](std::span<const std::uint8_t> chunk) -> Result<void> {
        if (body.size() + chunk.size() > limit)
          return make_error(fmt::format("the answer from {} is larger than {} bytes", url, limit));
        body.append(reinterpret_cast<const char*>(chunk.data()), chunk.size());
        return success();
      }};
  auto fetched = fetch_stream(url, sink, options);
  if (!fetched) return make_error(fetched.error());
  return body;
}

}  // namespace quillmoor::framework
