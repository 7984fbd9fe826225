// The page's opener, dialog and deep-link commands, read and scoped by the framework under the
// application's capability set; the headless backend stands in for the system.
#include <gtest/gtest.h>

#include "harness.hpp"

namespace shell_test {
namespace {

using nlohmann::json;

// Each test gets a new fixture and so a new shell, which is why the tests can use absolute counts
// and indexes such as pickers()[1]. The agent script only sleeps, so it prints nothing that could
// disturb a test.
class PageCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    // Has to come before start. Without the capability set the page may call only the shell's own
    // commands, and the plugin commands tested here would be refused before their arguments are
    // read.
    shell.grant_capabilities();
    ASSERT_TRUE(shell.start());
  }
  headless::HeadlessDialog& dialogs() { return *shell.platform().dialogs(); }
  std::vector<std::string> opened() { return shell.platform().openers()->opened(); }
  // Starts a call whose answer waits for the user.
  std::future<fw::IpcResponse> ask(const std::string& command, json args) {
    // The window's own invoke hands back a future, while Shell::invoke hands back the finished
    // response. A test that used the latter for a dialog would wait for an answer that it still
    // has to give itself.
    auto answer = shell.main_window()->invoke(command, std::move(args));
    // The tests look at shown() and pickers() as soon as ask returns, so the request has to be
    // worked off by then.
    shell.platform().headless_runtime().settle();
    return answer;
  }

  Shell shell{"exec sleep 600"};
};

TEST_F(PageCommands, OpenUrlOpensOnlyWebMailAndPhoneLinks) {
  struct Case {
    json args;
    std::optional<std::string> rejection;
  };
  // The scheme is matched with its case, so HTTPS is refused where https passes. Naming a program
  // in `with` gets an allowed address refused too, and the text then names only the address. A
  // missing key is reported under the full command name.
  const Case cases[] = {
      {{{"url", "https://quillmoor.example/docs"}}, std::nullopt},
      {{{"url", "mailto:hello@quillmoor.example"}}, std::nullopt},
      {{{"url", "file:///etc/passwd"}}, "Not allowed to open url file:///etc/passwd"},
      {{{"url", "HTTPS://quillmoor.example"}}, "Not allowed to open url HTTPS://quillmoor.example"},
      {{{"url", "https://quillmoor.example"}, {"with", "firefox"}},
       "Not allowed to open url https://quillmoor.example"},
      {json::object(), "command plugin:opener|open_url missing required key url"},
  };
  for (const auto& c : cases) {
    auto answer = shell.invoke("plugin:opener|open_url", c.args);
    EXPECT_EQ(answer.ok, !c.rejection) << c.args;
    if (c.rejection) {
      EXPECT_EQ(answer.value, *c.rejection) << c.args;
    }
  }
  // Exactly the two accepted links, in call order: a refused call must not reach the opener at
  // all.
  EXPECT_EQ(opened(), (std::vector<std::string>{"https://quillmoor.example/docs",
                                                "mailto:hello@quillmoor.example"}));
}

TEST_F(PageCommands, RevealTakesAListOfPathsOrNothingAtAll) {
  EXPECT_TRUE(shell.invoke("plugin:opener|reveal_item_in_dir", json{{"paths", {"/a", "/b"}}}).ok);
  const std::string rejection =
      "invalid args `paths` for command `reveal_item_in_dir`: expected a list of paths";
  // A bare string, an empty list and a list with one member that is no string share one rejection.
  // The braces around "/c" and 1 make a JSON array, since its elements are not key and value
  // pairs.
  for (const json& paths : {json("/a"), json::array(), json{"/c", 1}}) {
    EXPECT_EQ(shell.invoke("plugin:opener|reveal_item_in_dir", json{{"paths", paths}}).value,
              rejection)
        << paths;
  }
  // "/c" must not appear: one wrong member refuses the whole list, including its valid paths.
  EXPECT_EQ(opened(), (std::vector<std::string>{"/a", "/b"}));
}

