// Native dialogs: the message dialog (with two custom buttons for the quit guard, and the page's
// `plugin:dialog|message`) and the file and folder pickers of `plugin:dialog|open`.
#include <filesystem>
#include <thread>
#include <vector>

#include "framework/app.hpp"
#include "platform/linux/gtk.backend.hpp"

namespace quillmoor::platform::gtk {

namespace {

struct Button {
  std::string label;
  int response;
};

GtkMessageType message_type(fw::DialogKind kind) {
  switch (kind) {
    case fw::DialogKind::Warning:
      return GTK_MESSAGE_WARNING;
    case fw::DialogKind::Error:
      return GTK_MESSAGE_ERROR;
    default:
      return GTK_MESSAGE_INFO;
  }
}

fw::DialogKind kind_named(const std::string& name) {
  if (name == "warning") return fw::DialogKind::Warning;
  if (name == "error") return fw::DialogKind::Error;
  return fw::DialogKind::Info;
}

GtkWindow* parent_of(const std::shared_ptr<fw::Window>& window) {
  auto gtk_window = std::dynamic_pointer_cast<GtkWebWindow>(window);
  return gtk_window && !gtk_window->destroyed() ? gtk_window->gtk_window() : nullptr;
}

// Shows a message dialog without blocking; `on_response` gets the pressed button's response id
// (GTK_RESPONSE_DELETE_EVENT when the dialog was closed otherwise). Main thread.
void show_message_dialog(GtkWindow* parent, const std::string& title, const std::string& message,
                         fw::DialogKind kind, const std::vector<Button>& buttons,
                         std::function<void(int)> on_response) {
  GtkWidget* dialog = gtk_message_dialog_new(
      parent, static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
      message_type(kind), GTK_BUTTONS_NONE, "%s", message.c_str());
  gtk_window_set_title(GTK_WINDOW(dialog), title.c_str());
  for (const auto& button : buttons)
    gtk_dialog_add_button(GTK_DIALOG(dialog), button.label.c_str(), button.response);
  if (!buttons.empty())
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), buttons.front().response);
  auto* callback = new std::function<void(int)>(std::move(on_response));
  g_signal_connect_data(
      dialog, "response", G_CALLBACK(+[](GtkDialog* self, int response, gpointer data) {
        (*static_cast<std::function<void(int)>*>(data))(response);
        gtk_widget_destroy(GTK_WIDGET(self));
      }),
      callback,
      [](gpointer data, GClosure*) { delete static_cast<std::function<void(int)>*>(data); },
      GConnectFlags{});
  gtk_widget_show(dialog);
}

// The page's buttons: a standard set by name, or custom labels.
std::vector<Button> page_buttons(const nlohmann::json& spec) {
  if (spec.is_string()) {
    const auto name = spec.get<std::string>();
    if (name == "OkCancel") return {{"Ok", GTK_RESPONSE_OK}, {"Cancel", GTK_RESPONSE_CANCEL}};
    if (name == "YesNo") return {{"Yes", GTK_RESPONSE_YES}, {"No", GTK_RESPONSE_NO}};
    if (name == "YesNoCancel")
      return {{"Yes", GTK_RESPONSE_YES}, {"No", GTK_RESPONSE_NO}, {"Cancel", GTK_RESPONSE_CANCEL}};
  } else if (spec.is_object()) {
    std::vector<Button> out;
    for (auto [key, response] :
         {std::pair{"ok", GTK_RESPONSE_OK}, std::pair{"yes", GTK_RESPONSE_YES},
          std::pair{"no", GTK_RESPONSE_NO}, std::pair{"cancel", GTK_RESPONSE_CANCEL}})
      if (spec.contains(key) && spec[key].is_string()) out.push_back({spec[key], response});
    if (!out.empty()) return out;
  }
  return {{"Ok", GTK_RESPONSE_OK}};
}

std::string text_member(const nlohmann::json& object, const char* key, std::string fallback = {}) {
  auto found = object.find(key);
  return found != object.end() && found->is_string() ? found->get<std::string>() : fallback;
}

void message_command(fw::Invoke& invoke) {
  auto message = invoke.arg<std::string>("message");
  if (!message) return invoke.reject(message.error());
  const auto& args = std::get<nlohmann::json>(invoke.body());
  const auto buttons = page_buttons(args.value("buttons", nlohmann::json()));
  auto reply = invoke.detach_reply();
  show_message_dialog(parent_of(invoke.app().get_window(invoke.origin().window_label)),
                      text_member(args, "title"), message.value(),
                      kind_named(text_member(args, "kind", "info")), buttons,
                      [buttons, reply](int response) {
                        // Closing the dialog counts as its last (cancelling) button.
                        std::string label = buttons.back().label;
                        for (const auto& button : buttons)
                          if (button.response == response) label = button.label;
                        reply(fw::IpcResponse{true, label});
                      });
}

