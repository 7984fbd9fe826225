// The native message dialog as the quit guard shows it, on a real display: Enter presses the
// default button, Escape presses none. Run under a virtual display (label "window").
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <optional>

#include "exit_guard/exit_guard.hpp"
#include "platform/linux/gtk.backend.hpp"

namespace {

namespace fw = quillmoor::framework;
namespace gtk = quillmoor::platform::gtk;
namespace guard = app_lib::exit_guard;

class QuitDialog : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "no display"; }

  // Shows the quit guard's dialog and waits until it is on screen with the focus settled.
  GtkDialog* show() {
    answered = false;
    auto shown = dialogs->show_message(
        guard::quit_dialog(nullptr), [this](std::optional<std::size_t> button) {
          {
            std::lock_guard lock(mutex);
            pressed = button;
            answered = true;
          }
          g_main_context_wakeup(nullptr);  // the answer comes on a thread of its own
        });
    EXPECT_TRUE(shown.ok());
    GtkDialog* found = nullptr;
    spin_until([&] {
      GList* windows = gtk_window_list_toplevels();
      for (GList* item = windows; item; item = item->next)
        if (GTK_IS_MESSAGE_DIALOG(item->data) && gtk_widget_get_mapped(GTK_WIDGET(item->data)))
          found = GTK_DIALOG(item->data);
      g_list_free(windows);
      return found != nullptr;
    });
    return found;
  }

  // Runs the main loop until `condition` holds (a failing test ends at ctest's timeout).
  template <class Condition>
  static void spin_until(Condition condition) {
    while (!condition()) g_main_context_iteration(nullptr, TRUE);
  }

  // A key press and release as the keyboard would deliver them to the dialog's window.
  static void press_key(GtkWidget* window, guint keyval) {
    GdkDisplay* display = gtk_widget_get_display(window);
    GdkKeymapKey* keys = nullptr;
    gint count = 0;
    gdk_keymap_get_entries_for_keyval(gdk_keymap_get_for_display(display), keyval, &keys, &count);
    for (GdkEventType type : {GDK_KEY_PRESS, GDK_KEY_RELEASE}) {
      GdkEvent* event = gdk_event_new(type);
      event->key.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(window)));
      event->key.send_event = TRUE;
      event->key.time = GDK_CURRENT_TIME;
      event->key.keyval = keyval;
      event->key.hardware_keycode = count > 0 ? static_cast<guint16>(keys[0].keycode) : 0;
      gdk_event_set_device(event, gdk_seat_get_keyboard(gdk_display_get_default_seat(display)));
      gtk_main_do_event(event);
      gdk_event_free(event);
    }
    g_free(keys);
  }

  std::optional<std::size_t> answer() {
    spin_until([&] { return answered.load(); });
    std::lock_guard lock(mutex);
    return pressed;
  }

  std::unique_ptr<fw::DialogFacility> dialogs = gtk::make_dialog();
  std::mutex mutex;
  std::optional<std::size_t> pressed;
  std::atomic<bool> answered{false};
};

TEST_F(QuitDialog, EnterKeepsEditing) {
  GtkDialog* dialog = show();
  ASSERT_NE(dialog, nullptr);
  GtkWidget* keep = gtk_dialog_get_widget_for_response(dialog, 1);
  ASSERT_NE(keep, nullptr);
  EXPECT_STREQ(gtk_button_get_label(GTK_BUTTON(keep)), "Keep editing");
  EXPECT_TRUE(gtk_widget_has_default(keep));
  EXPECT_TRUE(gtk_widget_is_focus(keep));
  EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(dialog)), "Keep your work?");

  press_key(GTK_WIDGET(dialog), GDK_KEY_Return);
  EXPECT_EQ(answer(), std::optional<std::size_t>(1));
}

TEST_F(QuitDialog, EscapePressesNoButton) {
  GtkDialog* dialog = show();
  ASSERT_NE(dialog, nullptr);
  press_key(GTK_WIDGET(dialog), GDK_KEY_Escape);
  EXPECT_EQ(answer(), std::nullopt);
}

}  // namespace
