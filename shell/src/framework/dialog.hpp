#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "framework/facility.hpp"
#include "framework/window.hpp"

namespace quillmoor::framework {

enum class DialogKind { Info, Warning, Error };

struct MessageDialog {
  std::string title;
  std::string message;
  DialogKind kind = DialogKind::Info;
  std::string ok_label = "OK";          // the confirming button
  std::string cancel_label = "Cancel";  // the cancelling button; empty for an OK-only dialog
  std::shared_ptr<Window> parent;       // may be null
};

// The dialog facility ("dialog").
class DialogFacility : public Facility {
 public:
  // Shows the dialog without blocking. `on_answer` runs exactly once, on a thread of the
  // facility's own, with true when the confirming button was pressed (false for every other end).
  // An error means nothing was shown and `on_answer` will not run.
  Result<void> show_message(MessageDialog dialog, std::function<void(bool confirmed)> on_answer) {
    return show_message_impl(std::move(dialog), std::move(on_answer));
  }

 protected:
  DialogFacility() : Facility("dialog") {}
  virtual Result<void> show_message_impl(MessageDialog dialog,
                                         std::function<void(bool)> on_answer) = 0;
};

}  // namespace quillmoor::framework
