// What the shell does with an opened link and with a later launch: the log record (scheme, host and
// path only), the flush to the log file, and the window `main` brought to the front.
#include "lib/deep_links.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "framework/log.hpp"
#include "support.hpp"

namespace deeplink_test {
namespace {

namespace log = quillmoor::framework::log;

// Calls the shell's callbacks directly on a headless app, then checks the log records, the log
// file and the state of the window.
class DeepLinkCallbacks : public ::testing::Test {
 protected:
  // The data home is set before the app is built, so the log file lands in the temporary folder.
  // The window is minimized last, so that a later restore shows.
  void SetUp() override {
    runtime_ = std::make_shared<headless::HeadlessRuntime>();
    runtime_->set_data_home(data_home_.path());
    fw::Builder builder(runtime_);
    builder.plugin(std::make_unique<log::LogFacility>(log::Level::Info));
    app_ = std::make_unique<RunningApp>(runtime_, std::move(builder));
    ASSERT_TRUE(app_->ok()) << app_->error();
    observer_ = log::add_observer([this](const log::Record& record) {
      std::lock_guard lock(mutex_);
      records_.push_back(record);
    });
    app_->main_window()->minimize();
  }

  // The observer captures this fixture and is registered outside it, so it must be gone before
  // records_ and mutex_ are destroyed.
  void TearDown() override { log::remove_observer(observer_); }

  // The tests check results straight after this, so they rely on call returning once the callback
  // has run.
  void open(const std::string& payload) {
    runtime_->call([&] { app_lib::on_deep_link(app_->handle(), payload); });
  }

  std::vector<std::string> messages(const std::string& target) {
    std::lock_guard lock(mutex_);
    std::vector<std::string> result;
    for (const auto& record : records_) {
      if (record.target == target) result.push_back(record.message);
    }
    return result;
  }

  // A file that can't be opened gives an empty string.
  std::string log_file() {
    std::ifstream file(data_home_.path() / "com.quillmoor.desktop" / "logs" / "Quillmoor.log");
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
  }

  // Declared first and so destroyed last, after the app and runtime that use the folder.
  TempFolder data_home_;
  std::shared_ptr<headless::HeadlessRuntime> runtime_;
  std::unique_ptr<RunningApp> app_;
  int observer_ = 0;
  std::mutex mutex_;
  std::vector<log::Record> records_;
};

// Query and fragment are dropped, a missing host leaves three slashes, and the scheme is written
// in lower case. Three links in one payload focus the window once.
TEST_F(DeepLinkCallbacks, LogsSchemeHostAndPathOfEachLinkAndFlushesThemToTheFile) {
  open(
      R"(["quillmoor://auth/callback?code=s3cr3t-code#frag", "quillmoor:/no/host", "QUILLMOOR://skills/abc"])");

  EXPECT_EQ(messages("app_lib"), (std::vector<std::string>{"deep link: quillmoor://auth/callback",
                                                           "deep link: quillmoor:///no/host",
                                                           "deep link: quillmoor://skills/abc"}));
  // The file is read without waiting, so the callback itself must have flushed the log.
  auto written = log_file();
  EXPECT_NE(written.find("deep link: quillmoor://auth/callback"), std::string::npos) << written;
  EXPECT_EQ(written.find("s3cr3t-code"), std::string::npos);
  EXPECT_EQ(written.find("frag"), std::string::npos);
  EXPECT_FALSE(app_->main_window()->minimized());
  EXPECT_EQ(app_->main_window()->focus_count(), 1);
}

// A list counts as a whole: one bad element after a good link means no record, and the window
// stays minimized.
TEST_F(DeepLinkCallbacks, PayloadThatIsNotAListOfUrlsChangesNothing) {
  for (const char* payload :
       {"not json", "{}", R"("quillmoor://skills/abc")", "[1]",
        R"(["quillmoor://skills/abc", "not a url"])", R"(["quillmoor://skills/abc", null])"}) {
    SCOPED_TRACE(payload);
    open(payload);
    EXPECT_TRUE(messages("app_lib").empty());
    EXPECT_TRUE(app_->main_window()->minimized());
    EXPECT_EQ(app_->main_window()->focus_count(), 0);
  }
}

// An empty list is still a valid list, unlike the payloads above.
TEST_F(DeepLinkCallbacks, EmptyListLogsNothingButBringsTheWindowToTheFront) {
  open("[]");
  EXPECT_TRUE(messages("app_lib").empty());
  EXPECT_FALSE(app_->main_window()->minimized());
  EXPECT_EQ(app_->main_window()->focus_count(), 1);
}

TEST_F(DeepLinkCallbacks, SecondLaunchRestoresAndFocusesTheWindowWhateverItsArguments) {
  runtime_->call(
      [&] { app_lib::on_second_instance(app_->handle(), {"/usr/bin/quillmoor"}, "/home"); });
  EXPECT_FALSE(app_->main_window()->minimized());
  EXPECT_EQ(app_->main_window()->focus_count(), 1);
  EXPECT_TRUE(messages("app_lib").empty());
}

// Passes when both callbacks return normally although the configuration has no windows.
TEST(DeepLinkCallbacksWithoutWindow, AreHarmless) {
  auto runtime = std::make_shared<headless::HeadlessRuntime>();
  auto context = test_context();
  context.config.windows.clear();
  RunningApp app(runtime, fw::Builder(runtime), std::move(context));
  ASSERT_TRUE(app.ok()) << app.error();
  runtime->call([&] {
    app_lib::on_deep_link(app.handle(), R"(["quillmoor://skills/abc"])");
    app_lib::on_second_instance(app.handle(), {"/usr/bin/quillmoor", "quillmoor://skills/abc"},
                                "/");
  });
  // Confirms that `main` really was absent during the calls.
  EXPECT_EQ(runtime->window("main"), nullptr);
}

}  // namespace
}  // namespace deeplink_test
