/*
 * Serves the page's updater commands: it asks the release feed for a newer version, downloads its
 * archive, checks the signature and installs it. A check gives the page a handle to the release, a
 * download turns that handle into a second one for the verified bytes, and an install needs both.
 * The combined command does the last two steps without a second handle. Commands read their
 * arguments on the calling thread, then work on a thread of their own and answer on the main
 * thread.
 */
#include "framework/updater.hpp"

#include <fmt/format.h>

#include <cstdlib>
#include <thread>

#include "framework/app.hpp"
#include "framework/channel.hpp"

namespace quillmoor::framework {
namespace {

// The update the page was told about.
struct UpdateResource final : Resource {
  explicit UpdateResource(UpdateRelease release) : release(std::move(release)) {}
  UpdateRelease release;
};

// Verified bytes of one update, held for its install.
struct BytesResource final : Resource {
  BytesResource(std::string version, std::unique_ptr<DownloadFile> file)
      : version(std::move(version)), file(std::move(file)) {}
  std::string version;
  std::unique_ptr<DownloadFile> file;
  std::mutex mutex;  // one install at a time reads them
};

// Runs `work` off the main thread and answers the page on the main thread.
void answer_later(Invoke& invoke, std::function<IpcResponse()> work) {
  // The thread may outlive the caller's `invoke`, so it takes its own app handle and the detached
  // reply. For the same reason `work` must not hold a reference to `invoke`. Nothing joins the
  // thread.
  std::thread([app = invoke.app(), reply = invoke.detach_reply(), work = std::move(work)] {
    auto response = work();
    app.run_on_main_thread([reply, response = std::move(response)] { reply(response); });
  }).detach();
}

IpcResponse failure(const std::string& message) { return IpcResponse{false, message}; }

#ifdef QUILLMOOR_UPDATER_TEST_ENVIRONMENT
// A variable that is set but empty counts as unset, so the configured value stays.
std::optional<std::string> test_setting(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || *value == '\0') return std::nullopt;
  return std::string(value);
}
#endif

}  // namespace

// Only the first endpoint is used. `settings` must be a JSON object, since `value()` throws on
// other types; an empty object passes that step and fails at the HTTPS check.
Result<UpdaterConfig> read_updater_config(const nlohmann::json& settings, std::string target) {
  UpdaterConfig config;
  config.target = std::move(target);
  const auto endpoints = settings.value("endpoints", nlohmann::json::array());
  if (endpoints.is_array() && !endpoints.empty() && endpoints[0].is_string())
    config.endpoint = endpoints[0].get<std::string>();
  std::string pubkey = settings.value("pubkey", std::string());
#ifdef QUILLMOOR_UPDATER_TEST_ENVIRONMENT
  if (auto endpoint = test_setting("QUILLMOOR_UPDATER_TEST_ENDPOINT")) config.endpoint = *endpoint;
  if (auto key = test_setting("QUILLMOOR_UPDATER_TEST_PUBKEY")) pubkey = *key;
  config.fetch.ca_file = test_setting("QUILLMOOR_UPDATER_TEST_CA");
#endif
  // Checked after the test overrides, so an endpoint from the environment must be HTTPS too. A
  // missing or non-text endpoint is still empty here and is refused by the same test.
  if (!config.endpoint.starts_with("https://"))
    return make_error("the updater's endpoint is not an HTTPS address");
  auto key = read_minisign_public_key(pubkey);
  if (!key) return make_error(key.error());
  config.key = key.value();
  return config;
}

// Success with no release means there is nothing newer; a failed fetch or a malformed feed is an
// error instead.
Result<std::optional<UpdateRelease>> UpdaterFacility::check(
    const std::string& current_version) const {
  auto feed = fetch_text(config_.endpoint, kFeedLimit, config_.fetch);
  if (!feed) return make_error(feed.error());
  return read_update_feed(feed.value(), current_version, config_.target);
}

Result<std::unique_ptr<DownloadFile>> UpdaterFacility::download(const UpdateRelease& release,
                                                                const ProgressSink& progress) {
  if (auto place = check_install_place_impl(release.version); !place)
    return make_error(place.error());
  auto file = create_download_file_impl();
  if (!file) return make_error(file.error());
  FetchSink sink{
      [&](std::optional<std::uint64_t> length) {
        // The length is null when the server did not give one, so the page must not count on a
        // total.
        progress({{"event", "Started"},
                  {"data", {{"contentLength", length ? nlohmann::json(*length) : nullptr}}}});
      },
      [&](std::span<const std::uint8_t> chunk) -> Result<void> {
        // Stored before it is reported, so progress counts only bytes that were kept. A failed
        // write goes back to the fetch as its error.
        if (auto written = file.value()->append(chunk); !written) return written;
        progress({{"event", "Progress"}, {"data", {{"chunkLength", chunk.size()}}}});
        return success();
      }};
  if (auto fetched = fetch_stream(release.url, sink, config_.fetch); !fetched)
    return make_error(fetched.error());
  // The signature is checked over the bytes read back from the file, not over the chunks as they
  // arrived, so the check covers what the install will read.
  auto bytes = file.value()->contents();
  if (!bytes) return make_error(bytes.error());
  if (auto verified = verify_minisign(config_.key, release.signature, bytes.value()); !verified)
    return make_error(verified.error());
  // Sent only after the signature has passed; a download that fails earlier ends without this
  // event.
  progress({{"event", "Finished"}});
  return std::move(file.value());
}

