// The deep-link rule for an argument list, at start-up and for a later launch handed over through
// the single-instance guard's socket by a real second process.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "support.hpp"

namespace deeplink_test {
namespace {

struct ArgumentCase {
  const char* name;
  std::vector<std::string> args;  // after the program path
  bool is_link;
};

std::vector<ArgumentCase> argument_cases() {
  return {
      {"no argument", {}, false},
      {"one link", {"quillmoor://skills/abc"}, true},
      {"two arguments", {"quillmoor://skills/abc", "quillmoor://skills/def"}, false},
      {"not a url", {"skills/abc"}, false},
      {"another scheme", {"https://example.org/skills/abc"}, false},
      // Schemes compare without case, as URL parsers read them.
      {"uppercase scheme", {"QUILLMOOR://skills/abc"}, true},
      {"64 KiB link", {"quillmoor://skills/" + std::string(64 * 1024, 'a')}, true},
      // The launch travels as JSON, so the bar is part of the one argument.
      {"link with a bar", {"quillmoor://fork/abcd|efg"}, true},
  };
}

std::vector<std::string> with_program(const std::string& program,
                                      const std::vector<std::string>& args) {
  std::vector<std::string> all{program};
  all.insert(all.end(), args.begin(), args.end());
  return all;
}

TEST(ArgumentRule, StartArgumentsBecomeTheCurrentLink) {
  for (const auto& rule : argument_cases()) {
    SCOPED_TRACE(rule.name);
    TempFolder runtime_folder;
    PrimaryInstance primary(runtime_folder.path(), with_program("/usr/bin/quillmoor", rule.args));
    ASSERT_TRUE(primary.app().ok()) << primary.app().error();
    EXPECT_EQ(primary.current(), rule.is_link ? rule.args : std::vector<std::string>{});
  }
}

TEST(ArgumentRule, SecondLaunchIsHandedOverAndItsLinkEmitted) {
  TempFolder runtime_folder;
  TempFolder working_folder;
  PrimaryInstance primary(runtime_folder.path(),
                          {"/usr/bin/quillmoor", "quillmoor://skills/start"});
  ASSERT_TRUE(primary.app().ok()) << primary.app().error();
  auto current = primary.current();
  std::size_t launches = 0, links = 0;
  for (const auto& rule : argument_cases()) {
    SCOPED_TRACE(rule.name);
    auto window = primary.app().main_window();
    primary.app().runtime().call([&] { window->minimize(); });
    const auto args = with_program(instance_program().string(), rule.args);
    Child second(args, {{"XDG_RUNTIME_DIR", runtime_folder.path().string()}},
                 working_folder.path());
    // The second process ends with 0 only once the running instance has taken its launch.
    ASSERT_EQ(second.wait(), 0);

    auto delivered = primary.launches();
    ASSERT_EQ(delivered.size(), ++launches);
    EXPECT_EQ(delivered.back().args, args);
    EXPECT_EQ(delivered.back().cwd, working_folder.path().string());
    if (rule.is_link) {
      current = rule.args;
      ASSERT_TRUE(primary.links().wait_for(++links));
      EXPECT_EQ(primary.links().payloads().back(), nlohmann::json(rule.args).dump());
    }
    EXPECT_EQ(primary.links().payloads().size(), links);
    // The current link is replaced only by a later link that passes the rule.
    EXPECT_EQ(primary.current(), current);
    // Each launch brings the window to the front, and so does each link.
    EXPECT_FALSE(window->minimized());
    EXPECT_EQ(window->focus_count(), static_cast<int>(launches + links));
  }
}

TEST(ArgumentRule, PageReadsTheCurrentLinks) {
  for (const auto& [args, expected] :
       std::vector<std::pair<std::vector<std::string>, nlohmann::json>>{
           {{"/usr/bin/quillmoor", "quillmoor://skills/abc"},
            nlohmann::json::array({"quillmoor://skills/abc"})},
           {{"/usr/bin/quillmoor"}, nullptr}}) {
    TempFolder runtime_folder;
    PrimaryInstance primary(runtime_folder.path(), args);
    ASSERT_TRUE(primary.app().ok()) << primary.app().error();
    auto answer = primary.app()
                      .main_window()
                      ->invoke("plugin:deep-link|get_current", nlohmann::json::object())
                      .get();
    EXPECT_TRUE(answer.ok) << answer.value;
    EXPECT_EQ(answer.value, expected);
  }
}

TEST(ArgumentRule, LinkOfSecondLaunchReachesThePage) {
  TempFolder runtime_folder;
  PrimaryInstance primary(runtime_folder.path());
  ASSERT_TRUE(primary.app().ok()) << primary.app().error();
  Child second({instance_program().string(), "quillmoor://skills/abc"},
               {{"XDG_RUNTIME_DIR", runtime_folder.path().string()}});
  ASSERT_EQ(second.wait(), 0);
  primary.app().runtime().settle();
  bool delivered = false;
  for (const auto& script : primary.app().main_window()->scripts()) {
    if (script.find("deep-link://new-url") != std::string::npos &&
        script.find("quillmoor://skills/abc") != std::string::npos)
      delivered = true;
  }
  EXPECT_TRUE(delivered);
}

}  // namespace
}  // namespace deeplink_test
