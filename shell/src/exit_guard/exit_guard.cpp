/*
 * Decides whether a close or exit request goes through. Both kinds run through decide(), which
 * lets the request pass, blocks it, or blocks it and shows the quit dialog. The answer arrives in
 * on_quit_answer(), which on "Quit anyway" records the confirmation and starts a new exit request
 * that then passes. The flags are shared between threads, so the mutex guards them, but it is
 * released before any call to the application or the dialog.
 */
#include "exit_guard/exit_guard.hpp"

#include "framework/log.hpp"

namespace app_lib::exit_guard {

fw::MessageDialog quit_dialog(std::shared_ptr<fw::Window> parent) {
  fw::MessageDialog dialog;
  dialog.title = kDialogTitle;
  dialog.message = kDialogMessage;
  dialog.kind = fw::DialogKind::Warning;
  dialog.buttons = {kQuitLabel, kKeepLabel};
  dialog.default_button = 1;  // Enter keeps the work; quitting takes a deliberate choice
  dialog.parent = std::move(parent);
  return dialog;
}

void ExitGuard::set_dirty(bool dirty) {
  std::lock_guard lock(mutex_);
  flags_.dirty = dirty;
}

void ExitGuard::on_close_requested(const fw::AppHandle& app, const fw::PreventHandle& prevent) {
  decide(app, prevent);
}

void ExitGuard::on_exit_requested(const fw::AppHandle& app, const fw::PreventHandle& prevent) {
  decide(app, prevent);
}

void ExitGuard::decide(const fw::AppHandle& app, const fw::PreventHandle& prevent) {
  enum class Outcome { Pass, Prevent, Ask } outcome;
  {
    std::lock_guard lock(mutex_);
    // Must come first: the page may still be dirty after "Quit anyway", and the exit that follows
    // would otherwise ask again.
    if (flags_.quit_confirmed) {
      outcome = Outcome::Pass;
    } else if (flags_.prompt_open) {
      outcome = Outcome::Prevent;
    } else if (flags_.dirty) {
      flags_.prompt_open = true;  // set in the same step that decides to ask: one dialog at most
      outcome = Outcome::Ask;
    } else {
      outcome = Outcome::Pass;
    }
  }
  if (outcome == Outcome::Pass) return;
  // The caller reads the verdict as soon as its hook returns, so the request is refused now and a
  // confirmed quit starts a new one.
  prevent.prevent();
  if (outcome == Outcome::Prevent) return;

  auto dialog = quit_dialog(app.get_window("main"));
  auto on_answer = [this, app](std::optional<std::size_t> pressed) {
    // A dialog closed without a button gives an empty optional, which is not equal to 0 and so
    // counts as keeping the work.
    on_quit_answer(app, pressed == std::size_t{0});  // "Quit anyway"
  };
  auto* dialogs = app.facility<fw::DialogFacility>();
  auto shown = dialogs != nullptr ? dialogs->show_message(std::move(dialog), std::move(on_answer))
                                  : fw::Result<void>(fw::make_error("no dialog facility"));
  if (!shown) {
    // Without a dialog nobody could ever answer: the next request must be able to ask again.
    {
      std::lock_guard lock(mutex_);
      flags_.prompt_open = false;
    }
    fw::log::error("app_lib", "failed to show the quit dialog: {}", shown.error());
  }
}

void ExitGuard::on_quit_answer(const fw::AppHandle& app, bool confirmed) {
  {
    std::lock_guard lock(mutex_);
    flags_.prompt_open = false;
    flags_.quit_confirmed = confirmed;
  }
  // Outside the lock on purpose: on the main thread exit() can run straight through to decide(),
  // which locks the same non-recursive mutex.
  if (confirmed) app.exit(0);
}

ExitGuard::Flags ExitGuard::flags() const {
  std::lock_guard lock(mutex_);
  return flags_;
}

ExitGuard::State ExitGuard::state() const {
  auto current = flags();
  if (current.quit_confirmed) return State::Confirmed;
  if (current.prompt_open) return State::Asking;
  return current.dirty ? State::Dirty : State::Clean;
}

}  // namespace app_lib::exit_guard