void open_command(fw::Invoke& invoke) {
  const auto& body = std::get<nlohmann::json>(invoke.body());
  const nlohmann::json options = body.value("options", nlohmann::json::object());
  if (!options.is_object())
    return invoke.reject("invalid args `options` for command `plugin:dialog|open`");
  const bool directory = options.value("directory", false);
  const bool multiple = options.value("multiple", false);
  GtkFileChooserNative* chooser = gtk_file_chooser_native_new(
      text_member(options, "title", directory ? "Choose a folder" : "Choose a file").c_str(),
      parent_of(invoke.app().get_window(invoke.origin().window_label)),
      directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER : GTK_FILE_CHOOSER_ACTION_OPEN, nullptr,
      nullptr);
  GtkFileChooser* files = GTK_FILE_CHOOSER(chooser);
  gtk_file_chooser_set_select_multiple(files, multiple);
  if (auto path = text_member(options, "defaultPath"); !path.empty()) {
    std::error_code error;
    if (std::filesystem::is_directory(path, error))
      gtk_file_chooser_set_current_folder(files, path.c_str());
    else
      gtk_file_chooser_set_filename(files, path.c_str());
  }
  for (const auto& filter : options.value("filters", nlohmann::json::array())) {
    if (!filter.is_object()) continue;
    GtkFileFilter* file_filter = gtk_file_filter_new();
    gtk_file_filter_set_name(file_filter, text_member(filter, "name").c_str());
    for (const auto& extension : filter.value("extensions", nlohmann::json::array()))
      if (extension.is_string())
        gtk_file_filter_add_pattern(file_filter, ("*." + extension.get<std::string>()).c_str());
    gtk_file_chooser_add_filter(files, file_filter);  // takes the filter
  }
  struct Pending {
    fw::IpcReply reply;
    bool multiple;
  };
  g_signal_connect_data(
      chooser, "response", G_CALLBACK(+[](GtkNativeDialog* dialog, int response, gpointer data) {
        auto* pending = static_cast<Pending*>(data);
        nlohmann::json answer = nullptr;
        if (response == GTK_RESPONSE_ACCEPT) {
          GSList* names = gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(dialog));
          nlohmann::json paths = nlohmann::json::array();
          for (GSList* item = names; item; item = item->next)
            paths.push_back(static_cast<const char*>(item->data));
          g_slist_free_full(names, g_free);
          if (pending->multiple)
            answer = paths;
          else if (!paths.empty())
            answer = paths[0];
        }
        pending->reply(fw::IpcResponse{true, answer});
        g_object_unref(dialog);
      }),
      new Pending{invoke.detach_reply(), multiple},
      [](gpointer data, GClosure*) { delete static_cast<Pending*>(data); }, GConnectFlags{});
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser));
}

class GtkDialogFacility final : public fw::DialogFacility {
 protected:
  fw::Result<void> initialize_impl(const fw::AppHandle& app) override {
    app.router().add_facility_command("plugin:dialog|message", message_command);
    app.router().add_facility_command("plugin:dialog|open", open_command);
    return fw::success();
  }

  fw::Result<void> show_message_impl(fw::MessageDialog dialog,
                                     std::function<void(bool)> on_answer) override {
    post_to_main([dialog = std::move(dialog), on_answer = std::move(on_answer)] {
      std::vector<Button> buttons{{dialog.ok_label, GTK_RESPONSE_OK}};
      if (!dialog.cancel_label.empty())
        buttons.push_back({dialog.cancel_label, GTK_RESPONSE_CANCEL});
      show_message_dialog(parent_of(dialog.parent), dialog.title, dialog.message, dialog.kind,
                          buttons, [on_answer](int response) {
                            // The answer is delivered on a thread of the facility's own.
                            std::thread([on_answer, confirmed = response == GTK_RESPONSE_OK] {
                              on_answer(confirmed);
                            }).detach();
                          });
    });
    return fw::success();
  }
};

}  // namespace

std::unique_ptr<fw::DialogFacility> make_dialog() { return std::make_unique<GtkDialogFacility>(); }

}  // namespace quillmoor::platform::gtk
