#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <span>
#include <string>

#include "framework/facility.hpp"
#include "framework/https_fetch.hpp"
#include "framework/minisign.hpp"
#include "framework/update_feed.hpp"

namespace quillmoor::framework {

class Invoke;

// Where the updater looks and whom it trusts: the configuration's "updater" value.
struct UpdaterConfig {
  std::string endpoint;  // the release feed, HTTPS
  MinisignPublicKey key;
  std::string target;  // the feed's platform key, e.g. "linux-x86_64"
  FetchOptions fetch;
};

// Reads {"endpoints": [url], "pubkey": text}. A test build may take the feed, the key and the
// certificate authority from the environment instead (QUILLMOOR_UPDATER_TEST_*).
Result<UpdaterConfig> read_updater_config(const nlohmann::json& settings, std::string target);

// A download kept by the shell: written once, then read back as the very bytes that were verified.
class DownloadFile {
 public:
  virtual ~DownloadFile() = default;
  virtual Result<void> append(std::span<const std::uint8_t> bytes) = 0;
  // Everything written, read-only; valid while the file lives. No more appends afterwards.
  virtual Result<std::span<const std::uint8_t>> contents() = 0;
};

// The updater ("updater"): checks the release feed, downloads, verifies and installs. The
// platform gives the native hooks: where downloads are kept, whether this copy can replace
// itself, and the install.
class UpdaterFacility : public Facility {
 public:
  // The commands' work, also used directly by the shell's own tests.
  Result<std::optional<UpdateRelease>> check(const std::string& current_version) const;
  // Refused before any byte is fetched when this copy cannot install `release`; gives the bytes
  // only once their signature checks.
  using ProgressSink = std::function<void(const nlohmann::json& event)>;
  Result<std::unique_ptr<DownloadFile>> download(const UpdateRelease& release,
                                                 const ProgressSink& progress);
  Result<void> install(const UpdateRelease& release, DownloadFile& verified);

 protected:
  explicit UpdaterFacility(UpdaterConfig config)
      : Facility("updater"), config_(std::move(config)) {}

  Result<void> initialize_impl(const AppHandle& app) override;

  virtual Result<std::unique_ptr<DownloadFile>> create_download_file_impl() = 0;
  // The refusal, when this copy of the application cannot replace itself with `version` (empty
  // when no release is known yet).
  virtual Result<void> check_install_place_impl(const std::string& version) = 0;
  // Installs the verified archive (on Windows: hands over to the installer and ends the process).
  virtual Result<void> install_impl(std::span<const std::uint8_t> verified_archive) = 0;

 private:
  void check_command(Invoke& invoke);
  void download_command(Invoke& invoke, bool then_install);
  void install_command(Invoke& invoke);

  UpdaterConfig config_;
  std::mutex mutex_;
  std::uint32_t last_rid_ = 0;  // the check's handle, kept while the version is unchanged
  std::string last_version_;
};

}  // namespace quillmoor::framework
