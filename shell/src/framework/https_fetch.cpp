/*
 * Streams an HTTPS download through libcurl, which is opened at run time, into a sink supplied by
 * the caller. fetch_stream configures one handle per call and blocks while libcurl calls on_body
 * for each piece of the body; a Transfer on its stack carries the sink in and the sink's error
 * back out. fetch_text runs the same path with a sink that collects a string of limited size.
 */
#include "framework/https_fetch.hpp"

#include <curl/curl.h>
#include <dlfcn.h>
#include <fmt/format.h>

#include <memory>
#include <optional>
#include <type_traits>

namespace quillmoor::framework {
namespace {

// The download library is loaded on the first download, not with the program: with the TLS, LDAP
// and SSH libraries it brings, it added about 25 ms before every start, for downloads that come
// seldom and later.
struct Curl {
  CURLcode (*easy_setopt)(CURL*, CURLoption, ...);
  CURLcode (*easy_getinfo)(CURL*, CURLINFO, ...);
  CURL* (*easy_init)();
  void (*easy_cleanup)(CURL*);
  CURLcode (*easy_perform)(CURL*);
  const char* (*easy_strerror)(CURLcode);
};

template <typename Function>
bool bind(void* library, const char* name, Function& function) {
  // dlsym yields an untyped address, so the signature comes solely from the pointer passed in; it
  // must match libcurl's own declaration.
  function = reinterpret_cast<Function>(dlsym(library, name));
  return function != nullptr;
}

std::optional<Curl> load_curl() {
  // RTLD_NOW makes unresolved symbols fail here rather than in the middle of a download. The
  // library stays open because the pointers in Curl lead into it.
  void* library = dlopen("libcurl.so.4", RTLD_NOW | RTLD_LOCAL);
  if (!library) return std::nullopt;
  Curl curl{};
  CURLcode (*global_init)(long) = nullptr;
  // The chain stops at the first failure, so global_init, placed last, runs only once every
  // function has been found.
  if (!bind(library, "curl_global_init", global_init) ||
      !bind(library, "curl_easy_setopt", curl.easy_setopt) ||
      !bind(library, "curl_easy_getinfo", curl.easy_getinfo) ||
      !bind(library, "curl_easy_init", curl.easy_init) ||
      !bind(library, "curl_easy_cleanup", curl.easy_cleanup) ||
      !bind(library, "curl_easy_perform", curl.easy_perform) ||
      !bind(library, "curl_easy_strerror", curl.easy_strerror) ||
      global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK)
    return std::nullopt;
  return curl;
}

// The library, loaded and initialised once; null when it cannot be.
const Curl* curl_library() {
  // A static local is initialised once even when threads race to it. A failed load is remembered
  // too and not tried again.
  static const std::optional<Curl> loaded = load_curl();
  return loaded ? &*loaded : nullptr;
}

struct Transfer {
  const Curl* library = nullptr;
  const FetchSink* sink = nullptr;
  CURL* curl = nullptr;
  bool started = false;
  std::optional<Error> stopped;
};

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  // The first piece announces the length before any bytes reach the sink. libcurl reports -1 for
  // an unknown length, which becomes nullopt.
  if (!transfer->started) {
    transfer->started = true;
    curl_off_t length = -1;
    transfer->library->easy_getinfo(transfer->curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    transfer->sink->started(length >= 0 ? std::optional<std::uint64_t>(length) : std::nullopt);
  }
  auto accepted =
      transfer->sink->chunk({reinterpret_cast<const std::uint8_t*>(data), size * count});
  if (!accepted) {
    // The C callback can return only a number, so the sink's own error is kept here for
    // fetch_stream to return.
    transfer->stopped = make_error(accepted.error());
    return CURL_WRITEFUNC_ERROR;
  }
  return size * count;
}

}  // namespace

Result<void> fetch_stream(const std::string& url, const FetchSink& sink,
                          const FetchOptions& options) {
  if (!url.starts_with("https://")) return make_error("the updater only downloads over HTTPS");
  const Curl* library = curl_library();
  if (!library) return make_error("the download library could not start");
  std::unique_ptr<CURL, void (*)(CURL*)> curl(library->easy_init(), library->easy_cleanup);
  if (!curl) return make_error("the download library could not start");
  Transfer transfer;
  transfer.library = library;
  transfer.sink = &sink;
  transfer.curl = curl.get();
  char error_text[CURL_ERROR_SIZE] = {};
  CURL* handle = curl.get();
  // The library reads each value as a long or a pointer: nothing narrower may be passed.
  const auto set = [&](CURLoption option, auto value) {
    static_assert(std::is_same_v<decltype(value), long> || std::is_pointer_v<decltype(value)>);
    library->easy_setopt(handle, option, value);
  };
  set(CURLOPT_URL, url.c_str());
  set(CURLOPT_PROTOCOLS_STR, "https");
  set(CURLOPT_REDIR_PROTOCOLS_STR, "https");
  set(CURLOPT_FOLLOWLOCATION, 1L);
  set(CURLOPT_MAXREDIRS, 5L);
  set(CURLOPT_SSL_VERIFYPEER, 1L);
  set(CURLOPT_SSL_VERIFYHOST, 2L);
  if (options.ca_file) set(CURLOPT_CAINFO, options.ca_file->c_str());
  set(CURLOPT_CONNECTTIMEOUT, options.connect_timeout_seconds);
  set(CURLOPT_LOW_SPEED_LIMIT, 1L);
  set(CURLOPT_LOW_SPEED_TIME, options.stall_seconds);
  set(CURLOPT_NOSIGNAL, 1L);
  set(CURLOPT_FAILONERROR, 1L);
  set(CURLOPT_USERAGENT, "Quillmoor updater");
  set(CURLOPT_ERRORBUFFER, error_text);
  set(CURLOPT_WRITEFUNCTION, on_body);
  set(CURLOPT_WRITEDATA, &transfer);
  // There is no limit on total time: a slow download goes on while bytes arrive, and fails once it
  // stays under 1 byte per second for `stall_seconds`. FAILONERROR makes HTTP statuses of 400 and
  // above fail instead of passing an error page to the sink.
  const CURLcode code = library->easy_perform(handle);
  // Checked before `code`, because a refusal by the sink also makes the transfer fail, with a less
  // useful message.
  if (transfer.stopped) return *transfer.stopped;
  if (code != CURLE_OK)
    return make_error(fmt::format("the download failed: {}",
                                  error_text[0] ? error_text : library->easy_strerror(code)));
  // An empty body never reaches on_body, so the sink is told here; each success thus reports a
  // start.
  if (!transfer.started) sink.started(0);
  return success();
}

Result<std::string> fetch_text(const std::string& url, std::size_t limit,
                               const FetchOptions& options) {
  std::string body;
  FetchSink sink{
      [](std::optional<std::uint64_t>) {},
      [&](std::span<const std::uint8_t> chunk) -> Result<void> {
        // Tested before appending, so `body` never exceeds the limit: with a limit of 10 and 8
        // bytes held, 2 more fit, while 3 stop the transfer.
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