TEST_F(PageCommands, MessageAnswersThePressedButtonsLabel) {
  auto answer = ask("plugin:dialog|message", {{"message", "Delete the run?"},
                                              {"title", "Quillmoor"},
                                              {"kind", "warning"},
                                              {"buttons", "OkCancel"}});
  // An assertion that ends the test, because the next line indexes the first dialog.
  ASSERT_EQ(dialogs().shown().size(), 1u);
  const auto dialog = dialogs().shown()[0];
  EXPECT_EQ(dialog.title, "Quillmoor");
  EXPECT_EQ(dialog.message, "Delete the run?");
  EXPECT_EQ(dialog.kind, fw::DialogKind::Warning);
  // The single word OkCancel becomes two labels in this order, and press takes an index into this
  // list, so press(0) below answers "Ok".
  EXPECT_EQ(dialog.buttons, (std::vector<std::string>{"Ok", "Cancel"}));
  EXPECT_EQ(dialog.default_button, 0u);
  EXPECT_EQ(dialog.parent.get(), shell.main_window().get());
  dialogs().press(0);
  EXPECT_EQ(answer.get().value, "Ok");

  // Closing the dialog answers its last button; a missing message is refused before anything shows.
  auto closed = ask("plugin:dialog|message", {{"message", "Sure?"}, {"buttons", "YesNoCancel"}});
  dialogs().press(std::nullopt);
  EXPECT_EQ(closed.get().value, "Cancel");
  EXPECT_EQ(shell.invoke("plugin:dialog|message", json{{"title", "x"}}).value,
            "command plugin:dialog|message missing required key message");
  // shown() keeps answered dialogs as well. Two calls got as far as a dialog, and the one without
  // a message added none.
  EXPECT_EQ(dialogs().shown().size(), 2u);
}

TEST_F(PageCommands, OpenReadsThePickerOptionsAndAnswersPaths) {
  // The doubled braces after "filters" make a list holding one object. The number 3 among the
  // extensions is there on purpose, as a member of the wrong type.
  auto many = ask("plugin:dialog|open",
                  {{"options",
                    {{"multiple", true},
                     {"title", "Pick clips"},
                     {"defaultPath", "/home"},
                     {"filters", {{{"name", "Video"}, {"extensions", {"mp4", 3, "mov"}}}}}}}});
  ASSERT_EQ(dialogs().pickers().size(), 1u);
  const auto picker = dialogs().pickers()[0];
  EXPECT_FALSE(picker.directory);
  EXPECT_TRUE(picker.multiple);
  EXPECT_EQ(picker.title, "Pick clips");
  EXPECT_EQ(picker.default_path, std::filesystem::path("/home"));
  ASSERT_EQ(picker.filters.size(), 1u);
  EXPECT_EQ(picker.filters[0].name, "Video");
  // The 3 is dropped and its neighbours stay; the call is not refused for it.
  EXPECT_EQ(picker.filters[0].extensions, (std::vector<std::string>{"mp4", "mov"}));
  dialogs().pick(std::vector<std::string>{"/a.mp4", "/b.mp4"});
  // With `multiple` set the answer is a list, in the order picked.
  EXPECT_EQ(many.get().value, (json{"/a.mp4", "/b.mp4"}));

  // A folder picker with a member of the wrong type, then cancelled.
  auto folder =
      ask("plugin:dialog|open", {{"options", {{"directory", true}, {"multiple", "yes"}}}});
  // No title was sent, so a folder picker brings its own. Index 1 is right because the first
  // picker stays recorded after its answer.
  EXPECT_EQ(dialogs().pickers()[1].title, "Choose a folder");
  // "yes" is no boolean and counts as not set, so the picker still opens, for a single choice.
  EXPECT_FALSE(dialogs().pickers()[1].multiple);
  dialogs().pick(std::nullopt);
  EXPECT_TRUE(folder.get().value.is_null());

  // Options may be left out altogether. Without `multiple` the answer is the bare path and not a
  // list of one.
  auto one = ask("plugin:dialog|open", json::object());
  dialogs().pick(std::vector<std::string>{"/c.usdz"});
  EXPECT_EQ(one.get().value, "/c.usdz");
  // Wrong types inside `options` are tolerated above, but `options` itself has to be an object.
  // The refusal comes without a picker, so the plain invoke can be used.
  EXPECT_EQ(shell.invoke("plugin:dialog|open", json{{"options", "all"}}).value,
            "invalid args `options` for command `plugin:dialog|open`");
}

TEST_F(PageCommands, GetCurrentAnswersTheLinksOrNull) {
  EXPECT_TRUE(shell.invoke("plugin:deep-link|get_current").value.is_null());
  // on_main waits for the task, so the link is in place before the page asks again. The first
  // argument is the program's path and must not turn up among the links.
  shell.on_main([&] {
    shell.platform().deep_links()->handle_arguments(shell.app(),
                                                    {"/opt/Quillmoor", "quillmoor://skills/abc"});
  });
  EXPECT_EQ(shell.invoke("plugin:deep-link|get_current").value, (json{"quillmoor://skills/abc"}));
}

}  // namespace
}  // namespace shell_test
