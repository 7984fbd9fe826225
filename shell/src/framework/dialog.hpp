#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "framework/facility.hpp"
#include "framework/window.hpp"

namespace quillmoor::framework {

enum class DialogKind { Info, Warning, Error };

struct MessageDialog {
  std::string title;
  std::string message;
  DialogKind kind = DialogKind::Info;
  std::vector<std::string> buttons{"OK"};  // labels, the confirming button first
  std::size_t default_button = 0;          // the button that Enter presses
  std::shared_ptr<Window> parent;          // may be null
};

// The pressed button's index into `buttons`; nothing when the dialog was closed without one
// (Escape, the title bar's close button).
using MessageAnswer = std::function<void(std::optional<std::size_t> pressed)>;

struct FileFilter {
  std::string name;
  std::vector<std::string> extensions;  // without the dot
};

struct FilePicker {
  std::string title;
  bool directory = false;  // folders instead of files
  bool multiple = false;
  std::optional<std::filesystem::path> default_path;  // a folder to start in, or a file to select
  std::vector<FileFilter> filters;
  std::shared_ptr<Window> parent;  // may be null
};

// The chosen paths; nothing when the picker was cancelled.
using PickedFiles = std::function<void(std::optional<std::vector<std::string>> paths)>;

// The dialog facility ("dialog"). The front registers the page's `message` and `open` commands;
// a backend shows the native dialogs.
class DialogFacility : public Facility {
 public:
  // Shows the dialog without blocking. `on_answer` runs exactly once, on a thread of the
  // facility's own. An error means nothing was shown and `on_answer` will not run.
  Result<void> show_message(MessageDialog dialog, MessageAnswer on_answer) {
    return show_message_impl(std::move(dialog), std::move(on_answer));
  }
  // Shows a file or folder picker without blocking; `on_picked` runs exactly once.
  Result<void> pick_files(FilePicker picker, PickedFiles on_picked) {
    return pick_files_impl(std::move(picker), std::move(on_picked));
  }

 protected:
  DialogFacility() : Facility("dialog") {}
  Result<void> initialize_impl(const AppHandle& app) override;  // registers message and open
  virtual Result<void> show_message_impl(MessageDialog dialog, MessageAnswer on_answer) = 0;
  virtual Result<void> pick_files_impl(FilePicker picker, PickedFiles on_picked) = 0;
};

}  // namespace quillmoor::framework
