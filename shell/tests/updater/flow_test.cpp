// Check, download and install against the download host on loopback over HTTPS.
#include <gtest/gtest.h>

#include "platform/linux/posix.updater.hpp"
#include "support.hpp"

namespace {
namespace fw = quillmoor::framework;
namespace posix = quillmoor::platform::posix;
using namespace updater_test;

constexpr const char* kSignatureRefusal =
    "the update's signature does not match this app's signing key";

// Sets up an installed "old" copy, a packed "new" release, a signing key and a certificate in one
// throwaway folder. A test calls serve() first, then updater(), then works through check, download
// and install.
class Flow : public ::testing::Test {
 protected:
  void SetUp() override {
    make_layout(app_, "old");
    // Taken before anything can touch the install, as the reference for expect_unchanged().
    before_ = snapshot(app_);
    make_layout(folder_.path() / "release", "new");
    archive_ = pack(folder_.path() / "release");
    key_ = make_key(folder_.path(), "release");
    certificate_ = make_certificate(folder_.path());
  }

  // Publishes 0.21.5 (signed with `signer`, under `prefix`) and starts the host.
  void serve(const SigningKey& signer, const std::string& prefix = "",
             const std::string& version = "0.21.5") {
    // The release must be on disk before the host starts. The version only changes the feed and
    // the file name; the archive's bytes are the same for every version.
    publish(root_, signer, version, archive_, prefix);
    host_ = std::make_unique<DownloadHost>(certificate_, root_);
  }

  // Call serve() first: host_ is null until then, and the endpoint needs the port that the running
  // host reported.
  std::unique_ptr<fw::UpdaterFacility> updater(const fs::path& folder, bool trusted = true) {
    fw::UpdaterConfig config;
    config.endpoint = host_->origin() + "/releases/latest.json";
    // The configured key is always key_, whichever key serve() signed with. That difference is
    // what the wrong-key test relies on.
    config.key = fw::read_minisign_public_key(key_.public_base64).value();
    config.target = posix::kUpdateTarget;
    // The certificate is self-signed, so the client accepts it only when it is named here as an
    // authority.
    if (trusted) config.fetch.ca_file = certificate_.cert.string();
    config.fetch.stall_seconds = 2;
    return posix::make_updater(config, folder);
  }

  // Uses EXPECT because ASSERT cannot return from a function with a result. On failure it hands
  // back an empty release instead of dereferencing nothing.
  fw::UpdateRelease checked(fw::UpdaterFacility& updater) {
    auto found = updater.check("0.21.4");
    EXPECT_TRUE(found) << found.error();
    EXPECT_TRUE(found && found.value());
    return found && found.value() ? *found.value() : fw::UpdateRelease{};
  }

  void expect_unchanged() {
    EXPECT_EQ(snapshot(app_), before_);
    // Looks in the folder that holds app_, not in app_ itself, since leftovers of an install would
    // lie beside it.
    EXPECT_TRUE(hidden_entries(folder_.path()).empty());
  }

