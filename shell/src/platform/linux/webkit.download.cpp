// Downloads the page starts (a capture, an exported film): saved in the user's downloads folder
// under a free name. Left to itself WebKit would write over a file of the same name.
#include <glib/gstdio.h>

#include <filesystem>
#include <string>

#include "framework/download_name.hpp"
#include "framework/log.hpp"
#include "platform/linux/gtk.backend.hpp"

namespace quillmoor::platform::gtk {

namespace {

constexpr const char* kDownloadsLog = "downloads";

std::filesystem::path downloads_folder() {
  if (const char* configured = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD)) return configured;
  return std::filesystem::path(g_get_home_dir()) / "Downloads";
}

gboolean on_decide_destination(WebKitDownload* download, gchar* suggested, gpointer) {
  auto reserved = fw::reserve_download(downloads_folder(), suggested ? suggested : "");
  if (!reserved) {
    fw::log::warn(kDownloadsLog, "download not saved: {}", reserved.error());
    webkit_download_cancel(download);
    return TRUE;
  }
  char* uri = g_filename_to_uri(reserved->c_str(), nullptr, nullptr);
  // The empty file reserved the name; the download replaces it.
  webkit_download_set_allow_overwrite(download, TRUE);
  webkit_download_set_destination(download, uri);
  g_free(uri);
  return TRUE;
}

// A download that never wrote leaves its reserved empty file behind; a partly written one is
// WebKit's to remove.
void on_failed(WebKitDownload* download, GError*, gpointer) {
  const char* uri = webkit_download_get_destination(download);
  if (!uri) return;
  char* path = g_filename_from_uri(uri, nullptr, nullptr);
  if (!path) return;
  std::error_code error;
  if (std::filesystem::is_regular_file(path, error) && std::filesystem::file_size(path, error) == 0)
    g_unlink(path);
  g_free(path);
}

void on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer) {
  g_signal_connect(download, "decide-destination", G_CALLBACK(on_decide_destination), nullptr);
  g_signal_connect(download, "failed", G_CALLBACK(on_failed), nullptr);
}

}  // namespace

void save_downloads_under_free_names(WebKitWebContext* context) {
  g_signal_connect(context, "download-started", G_CALLBACK(on_download_started), nullptr);
}

}  // namespace quillmoor::platform::gtk
