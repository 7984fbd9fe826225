// Closing and exiting with the quit guard, and the restart that passes it.
#include <gtest/gtest.h>

#include "exit_guard/exit_guard.hpp"
#include "harness.hpp"
#include "lib/sidecar.hpp"

namespace shell_test {
namespace {

using nlohmann::json;
using State = app_lib::exit_guard::ExitGuard::State;

// The shell starts without the capability set: set_unsaved_changes is the shell's own command and
// needs none, and the dialogs come from the guard instead of the page. The agent's pid is copied
// while the agent runs, so that a test can still check the process after the application has
// ended.
class QuitGuard : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(shell.start());
    auto handle = shell.app().state<app_lib::Sidecar>().lock();
    ASSERT_TRUE(*handle);
    agent = static_cast<pid_t>((*handle)->pid());
  }
  State state() { return shell.app().state<app_lib::exit_guard::ExitGuard>().state(); }
  void set_dirty(bool dirty) {
    ASSERT_TRUE(shell.invoke("set_unsaved_changes", json{{"dirty", dirty}}).ok);
  }
  headless::HeadlessDialog& dialogs() { return *shell.platform().dialogs(); }
  // A window that is no longer there and one still held but destroyed both count as closed.
  bool main_open() { return shell.main_window() && !shell.main_window()->destroyed(); }

  Shell shell{"exec sleep 600"};
  pid_t agent = 0;
};

TEST_F(QuitGuard, WithoutUnsavedWorkClosingTheWindowEndsTheApplication) {
  shell.main_window()->request_close();
  // The exit has to be awaited before the agent is checked, since the agent is still running when
  // the close is requested.
  EXPECT_EQ(shell.wait_exit(), 0);
  EXPECT_TRUE(dialogs().shown().empty());
  EXPECT_TRUE(process_gone(agent));
}

TEST_F(QuitGuard, TwoClosesOpenOneDialogAndKeepEditingAsksAgainNextTime) {
  set_dirty(true);
  shell.main_window()->request_close();
  shell.main_window()->request_close();
  // The second close arrives while the guard is Asking. It is held back like the first but opens
  // no further dialog.
  ASSERT_EQ(dialogs().shown().size(), 1u);
  EXPECT_TRUE(main_open());
  EXPECT_EQ(state(), State::Asking);

  auto dialog = dialogs().shown()[0];
  EXPECT_EQ(dialog.title, "Keep your work?");
  EXPECT_EQ(dialog.message, "You have unsaved edits or work in progress. Quit Quillmoor anyway?");
  EXPECT_EQ(dialog.kind, fw::DialogKind::Warning);
  EXPECT_EQ(dialog.buttons, (std::vector<std::string>{"Quit anyway", "Keep editing"}));
  EXPECT_EQ(dialog.parent.get(), shell.main_window().get());

  dialogs().press(1);  // "Keep editing"
  // Back to Dirty and not Clean: the work is still unsaved, so the next close has to ask again.
  EXPECT_EQ(state(), State::Dirty);
  EXPECT_TRUE(main_open());
  EXPECT_FALSE(shell.ended());

  shell.main_window()->request_close();
  // The answered dialog is still counted, so 2 means that one new dialog opened.
  EXPECT_EQ(dialogs().shown().size(), 2u);
  dialogs().answer(true);  // "Quit anyway"
  EXPECT_EQ(shell.wait_exit(), 0);
  EXPECT_TRUE(process_gone(agent));
}

TEST_F(QuitGuard, EnterKeepsEditingAndEscapeDoesToo) {
  set_dirty(true);
  shell.main_window()->request_close();
  ASSERT_EQ(dialogs().shown().size(), 1u);
  const auto dialog = dialogs().shown()[0];
  // Guards the index used on the next line; an index past the labels ends the test here.
  ASSERT_LT(dialog.default_button, dialog.buttons.size());
  EXPECT_EQ(dialog.buttons[dialog.default_button], "Keep editing");
  dialogs().press(dialog.default_button);  // what Enter does
  EXPECT_EQ(state(), State::Dirty);
  EXPECT_TRUE(main_open());

  shell.main_window()->request_close();
  dialogs().press(std::nullopt);  // Escape or the title bar's close button
  EXPECT_EQ(state(), State::Dirty);
  EXPECT_TRUE(main_open());
  EXPECT_FALSE(shell.ended());
}

