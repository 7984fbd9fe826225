// Native dialogs: message dialogs (the quit guard's, and the page's `plugin:dialog|message`) and
// the file and folder pickers of `plugin:dialog|open`. The framework reads the page's arguments.
#include <filesystem>
#include <thread>
#include <vector>

#include "framework/app.hpp"
#include "platform/linux/gtk.backend.hpp"

namespace quillmoor::platform::gtk {

namespace {

// Any kind other than Warning and Error, plain information included, takes the default and shows
// as information.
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

// A null window, a window of another class and a window already destroyed all give nullptr here,
// which GTK reads as no parent, so the dialog still opens on its own.
GtkWindow* parent_of(const std::shared_ptr<fw::Window>& window) {
  auto gtk_window = std::dynamic_pointer_cast<GtkWebWindow>(window);
  return gtk_window && !gtk_window->destroyed() ? gtk_window->gtk_window() : nullptr;
}

// Delivers a callback's answer on a thread of the facility's own, never on the main loop.
template <class Callback, class Answer>
void answer_on_own_thread(Callback callback, Answer answer) {
  // The thread owns both the callback and the answer, so neither depends on the dialog that
  // produced them. It is detached because nothing waits for it: the callback may block without
  // freezing the windows. The lambda is mutable so the answer can be moved out of it.
  std::thread([callback = std::move(callback), answer = std::move(answer)]() mutable {
    callback(std::move(answer));
  }).detach();
}

// Main thread. Each button's response id is its index; any other end of the dialog (Escape, the
// title bar) answers no button.
void show_message_dialog(const fw::MessageDialog& dialog, fw::MessageAnswer on_answer) {
  // The message goes through "%s" because the function takes a printf format: a text such as "100%
  // done" would otherwise be parsed as one. GTK_BUTTONS_NONE leaves the button row empty for the
  // loop below.
  GtkWidget* widget = gtk_message_dialog_new(
      parent_of(dialog.parent),
      static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
      message_type(dialog.kind), GTK_BUTTONS_NONE, "%s", dialog.message.c_str());
  gtk_window_set_title(GTK_WINDOW(widget), dialog.title.c_str());
  for (std::size_t index = 0; index < dialog.buttons.size(); ++index)
    gtk_dialog_add_button(GTK_DIALOG(widget), dialog.buttons[index].c_str(),
                          static_cast<int>(index));
  // An index past the last button means no default. With two buttons, 1 selects the second and 2
  // selects none.
  if (dialog.default_button < dialog.buttons.size()) {
    const int response = static_cast<int>(dialog.default_button);
    gtk_dialog_set_default_response(GTK_DIALOG(widget), response);
    // The default button also takes the focus, so Enter and Space both press it.
    if (GtkWidget* button = gtk_dialog_get_widget_for_response(GTK_DIALOG(widget), response))
      gtk_widget_grab_focus(button);
  }
  // The signal handler is a plain function and can't capture, so the callback travels on the heap
  // as user data. The connection owns it: the destroy notify deletes it once the handler is
  // disconnected.
  auto* callback = new fw::MessageAnswer(std::move(on_answer));
  g_signal_connect_data(
      widget, "response", G_CALLBACK(+[](GtkDialog* self, int response, gpointer data) {
        auto& answer = *static_cast<fw::MessageAnswer*>(data);
        std::optional<std::size_t> pressed;
        // GTK's own response ids are negative and the buttons' are indexes from 0. Pressing the
        // second button gives 1, while Escape gives GTK_RESPONSE_DELETE_EVENT, which is -4, and
        // leaves pressed empty.
        if (response >= 0) pressed = static_cast<std::size_t>(response);
        // The callback is passed by value, so the thread gets a copy. It has to, because
        // destroying the dialog on the next line disconnects the handler and so frees the
        // original.
        answer_on_own_thread(answer, pressed);
        gtk_widget_destroy(GTK_WIDGET(self));
      }),
      callback, [](gpointer data, GClosure*) { delete static_cast<fw::MessageAnswer*>(data); },
      GConnectFlags{});
  gtk_widget_show(widget);
}

// Main thread.
void show_file_picker(const fw::FilePicker& picker, fw::PickedFiles on_picked) {
  // The native chooser isn't a widget and no parent owns it. The reference made here keeps it
  // alive while it is shown, until the response handler drops it. The two null labels ask for the
  // standard button texts.
  GtkFileChooserNative* chooser = gtk_file_chooser_native_new(
      picker.title.c_str(), parent_of(picker.parent),
      picker.directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER : GTK_FILE_CHOOSER_ACTION_OPEN,
      nullptr, nullptr);
  GtkFileChooser* files = GTK_FILE_CHOOSER(chooser);
  gtk_file_chooser_set_select_multiple(files, picker.multiple);
  // A folder is opened itself; for anything else, the chooser opens the containing folder and
  // selects the file. The error code overload keeps is_directory from throwing, so a path that
  // can't be examined is treated as a file.
  if (picker.default_path) {
    std::error_code error;
    if (std::filesystem::is_directory(*picker.default_path, error))
      gtk_file_chooser_set_current_folder(files, picker.default_path->c_str());
    else
      gtk_file_chooser_set_filename(files, picker.default_path->c_str());
  }
  for (const auto& filter : picker.filters) {
    GtkFileFilter* file_filter = gtk_file_filter_new();
    gtk_file_filter_set_name(file_filter, filter.name.c_str());
    // Extensions are expected without their dot: "png" becomes the pattern "*.png".
    for (const auto& extension : filter.extensions)
      gtk_file_filter_add_pattern(file_filter, ("*." + extension).c_str());
    gtk_file_chooser_add_filter(files, file_filter);  // takes the filter
  }
  g_signal_connect_data(
      chooser, "response", G_CALLBACK(+[](GtkNativeDialog* self, int response, gpointer data) {
        auto& picked = *static_cast<fw::PickedFiles*>(data);
        // An empty optional tells the caller that the picker was dismissed; a present list holds
        // the accepted paths.
        std::optional<std::vector<std::string>> paths;
        if (response == GTK_RESPONSE_ACCEPT) {
          paths.emplace();
          GSList* names = gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(self));
          for (GSList* item = names; item; item = item->next)
            paths->emplace_back(static_cast<const char*>(item->data));
          // The list and its strings belong to the caller, so they are freed here, after the loop
          // has copied each path.
          g_slist_free_full(names, g_free);
        }
        answer_on_own_thread(picked, std::move(paths));
        // Drops the reference held since the chooser was created. This comes last because it can
        // end the chooser, and with it the stored callback; the thread already has its own copy.
        g_object_unref(self);
      }),
      new fw::PickedFiles(std::move(on_picked)),
      [](gpointer data, GClosure*) { delete static_cast<fw::PickedFiles*>(data); },
      GConnectFlags{});
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser));
}

class GtkDialogFacility final : public fw::DialogFacility {
 protected:
  fw::Result<void> show_message_impl(fw::MessageDialog dialog,
                                     fw::MessageAnswer on_answer) override {
    // The dialog is built later, on the main loop, so this may be called from another thread and
    // returns at once. Success means that the request was queued; the user's choice arrives
    // through on_answer.
    post_to_main([dialog = std::move(dialog), on_answer = std::move(on_answer)]() mutable {
      show_message_dialog(dialog, std::move(on_answer));
    });
    return fw::success();
  }

  // Works as the message dialog does: the picker and its callback move into the main loop's task,
  // and the result says nothing about what was picked.
  fw::Result<void> pick_files_impl(fw::FilePicker picker, fw::PickedFiles on_picked) override {
    post_to_main([picker = std::move(picker), on_picked = std::move(on_picked)]() mutable {
      show_file_picker(picker, std::move(on_picked));
    });
    return fw::success();
  }
};

}  // namespace

std::unique_ptr<fw::DialogFacility> make_dialog() { return std::make_unique<GtkDialogFacility>(); }

}  // namespace quillmoor::platform::gtk