  // Must stay the first member: app_ and root_ are initialised from its path, and it is destroyed
  // last, after host_ has stopped serving files from it.
  TempFolder folder_;
  fs::path app_ = folder_.path() / "Quillmoor";
  fs::path root_ = folder_.path() / "site";
  std::map<std::string, std::string> before_;
  std::string archive_;
  SigningKey key_;
  Certificate certificate_;
  std::unique_ptr<DownloadHost> host_;
};

TEST_F(Flow, ChecksDownloadsInOrderAndInstalls) {
  serve(key_);
  auto updater = this->updater(app_);
  const auto release = checked(*updater);
  EXPECT_EQ(release.version, "0.21.5");
  EXPECT_EQ(release.notes, "Fixes.");

  std::vector<nlohmann::json> events;
  auto file = updater->download(release, [&](const nlohmann::json& e) { events.push_back(e); });
  ASSERT_TRUE(file) << file.error();
  // One Started, at least one Progress and one Finished; this also makes front() and back() valid
  // below.
  ASSERT_GE(events.size(), 3u);
  EXPECT_EQ(events.front()["event"], "Started");
  EXPECT_EQ(events.front()["data"]["contentLength"], archive_.size());
  std::size_t received = 0;
  // Skips the first and last events, so everything between must be Progress and the chunk lengths
  // must add up to the archive's size.
  for (std::size_t i = 1; i + 1 < events.size(); ++i) {
    ASSERT_EQ(events[i]["event"], "Progress");
    received += events[i]["data"]["chunkLength"].get<std::size_t>();
  }
  EXPECT_EQ(received, archive_.size());
  EXPECT_EQ(events.back()["event"], "Finished");

  auto installed = updater->install(release, *file.value());
  ASSERT_TRUE(installed) << installed.error();
  EXPECT_EQ(read_file(app_ / "resources" / "marker.txt"), "new");
  EXPECT_TRUE(hidden_entries(folder_.path()).empty());
}

TEST_F(Flow, NoUpdateWhenTheFeedIsNotNewer) {
  // The feed offers exactly the running version, so the check succeeds with an empty result and is
  // not an error.
  serve(key_, "", "0.21.4");
  auto found = updater(app_)->check("0.21.4");
  ASSERT_TRUE(found) << found.error();
  EXPECT_FALSE(found.value());
}

TEST_F(Flow, ADownloadSignedWithAnotherKeyGivesNoBytes) {
  auto other = make_key(folder_.path(), "other");
  // Feed, archive and signature agree with each other here; only the key in the updater's
  // configuration differs.
  serve(other);
  auto updater = this->updater(app_);
  std::vector<nlohmann::json> events;
  auto file =
      updater->download(checked(*updater), [&](const nlohmann::json& e) { events.push_back(e); });
  ASSERT_FALSE(file);
  EXPECT_EQ(file.error(), kSignatureRefusal);
  // Finished must not be reported for bytes whose signature was refused, even though they were
  // transferred.
  EXPECT_NE(events.back()["event"], "Finished");
  expect_unchanged();
}

TEST_F(Flow, RedirectsStayOnHttps) {
  serve(key_, "/redirect");
  auto updater = this->updater(app_);
  auto file = updater->download(checked(*updater), [](const nlohmann::json&) {});
  EXPECT_TRUE(file) << file.error();
}

TEST_F(Flow, RefusesARedirectToHttp) {
  // The address in the feed is still HTTPS, so checked() passes and the refusal has to come from
  // the download, when the redirect is met.
  serve(key_, "/redirect-http");
  auto updater = this->updater(app_);
  auto file = updater->download(checked(*updater), [](const nlohmann::json&) {});
  ASSERT_FALSE(file);
  expect_unchanged();
}

TEST_F(Flow, RefusesAnUntrustedCertificate) {
  serve(key_);
  auto found = updater(app_, false)->check("0.21.4");
  ASSERT_FALSE(found);
  EXPECT_NE(found.error().find("certificate"), std::string::npos) << found.error();
}

TEST_F(Flow, ADownloadWithoutLengthAndAStalledOne) {
  serve(key_, "/unsized");
  auto updater = this->updater(app_);
  const auto release = checked(*updater);
  std::vector<nlohmann::json> events;
  auto file = updater->download(release, [&](const nlohmann::json& e) { events.push_back(e); });
  ASSERT_TRUE(file) << file.error();
  // The Started event keeps its contentLength field, as null, when the size is unknown.
  EXPECT_TRUE(events.front()["data"]["contentLength"].is_null());

  auto stalled = release;
  // Replaces the 9 characters of "/unsized/", so ".../unsized/files/x" becomes
  // ".../stall/files/x". The signature and the rest of the release stay as they were.
  stalled.url.replace(stalled.url.find("/unsized/"), 9, "/stall/");
  EXPECT_FALSE(updater->download(stalled, [](const nlohmann::json&) {}));
}

TEST_F(Flow, AFolderThatCannotBeSwappedIsRefusedBeforeAnyFetch) {
  serve(key_);
  const auto system = make_system_install(folder_.path() / "usr");
  auto updater = this->updater(system);
  std::vector<nlohmann::json> events;
  // The check itself succeeds for this folder; the refusal comes from download(), and its text
  // names the version that was found.
  auto file =
      updater->download(checked(*updater), [&](const nlohmann::json& e) { events.push_back(e); });
  ASSERT_FALSE(file);
  EXPECT_EQ(file.error(), "Quillmoor cannot update itself here: " + system.string() +
                              " is not a folder of its own that you can write to. Install "
                              "version 0.21.5 the same way you installed this copy.");
  EXPECT_TRUE(events.empty());
}

}  // namespace