TEST_F(QuitGuard, WorkSavedWhileAskingLetsTheNextClosePass) {
  set_dirty(true);
  shell.main_window()->request_close();
  // Reported while the dialog is open. The guard has to remember it, because the answer below
  // decides between Dirty and Clean.
  set_dirty(false);
  EXPECT_EQ(dialogs().pending(), 1u);  // the dialog stays
  dialogs().answer(false);
  // "Keep editing" led to Dirty in the tests above. Here the work was saved in the meantime, so
  // the same answer leads to Clean.
  EXPECT_EQ(state(), State::Clean);
  shell.main_window()->request_close();
  EXPECT_EQ(shell.wait_exit(), 0);
  // Still the one dialog from the first close: the second close passed without asking.
  EXPECT_EQ(dialogs().shown().size(), 1u);
}

TEST_F(QuitGuard, AnExitRequestWithCodeZeroIsAskedToo) {
  set_dirty(true);
  shell.app().exit(0);
  // The exit is requested through the application handle, and the runtime has to work it off
  // before the dialog can be counted.
  shell.platform().headless_runtime().settle();
  EXPECT_EQ(dialogs().shown().size(), 1u);
  EXPECT_FALSE(shell.ended());
  dialogs().answer(true);
  EXPECT_EQ(shell.wait_exit(), 0);
  // Confirmed for good: unsaved work reported again changes nothing.
  auto& guard = shell.app().state<app_lib::exit_guard::ExitGuard>();
  EXPECT_EQ(guard.state(), State::Confirmed);
  guard.set_dirty(true);
  fw::PreventHandle later;
  // The guard is called directly because the application has already ended. Confirmed outlasts the
  // set_dirty(true) above, so the close is not prevented and no second dialog appears.
  guard.on_close_requested(shell.app(), later);
  EXPECT_FALSE(later.prevented());
  EXPECT_EQ(dialogs().shown().size(), 1u);
}

TEST_F(QuitGuard, ADialogThatCannotBeShownLeavesNoPromptOpen) {
  set_dirty(true);
  // Fails only the next attempt; the close after it shows its dialog normally.
  dialogs().fail_next("no display");
  shell.main_window()->request_close();
  EXPECT_TRUE(main_open());
  // If the guard stayed in Asking after the failure, later closes would be held back without a
  // dialog and the window could not be closed.
  EXPECT_EQ(state(), State::Dirty);
  EXPECT_TRUE(shell.logs().contains("app_lib", "failed to show the quit dialog: no display"));
  shell.main_window()->request_close();  // asks again
  // The failed attempt is not recorded as shown, so this one is the first.
  EXPECT_EQ(dialogs().shown().size(), 1u);
  dialogs().answer(true);
  EXPECT_EQ(shell.wait_exit(), 0);
}

TEST_F(QuitGuard, ARestartPassesWithUnsavedWorkAndKillsTheAgentBeforeRelaunching) {
  set_dirty(true);
  std::atomic<bool> agent_gone_at_relaunch{false};
  // Looks at the process at the moment of the relaunch. A check after wait_exit would also pass if
  // the agent had been killed too late. The flag is atomic because the callback need not run on
  // the test's thread.
  shell.platform().on_relaunch([&] { agent_gone_at_relaunch = process_gone(agent); });
  auto answer =
      shell.invoke("plugin:process|restart");  // refused: the minimal context grants nothing
  EXPECT_FALSE(answer.ok);
  // The application's own request needs no capability and, unlike exit(0), does not ask about the
  // unsaved work.
  shell.app().request_restart();
  EXPECT_EQ(shell.wait_exit(), 0);
  EXPECT_TRUE(dialogs().shown().empty());
  EXPECT_EQ(shell.relaunches(), 1);
  EXPECT_TRUE(agent_gone_at_relaunch);
}

}  // namespace
}  // namespace shell_test
