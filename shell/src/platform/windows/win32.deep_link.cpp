/*
 * Turns a link scheme into a list of registry values and writes them one by one.
 * scheme_registration only computes the list and touches nothing, while register_scheme_impl
 * checks the scheme, picks the executable and passes each value to write_value. The first failed
 * write ends the registration with its error, and values written before it stay in place. The
 * options, when set, replace what would be asked of the running process.
 */
#include "platform/windows/win32.deep_link.hpp"

#include <windows.h>

#include <algorithm>
#include <cctype>

#include "framework/url.hpp"
#include "platform/windows/win32.process.hpp"
#include "platform/windows/win32.single_instance.hpp"
#include "platform/windows/win32.text.hpp"

namespace quillmoor::platform::win32 {
namespace {

namespace fw = quillmoor::framework;

// RegCreateKeyExW opens the key if it exists and creates it otherwise, so registering a scheme
// again overwrites the earlier values.
fw::Result<void> write_value(const RegistryValue& value) {
  HKEY key = nullptr;
  LSTATUS status = RegCreateKeyExW(HKEY_CURRENT_USER, value.key.c_str(), 0, nullptr, 0,
                                   KEY_SET_VALUE, nullptr, &key, nullptr);
  if (status != ERROR_SUCCESS)
    return fw::make_error("cannot create the registry key " + narrow(value.key) + " (error " +
                          std::to_string(status) + ")");
  // A null name addresses the key's default value. The size is in bytes and includes the
  // terminating null: three characters give (3 + 1) * 2 = 8.
  status = RegSetValueExW(key, value.name.empty() ? nullptr : value.name.c_str(), 0, REG_SZ,
                          reinterpret_cast<const BYTE*>(value.data.c_str()),
                          static_cast<DWORD>((value.data.size() + 1) * sizeof(wchar_t)));
  // Closed before the status is looked at, so a failed write releases the key too.
  RegCloseKey(key);
  if (status != ERROR_SUCCESS)
    return fw::make_error("cannot write the registry key " + narrow(value.key) + " (error " +
                          std::to_string(status) + ")");
  return fw::success();
}

class Win32DeepLink final : public fw::DeepLinkFacility {
 public:
  explicit Win32DeepLink(DeepLinkOptions options) : options_(std::move(options)) {}

 protected:
  std::vector<std::string> start_arguments_impl() const override {
    // Only an absent option falls back to the process's own arguments; a list that is set but
    // empty is returned as it is.
    return options_.start_arguments ? *options_.start_arguments : own_launch().args;
  }

  fw::Result<void> register_scheme_impl(const std::string& scheme) override {
    // The scheme becomes part of a key path below, so it is checked before any key is built from
    // it.
    if (!fw::valid_scheme(scheme)) return fw::make_error("invalid scheme: " + scheme);
    const auto executable = options_.executable ? *options_.executable : own_executable();
    if (executable.empty())
      return fw::make_error(system_error_text("cannot determine the executable"));
    for (const auto& value : scheme_registration(scheme, executable))
      if (auto written = write_value(value); !written) return written;
    return fw::success();
  }

 private:
  DeepLinkOptions options_;
};

}  // namespace

std::vector<RegistryValue> scheme_registration(const std::string& scheme,
                                               const std::filesystem::path& executable) {
  const std::wstring root = L"Software\\Classes\\" + widen(scheme);
  // The quotation marks keep a path with blanks together: C:\My Apps\a.exe gives the command
  // "C:\My Apps\a.exe" "%1".
  const std::wstring program = L"\"" + executable.native() + L"\"";
  return {
      {root, L"", L"URL:" + widen(scheme)},
      {root, L"URL Protocol", L""},
      {root + L"\\DefaultIcon", L"", program + L",0"},
      // The link is the one argument after the program path, as the start rule wants it.
      {root + L"\\shell\\open\\command", L"", program + L" \"%1\""},
  };
}

std::unique_ptr<fw::DeepLinkFacility> make_deep_link(DeepLinkOptions options) {
  return std::make_unique<Win32DeepLink>(std::move(options));
}

}  // namespace quillmoor::platform::win32
