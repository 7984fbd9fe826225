#pragma once

#include <mutex>

#include "framework/app.hpp"
#include "framework/dialog.hpp"

// The quit guard: holds back closing and exiting while the page reports unsaved work, and asks.
namespace app_lib::exit_guard {

namespace fw = quillmoor::framework;

inline constexpr const char* kDialogTitle = "Keep your work?";
inline constexpr const char* kDialogMessage =
    "You have unsaved edits or work in progress. Quit Quillmoor anyway?";
inline constexpr const char* kQuitLabel = "Quit anyway";
inline constexpr const char* kKeepLabel = "Keep editing";

// The question, built anew for each request that asks: "Quit anyway" confirms, "Keep editing" is
// the default button. `parent` may be null.
fw::MessageDialog quit_dialog(std::shared_ptr<fw::Window> parent);

class ExitGuard {
 public:
  struct Flags {
    bool dirty = false;
    bool prompt_open = false;
    bool quit_confirmed = false;
  };
  enum class State { Clean, Dirty, Asking, Confirmed };

  void set_dirty(bool dirty);
  // A close request of the window `main`, and an exit request of the application.
  void on_close_requested(const fw::AppHandle& app, const fw::PreventHandle& prevent);
  void on_exit_requested(const fw::AppHandle& app, const fw::PreventHandle& prevent);
  // The dialog's answer (on the dialog's thread): true exactly for "Quit anyway".
  void on_quit_answer(const fw::AppHandle& app, bool confirmed);

  Flags flags() const;
  State state() const;

 private:
  void decide(const fw::AppHandle& app, const fw::PreventHandle& prevent);

  mutable std::mutex mutex_;
  Flags flags_;
};

}  // namespace app_lib::exit_guard
