#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "framework/deep_link.hpp"

// The deep-link facility on Windows. Registering a scheme writes its URL-protocol keys for the
// current user under HKEY_CURRENT_USER\Software\Classes, so that the system starts this
// executable with the link as its one argument.
namespace quillmoor::platform::win32 {

// One value the registration writes: the key below HKEY_CURRENT_USER, the value's name (empty for
// the key's default value) and its text.
struct RegistryValue {
  std::wstring key;
  std::wstring name;
  std::wstring data;
};

// The values that make `scheme` open `executable`, in the order they are written.
std::vector<RegistryValue> scheme_registration(const std::string& scheme,
                                               const std::filesystem::path& executable);

struct DeepLinkOptions {
  std::optional<std::vector<std::string>> start_arguments;  // default: this process's arguments
  std::optional<std::filesystem::path> executable;          // default: this process's executable
};

std::unique_ptr<framework::DeepLinkFacility> make_deep_link(DeepLinkOptions options = {});

}  // namespace quillmoor::platform::win32
