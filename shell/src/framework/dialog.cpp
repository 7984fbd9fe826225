/*
 * Turns two page commands into native dialogs. Each command reads the page's JSON arguments into a
 * dialog record, detaches the reply and hands the facility a callback, so the command returns
 * while the dialog is still open. The callback answers the page later; if the dialog could not be
 * shown, the error text is sent at once instead. Mistyped optional members fall back to defaults,
 * but a bad `message` or a non-object `options` rejects the call.
 */
#include "framework/dialog.hpp"

#include "framework/app.hpp"

namespace quillmoor::framework {
namespace {

// Optional members are read by type: one of another type counts as absent.
std::string text_member(const nlohmann::json& object, const char* key, std::string fallback = {}) {
  auto found = object.find(key);
  return found != object.end() && found->is_string() ? found->get<std::string>() : fallback;
}

// Only a JSON `true` counts: 1 and "true" read as false.
bool flag_member(const nlohmann::json& object, const char* key) {
  auto found = object.find(key);
  return found != object.end() && found->is_boolean() && found->get<bool>();
}

DialogKind kind_named(const std::string& name) {
  if (name == "warning") return DialogKind::Warning;
  if (name == "error") return DialogKind::Error;
  return DialogKind::Info;
}

// The page's buttons: a standard set by name, or custom labels; "Ok" alone otherwise.
std::vector<std::string> page_buttons(const nlohmann::json& spec) {
  if (spec.is_string()) {
    const auto name = spec.get<std::string>();
    if (name == "OkCancel") return {"Ok", "Cancel"};
    if (name == "YesNo") return {"Yes", "No"};
    if (name == "YesNoCancel") return {"Yes", "No", "Cancel"};
  } else if (spec.is_object()) {
    std::vector<std::string> labels;
    // The array sets the order, not the page's object: {"cancel": "Stop", "ok": "Go"} gives Go,
    // Stop. A cancel label therefore comes last, where message_command looks for the answer of a
    // closed dialog.
    for (const char* key : {"ok", "yes", "no", "cancel"})
      if (auto label = text_member(spec, key); !label.empty()) labels.push_back(label);
    // The list returned is never empty, which the `labels.size() - 1` in message_command relies
    // on.
    if (!labels.empty()) return labels;
  }
  return {"Ok"};
}

void message_command(Invoke& invoke, DialogFacility& dialogs) {
  auto message = invoke.arg<std::string>("message");
  if (!message) return invoke.reject(message.error());
  const auto& args = invoke.arguments();
  MessageDialog dialog;
  dialog.title = text_member(args, "title");
  dialog.message = message.value();
  dialog.kind = kind_named(text_member(args, "kind", "info"));
  dialog.buttons = page_buttons(args.value("buttons", nlohmann::json()));
  dialog.parent = invoke.app().get_window(invoke.origin().window_label);
  auto reply = invoke.detach_reply();
  auto shown = dialogs.show_message(
      dialog, [labels = dialog.buttons, reply](std::optional<std::size_t> pressed) {
        // Closing the dialog counts as its last (cancelling) button.
        const auto index = pressed && *pressed < labels.size() ? *pressed : labels.size() - 1;
        // The page receives the label, not the index: for YesNoCancel, index 1 replies "No" and a
        // closed dialog replies "Cancel".
        reply(IpcResponse{true, labels[index]});
      });
  // After an error the callback does not run, so this is the only reply.
  if (!shown) reply(IpcResponse{false, shown.error()});
}

void open_command(Invoke& invoke, DialogFacility& dialogs) {
  // Missing options mean an empty object, so all defaults apply; an explicit null or a string is
  // rejected below.
  const nlohmann::json options = invoke.arguments().value("options", nlohmann::json::object());
  if (!options.is_object())
    return invoke.reject("invalid args `options` for command `plugin:dialog|open`");
  FilePicker picker;
  picker.directory = flag_member(options, "directory");
  picker.multiple = flag_member(options, "multiple");
  picker.title =
      text_member(options, "title", picker.directory ? "Choose a folder" : "Choose a file");
  if (auto path = text_member(options, "defaultPath"); !path.empty()) picker.default_path = path;
  auto filters = options.find("filters");
  if (filters != options.end() && filters->is_array()) {
    for (const auto& filter : *filters) {
      if (!filter.is_object()) continue;
      FileFilter file_filter{text_member(filter, "name"), {}};
      auto extensions = filter.find("extensions");
      if (extensions != filter.end() && extensions->is_array())
        for (const auto& extension : *extensions)
          if (extension.is_string()) file_filter.extensions.push_back(extension.get<std::string>());
      // A filter without usable extensions is still passed on, with an empty list.
      picker.filters.push_back(std::move(file_filter));
    }
  }
  picker.parent = invoke.app().get_window(invoke.origin().window_label);
  // Copied first because the call below moves `picker` away.
  const bool multiple = picker.multiple;
  auto reply = invoke.detach_reply();
  auto shown = dialogs.pick_files(std::move(picker),
                                  [multiple, reply](std::optional<std::vector<std::string>> paths) {
                                    nlohmann::json answer = nullptr;
                                    // With `multiple` the page gets an array, even for one path;
                                    // otherwise it gets the first path as a string. A cancelled
                                    // picker gives null, as does an empty list in single mode.
                                    if (paths && multiple)
                                      answer = *paths;
                                    else if (paths && !paths->empty())
                                      answer = paths->front();
                                    reply(IpcResponse{true, answer});
                                  });
  if (!shown) reply(IpcResponse{false, shown.error()});
}

}  // namespace

Result<void> DialogFacility::initialize_impl(const AppHandle& app) {
  // The handlers keep `this`, so the facility must live as long as they can be called.
  app.router().add_facility_command("plugin:dialog|message",
                                    [this](Invoke& invoke) { message_command(invoke, *this); });
  app.router().add_facility_command("plugin:dialog|open",
                                    [this](Invoke& invoke) { open_command(invoke, *this); });
  return success();
}

}  // namespace quillmoor::framework
