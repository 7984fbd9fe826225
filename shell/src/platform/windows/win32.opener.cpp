#include "platform/windows/win32.opener.hpp"

#include <windows.h>
// The shell's interfaces need the types of windows.h.
#include <shellapi.h>
#include <shlobj.h>

#include <filesystem>
#include <optional>
#include <string_view>

#include "platform/windows/win32.text.hpp"

namespace quillmoor::platform::win32 {

namespace {

namespace fw = quillmoor::framework;

// What no link holds as it is (a browser sends it percent-encoded). Left in, a quotation mark or a
// blank would end the link's argument in the handler's command line ("%1") and hand the rest to
// the handler as arguments of their own.
bool stands_encoded(unsigned char c) {
  return c <= 0x20 || c == 0x7f ||
         std::string_view("\"<>^`{|}").find(static_cast<char>(c)) != std::string_view::npos;
}

std::string encoded_link(std::string_view link) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (const unsigned char c : link) {
    if (stands_encoded(c)) {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 0xf];
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

// The shell's calls may load shell extensions, which need COM on the calling thread.
class ComScope {
 public:
  ComScope()
      : result_(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE)) {}
  ~ComScope() {
    if (SUCCEEDED(result_)) CoUninitialize();
  }
  ComScope(const ComScope&) = delete;
  ComScope& operator=(const ComScope&) = delete;

 private:
  HRESULT result_;
};

// Opens `item` with its "open" verb: as one of `item_class` when given, else as the system finds
// it (a link by its scheme). The system shows no error of its own: the caller reports it.
fw::Result<void> shell_open(const std::wstring& item, const wchar_t* item_class, const char* what) {
  ComScope com;
  SHELLEXECUTEINFOW info{};
  info.cbSize = sizeof(info);
  info.fMask = SEE_MASK_FLAG_NO_UI | SEE_MASK_NOASYNC | (item_class ? SEE_MASK_CLASSNAME : 0);
  info.lpVerb = L"open";
  info.lpFile = item.c_str();
  info.lpClass = item_class;
  info.nShow = SW_SHOWNORMAL;
  if (!ShellExecuteExW(&info)) return fw::make_error(system_error_text(what));
  return fw::success();
}

std::optional<std::filesystem::path> absolute_path(const std::string& path) {
  std::error_code error;
  auto item = std::filesystem::absolute(std::filesystem::path(widen(path)), error);
  if (path.empty() || error) return std::nullopt;
  return item;
}

fw::Result<void> show_in_folder(const std::string& path) {
  const auto item = absolute_path(path);
  if (!item) return fw::make_error("cannot show \"" + path + "\": not a path");
  ComScope com;
  if (PIDLIST_ABSOLUTE list = ILCreateFromPathW(item->c_str())) {
    const HRESULT shown = SHOpenFolderAndSelectItems(list, 0, nullptr, 0);
    ILFree(list);
    if (SUCCEEDED(shown)) return fw::success();
  }
  return open_folder_of(path);
}

class Win32Opener final : public fw::OpenerFacility {
 public:
  explicit Win32Opener(fw::OpenerOptions options) : OpenerFacility(options) {}

 protected:
  fw::Result<void> open_url_impl(const std::string& url,
                                 const std::optional<std::string>& with) override {
    if (with && !with->empty())
      return fw::make_error("opening with a named program is not supported");
    if (url.empty()) return fw::make_error("cannot open an empty link");
    return shell_open(widen(encoded_link(url)), nullptr, "cannot open the link");
  }

  fw::Result<void> reveal_item_in_dir_impl(const std::string& path) override {
    return show_in_folder(path);
  }
};

}  // namespace

fw::Result<void> open_folder_of(const std::string& path) {
  const auto item = absolute_path(path);
  if (!item) return fw::make_error("cannot show \"" + path + "\": not a path");
  const auto folder = item->parent_path();
  std::error_code error;
  if (!std::filesystem::is_directory(folder, error))
    return fw::make_error("cannot show \"" + path + "\": its folder does not exist");
  return shell_open(folder.native(), L"folder", "cannot open the folder");
}

std::unique_ptr<fw::OpenerFacility> make_opener(fw::OpenerOptions options) {
  return std::make_unique<Win32Opener>(options);
}

}  // namespace quillmoor::platform::win32
