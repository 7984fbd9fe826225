// The page's updater commands through the IPC router: handles, the progress channel, closing.
#include <gtest/gtest.h>

#include "harness.hpp"
#include "platform/linux/posix.updater.hpp"
#include "support.hpp"

namespace {
namespace fw = quillmoor::framework;
namespace posix = quillmoor::platform::posix;
using nlohmann::json;
using namespace updater_test;

// Runs each test against a real installation folder, a signed release served over HTTPS and a
// running shell. The installed copy is marked old and the release new, so a test can tell from
// marker.txt whether an install took place.
class Commands : public ::testing::Test {
 protected:
  void SetUp() override {
    make_layout(app_, "old");
    make_layout(folder_.path() / "release", "new");
    key_ = make_key(folder_.path(), "release");
    certificate_ = make_certificate(folder_.path());
    // Packs and signs the new layout as version 0.21.5, one above the running 0.21.4, so that a
    // check finds an update. The key and certificate must exist before this step and the host's
    // start.
    publish(folder_.path() / "site", key_, "0.21.5", pack(folder_.path() / "release"));
    host_ = std::make_unique<DownloadHost>(certificate_, folder_.path() / "site");

    shell_.grant_capabilities();
    ASSERT_TRUE(shell_.start());
    fw::UpdaterConfig config;
    // The host has to be running before the configuration is filled in, because its origin is part
    // of the endpoint.
    config.endpoint = host_->origin() + "/releases/latest.json";
    config.key = fw::read_minisign_public_key(key_.public_base64).value();
    config.target = posix::kUpdateTarget;
    // The host uses a certificate made for this test, so the updater's downloads must be given it
    // as their authority.
    config.fetch.ca_file = certificate_.cert.string();
    // The lambda holds the local config by reference, so it must finish before SetUp returns. A
    // failed assertion inside leaves only the lambda; SetUp itself goes on.
    shell_.on_main([&] {
      auto registered = shell_.app().register_facility(posix::make_updater(config, app_));
      ASSERT_TRUE(registered) << registered.error();
    });
  }

  // The messages sent to the page's channel `id`, in order.
  std::vector<json> channel_messages(int id) {
    std::vector<json> messages;
    // The id is followed by a comma in the prefix, so a search for channel 7 doesn't pick up
    // messages for channel 77.
    const std::string prefix =
        "window.__QUILLMOOR__ && window.__QUILLMOOR__.__channel(" + std::to_string(id) + ", ";
    // An empty task on the main thread gives scripts queued ahead of it their turn before the list
    // is read.
    shell_.on_main([] {});
    // Each matching script is the prefix, a JSON value and two closing characters. Cutting off
    // both ends leaves the value, for example {"event":"Started"}.
    for (const auto& script : shell_.main_window()->scripts())
      if (script.rfind(prefix, 0) == 0)
        messages.push_back(
            json::parse(script.substr(prefix.size(), script.size() - prefix.size() - 2)));
    return messages;
  }

  // The order of the members matters. The folder comes first because app_ is built from its path,
  // and since destruction runs backwards, the shell goes before the host and the folder is removed
  // last.
  TempFolder folder_;
  fs::path app_ = folder_.path() / "Quillmoor";
  SigningKey key_;
  Certificate certificate_;
  std::unique_ptr<DownloadHost> host_;
  shell_test::Shell shell_{"exec sleep 600"};
};

TEST_F(Commands, CheckDownloadInstallThroughHandles) {
  auto checked = shell_.invoke("plugin:updater|check");
  ASSERT_TRUE(checked.ok) << checked.value;
  EXPECT_EQ(checked.value["version"], "0.21.5");
  EXPECT_EQ(checked.value["currentVersion"], "0.21.4");
  EXPECT_EQ(checked.value["body"], "Fixes.");
  EXPECT_EQ(checked.value["date"], "2026-12-01T00:00:00Z");
  // The handle stands for the release found by the check; the download and install calls below
  // refer to it instead of repeating the version.
  const auto rid = checked.value["rid"];
  // The same release keeps its handle.
  EXPECT_EQ(shell_.invoke("plugin:updater|check").value["rid"], rid);

  // The channel is passed as text with its number at the end, the same 7 that channel_messages
  // looks for.
  auto downloaded =
      shell_.invoke("plugin:updater|download", json{{"rid", rid}, {"onEvent", "__CHANNEL__:7"}});
  ASSERT_TRUE(downloaded.ok) << downloaded.value;
  const auto messages = channel_messages(7);
  // A start, at least one message in between and an end. The number in between depends on how the
  // data arrives, so only a minimum is fixed.
  ASSERT_GE(messages.size(), 3u);
  EXPECT_EQ(messages.front()["event"], "Started");
  EXPECT_EQ(messages.back()["event"], "Finished");

  // Handles of the wrong kind, or none at all.
  EXPECT_FALSE(
      shell_.invoke("plugin:updater|install", json{{"updateRid", rid}, {"bytesRid", rid}}).ok);
  // 999 is a handle that no call here has returned.
  EXPECT_FALSE(shell_.invoke("plugin:updater|download", json{{"rid", 999}}).ok);
  EXPECT_EQ(shell_.invoke("plugin:updater|install", json{{"updateRid", rid}}).value,
            "command plugin:updater|install missing required key bytesRid");

  // The download's result is itself the handle of the bytes. The refused calls above must not have
  // used up either handle, or this install would fail.
  auto installed = shell_.invoke("plugin:updater|install",
                                 json{{"updateRid", rid}, {"bytesRid", downloaded.value}});
  ASSERT_TRUE(installed.ok) << installed.value;
  EXPECT_EQ(read_file(app_ / "resources" / "marker.txt"), "new");
}

TEST_F(Commands, ACopyThatCannotReplaceItselfSaysSoInsteadOfChecking) {
  // One foreign file is enough for the folder to no longer count as the application's own, so
  // replacing it could destroy something that belongs to the user.
  write_file(app_ / "stray.txt", "not part of the layout");
  auto checked = shell_.invoke("plugin:updater|check");
  ASSERT_FALSE(checked.ok);
  EXPECT_EQ(checked.value, "Quillmoor cannot update itself here: " + app_.string() +
                               " is not a folder of its own that you can write to. Update it "
                               "the same way you installed it.");
}

TEST_F(Commands, AClosedHandleIsGone) {
  const auto rid = shell_.invoke("plugin:updater|check").value["rid"];
  auto downloaded = shell_.invoke("plugin:updater|download", json{{"rid", rid}});
  ASSERT_TRUE(downloaded.ok) << downloaded.value;
  EXPECT_TRUE(shell_.invoke("plugin:resources|close", json{{"rid", downloaded.value}}).ok);
  // The update handle is still open here, so the refusal comes from the closed bytes handle alone.
  // The marker then confirms that nothing was installed.
  EXPECT_FALSE(shell_
                   .invoke("plugin:updater|install",
                           json{{"updateRid", rid}, {"bytesRid", downloaded.value}})
                   .ok);
  EXPECT_EQ(read_file(app_ / "resources" / "marker.txt"), "old");
  // A closed check handle is replaced by a new one on the next check.
  EXPECT_TRUE(shell_.invoke("plugin:resources|close", json{{"rid", rid}}).ok);
  // While a handle is open, a repeated check returns the same one, as the first test shows. Once
  // closed, its number must not come back for the new handle.
  EXPECT_NE(shell_.invoke("plugin:updater|check").value["rid"], rid);
}

}  // namespace
