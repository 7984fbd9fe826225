// Registering the scheme with the desktop (a handler entry made the default with the real
// desktop-file tools), under a throwaway home, and a link opened with xdg-open reaching the
// running instance.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "framework/deep_link.hpp"
#include "framework/log.hpp"
#include "platform/linux/xdg.deep_link.hpp"
#include "support.hpp"

namespace deeplink_test {
namespace {

namespace xdg = quillmoor::platform::xdg;
namespace log = quillmoor::framework::log;

TEST(SchemeRegistration, ProgramPathIsQuotedForTheExecKeyWhenItMustBe) {
  const std::pair<std::string, std::string> cases[] = {
      {"/opt/quillmoor/quillmoor", "/opt/quillmoor/quillmoor"},
      {"/opt/my apps/quillmoor", R"("/opt/my apps/quillmoor")"},
      {"/opt/a\"b", R"("/opt/a\\"b")"},
      {"/opt/$HOME`x`", R"("/opt/\\$HOME\\`x\\`")"},
      {"/opt/a\\b", R"("/opt/a\\\\b")"},
      {"/opt/100%", "/opt/100%%"},
      {"/opt/a;b", R"("/opt/a;b")"},
  };
  for (const auto& [path, quoted] : cases) {
    auto argument = xdg::exec_argument(path);
    ASSERT_TRUE(argument.ok()) << path;
    EXPECT_EQ(argument.value(), quoted);
  }
  EXPECT_FALSE(xdg::exec_argument("/opt/a\nExec=evil").ok());
}

// A desktop tool that never ends is stopped at its time limit: the app's exit waits for the
// registration, and would otherwise wait for ever.
TEST(SchemeRegistration, AToolThatHangsIsStoppedAtItsTimeLimit) {
  auto ran = xdg::run_tool({"sleep", "1000"}, std::chrono::milliseconds(50));
  ASSERT_FALSE(ran.ok());
  EXPECT_EQ(ran.error(), "sleep did not finish within 50 ms and was stopped");
  EXPECT_TRUE(xdg::run_tool({"true"}, std::chrono::milliseconds(10'000)).ok());
  EXPECT_FALSE(xdg::run_tool({"false"}, std::chrono::milliseconds(10'000)).ok());
}

// HOME, XDG_DATA_HOME and XDG_CONFIG_HOME point into a temporary folder for the test's duration.
class ThrowawayHome : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name :
         {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CURRENT_DESKTOP", "DESKTOP_SESSION"}) {
      if (const char* value = std::getenv(name)) saved_[name] = value;
    }
    ::setenv("HOME", home_.path().c_str(), 1);
    ::setenv("XDG_DATA_HOME", (home_.path() / "data").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (home_.path() / "config").c_str(), 1);
    // The generic desktop: xdg-open then uses the freedesktop handler lookup itself.
    ::unsetenv("XDG_CURRENT_DESKTOP");
    ::unsetenv("DESKTOP_SESSION");
  }
  void TearDown() override {
    for (const char* name :
         {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CURRENT_DESKTOP", "DESKTOP_SESSION"}) {
      auto saved = saved_.find(name);
      if (saved == saved_.end()) {
        ::unsetenv(name);
      } else {
        ::setenv(name, saved->second.c_str(), 1);
      }
    }
  }

  std::string default_handler() {
    Child query({"/usr/bin/xdg-mime", "query", "default", "x-scheme-handler/quillmoor"}, {});
    auto line = query.read_line();
    query.wait();
    return line.value_or("");
  }

  TempFolder home_;
  std::map<std::string, std::string> saved_;
};

TEST_F(ThrowawayHome, RegisteringTheSchemeMakesTheExecutableItsDefaultHandler) {
  TempFolder runtime_folder;
  const std::filesystem::path program = "/opt/Quillmoor apps/quillmoor";
  PrimaryInstance primary(runtime_folder.path(), {}, program);
  ASSERT_TRUE(primary.app().ok()) << primary.app().error();
  auto* facility = primary.app().handle().facility<fw::DeepLinkFacility>();
  auto registered = facility->register_scheme("quillmoor");
  ASSERT_TRUE(registered.ok()) << registered.error();

  std::ifstream file(home_.path() / "data" / "applications" / "com.quillmoor.desktop.desktop");
  std::stringstream entry;
  entry << file.rdbuf();
  EXPECT_EQ(entry.str(),
            "[Desktop Entry]\n"
            "Type=Application\n"
            "Name=Quillmoor\n"
            "Exec=\"/opt/Quillmoor apps/quillmoor\" %u\n"
            "Terminal=false\n"
            "NoDisplay=true\n"
            "MimeType=x-scheme-handler/quillmoor;\n");
  EXPECT_EQ(default_handler(), "com.quillmoor.desktop.desktop");
  EXPECT_TRUE(std::filesystem::exists(home_.path() / "config" / "mimeapps.list"));
  // Every start registers again: an unchanged registration stays, a default taken by another
  // program is taken back.
  ASSERT_TRUE(facility->register_scheme("quillmoor").ok());
  EXPECT_EQ(default_handler(), "com.quillmoor.desktop.desktop");
  std::ofstream(home_.path() / "config" / "mimeapps.list")
      << "[Default Applications]\nx-scheme-handler/quillmoor=other.desktop;\n";
  ASSERT_TRUE(facility->register_scheme("quillmoor").ok());
  EXPECT_EQ(default_handler(), "com.quillmoor.desktop.desktop");
  EXPECT_FALSE(facility->register_scheme("bad scheme\nExec=x").ok());
}

TEST_F(ThrowawayHome, LinkOpenedWithXdgOpenReachesTheRunningInstance) {
  TempFolder runtime_folder;
  PrimaryInstance primary(runtime_folder.path(), {}, instance_program());
  ASSERT_TRUE(primary.app().ok()) << primary.app().error();
  std::mutex mutex;
  std::vector<std::string> logged;
  int observer = log::add_observer([&](const log::Record& record) {
    std::lock_guard lock(mutex);
    if (record.target == "app_lib") logged.push_back(record.message);
  });
  ASSERT_TRUE(
      primary.app().handle().facility<fw::DeepLinkFacility>()->register_scheme("quillmoor").ok());

  // xdg-open looks scheme handlers up only when it sees a display; the headless instance opens
  // none.
  Child opener({"/usr/bin/xdg-open", "quillmoor://skills/abc"},
               {{"XDG_RUNTIME_DIR", runtime_folder.path().string()},
                {"DISPLAY", ":0"},
                {"WAYLAND_DISPLAY", ""}});
  EXPECT_EQ(opener.wait(std::chrono::seconds(20)), 0);
  ASSERT_TRUE(primary.links().wait_for(1));
  primary.app().runtime().settle();
  log::remove_observer(observer);

  EXPECT_EQ(primary.links().payloads(), std::vector<std::string>{R"(["quillmoor://skills/abc"])"});
  ASSERT_EQ(primary.launches().size(), 1u);
  EXPECT_EQ(primary.launches()[0].args,
            (std::vector<std::string>{instance_program().string(), "quillmoor://skills/abc"}));
  EXPECT_EQ(primary.current(), std::vector<std::string>{"quillmoor://skills/abc"});
  EXPECT_FALSE(primary.app().main_window()->minimized());
  EXPECT_GE(primary.app().main_window()->focus_count(), 1);
  std::lock_guard lock(mutex);
  EXPECT_EQ(logged, std::vector<std::string>{"deep link: quillmoor://skills/abc"});
}

}  // namespace
}  // namespace deeplink_test
