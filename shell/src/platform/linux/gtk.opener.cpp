// The opener: links in the system's default handler and files shown selected in the file manager.
// The framework reads the page's arguments and applies the link scope.
#include <gio/gio.h>

#include <filesystem>

#include "platform/linux/gtk.backend.hpp"

namespace quillmoor::platform::gtk {

namespace {

// Tries the file manager's D-Bus interface first and falls back to opening the parent folder with
// its default handler. An error is returned only if the fallback fails too. The calls are
// synchronous, so the calling thread can wait up to 5000 ms for the file manager's reply.
fw::Result<void> show_in_file_manager(const std::string& path) {
  GFile* file = g_file_new_for_path(path.c_str());
  char* uri = g_file_get_uri(file);
  g_object_unref(file);
  // The file manager's own interface selects the item; without one, its folder is opened.
  GError* error = nullptr;
  // No error is collected here: without a session bus the function simply goes on to the folder.
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  bool shown = false;
  if (bus) {
    // The "^as" format reads a C array of strings up to its null entry, so the terminator is
    // required. The empty string after it is the call's startup id.
    const char* uris[] = {uri, nullptr};
    GVariant* result = g_dbus_connection_call_sync(
        bus, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
        "org.freedesktop.FileManager1", "ShowItems", g_variant_new("(^ass)", uris, ""), nullptr,
        G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
    // A reply of any content means the call succeeded; a missing service, a refusal or a timeout
    // gives null and leaves shown false.
    if (result) {
      g_variant_unref(result);
      shown = true;
    }
    g_object_unref(bus);
  }
  g_free(uri);
  if (shown) return fw::success();
  // For "/srv/docs/a.txt" this opens "/srv/docs".
  auto folder = std::filesystem::path(path).parent_path();
  if (folder.empty()) folder = "/";
  GFile* parent = g_file_new_for_path(folder.c_str());
  char* folder_uri = g_file_get_uri(parent);
  g_object_unref(parent);
  bool opened = g_app_info_launch_default_for_uri(folder_uri, nullptr, &error);
  g_free(folder_uri);
  if (opened) return fw::success();
  // The text is copied into the string before the error that holds it is freed.
  std::string message = error ? error->message : "no file manager";
  if (error) g_error_free(error);
  return fw::make_error(message);
}

class GtkOpener final : public fw::OpenerFacility {
 public:
  explicit GtkOpener(fw::OpenerOptions options) : OpenerFacility(options) {}

 protected:
  fw::Result<void> open_url_impl(const std::string& url,
                                 const std::optional<std::string>& with) override {
    // An empty program name counts as none given, so it still goes to the default handler.
    if (with && !with->empty())
      return fw::make_error("opening with a named program is not supported");
    return open_with_default_handler(url);
  }

  fw::Result<void> reveal_item_in_dir_impl(const std::string& path) override {
    return show_in_file_manager(path);
  }
};

}  // namespace

// The URI's scheme picks the handler, so this serves web links and other schemes alike. Success
// means the launch was accepted, not that the handler has finished loading the target.
fw::Result<void> open_with_default_handler(const std::string& uri) {
  GError* error = nullptr;
  if (g_app_info_launch_default_for_uri(uri.c_str(), nullptr, &error)) return fw::success();
  std::string message = error ? error->message : "no default handler";
  if (error) g_error_free(error);
  return fw::make_error(message);
}

std::unique_ptr<fw::OpenerFacility> make_opener(fw::OpenerOptions options) {
  return std::make_unique<GtkOpener>(options);
}

}  // namespace quillmoor::platform::gtk