// Does not check the signature again: `verified` must be a file that `download` returned.
Result<void> UpdaterFacility::install(const UpdateRelease& release, DownloadFile& verified) {
  // One install at a time, whatever the handles: both would swap the same folder.
  static std::mutex installing;
  std::lock_guard lock(installing);
  // Asked again because time may have passed since the download asked, and the answer can change.
  if (auto place = check_install_place_impl(release.version); !place) return place;
  auto bytes = verified.contents();
  if (!bytes) return make_error(bytes.error());
  return install_impl(bytes.value());
}

// The handlers capture `this`, so the facility must live as long as the router can call them.
Result<void> UpdaterFacility::initialize_impl(const AppHandle& app) {
  auto& router = app.router();
  router.add_facility_command("plugin:updater|check",
                              [this](Invoke& invoke) { check_command(invoke); });
  router.add_facility_command("plugin:updater|download",
                              [this](Invoke& invoke) { download_command(invoke, false); });
  router.add_facility_command("plugin:updater|download_and_install",
                              [this](Invoke& invoke) { download_command(invoke, true); });
  router.add_facility_command("plugin:updater|install",
                              [this](Invoke& invoke) { install_command(invoke); });
  return success();
}

void UpdaterFacility::check_command(Invoke& invoke) {
  answer_later(invoke, [this, app = invoke.app()]() -> IpcResponse {
    // A copy that cannot replace itself asks the feed nothing: it says so instead.
    if (auto place = check_install_place_impl(""); !place) return failure(place.error());
    const auto& current = app.context().package_info.version;
    auto found = check(current);
    if (!found) return failure(found.error());
    // A null answer tells the page that it is up to date.
    if (!found.value()) return IpcResponse{true, nullptr};
    const auto& release = *found.value();
    std::uint32_t rid = 0;
    {
      // The same release keeps its handle, so that the page's per-update memory holds.
      std::lock_guard lock(mutex_);
      // Checks run on their own threads and may overlap, so comparing, adding and storing happen
      // under one lock. Zero means no handle was given yet. If 1.3.0 got handle 7, a second check
      // that finds 1.3.0 answers 7 again; finding 1.4.0, or handle 7 no longer being in the table,
      // adds a new one.
      if (last_rid_ != 0 && last_version_ == release.version &&
          app.resources().get<UpdateResource>(last_rid_))
        rid = last_rid_;
      else
        rid = last_rid_ = app.resources().add(std::make_shared<UpdateResource>(release));
      last_version_ = release.version;
    }
    return IpcResponse{
        true,
        {{"rid", rid},
         {"version", release.version},
         {"currentVersion", current},
         {"date", release.date.empty() ? nlohmann::json() : nlohmann::json(release.date)},
         {"body", release.notes}}};
  });
}

// Serves both download commands. The handle is looked up before the thread starts, so a bad one is
// rejected at once.
void UpdaterFacility::download_command(Invoke& invoke, bool then_install) {
  auto rid = invoke.arg<std::uint32_t>("rid");
  if (!rid) return invoke.reject(rid.error());
  auto update = invoke.app().resources().get<UpdateResource>(rid.value());
  if (!update) return invoke.reject("the update handle is not valid");
  auto channel = channel_argument(invoke, "onEvent");
  answer_later(invoke, [this, app = invoke.app(), update, channel, then_install]() -> IpcResponse {
    auto file = download(update->release, [&](const nlohmann::json& event) {
      // Progress is optional: without a channel the events are dropped and the download goes on.
      if (channel) channel->send(event);
    });
    if (!file) return failure(file.error());
    // Here the file never gets a handle; it is released when this work ends, whether or not the
    // install succeeded.
    if (then_install) {
      auto installed = install(update->release, *file.value());
      return installed ? IpcResponse{true, nullptr} : failure(installed.error());
    }
    // The answer is the new handle's number, which the page passes back as `bytesRid`.
    auto bytes = std::make_shared<BytesResource>(update->release.version, std::move(file.value()));
    return IpcResponse{true, app.resources().add(std::move(bytes))};
  });
}

void UpdaterFacility::install_command(Invoke& invoke) {
  auto update_rid = invoke.arg<std::uint32_t>("updateRid");
  if (!update_rid) return invoke.reject(update_rid.error());
  auto bytes_rid = invoke.arg<std::uint32_t>("bytesRid");
  if (!bytes_rid) return invoke.reject(bytes_rid.error());
  auto update = invoke.app().resources().get<UpdateResource>(update_rid.value());
  auto bytes = invoke.app().resources().get<BytesResource>(bytes_rid.value());
  if (!update || !bytes) return invoke.reject("the update handle is not valid");
  // The two handles come separately from the page, so they may not match: bytes of 1.3.0 with the
  // handle of 1.4.0 are refused, as the install place would be checked for the wrong version.
  if (bytes->version != update->release.version)
    return invoke.reject("the downloaded bytes belong to another update");
  answer_later(invoke, [this, update, bytes]() -> IpcResponse {
    // Taken before the lock inside `install`; keep that order wherever both are needed.
    std::lock_guard lock(bytes->mutex);
    auto installed = install(update->release, *bytes->file);
    return installed ? IpcResponse{true, nullptr} : failure(installed.error());
  });
}

}  // namespace quillmoor::framework
