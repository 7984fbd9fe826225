#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "framework/result.hpp"
#include "framework/single_instance.hpp"

// The single-instance guard on POSIX systems: a lock file and a Unix socket in the user's private
// runtime folder. The first process holds the lock and listens; a later one connects, sends its
// working folder and arguments as JSON and ends with code 0 once the running instance has taken
// them. Only a peer running as the same user is heard.
namespace quillmoor::platform::posix {

// $XDG_RUNTIME_DIR, else /tmp/quillmoor-<uid>; created with mode 0700 when missing. An error unless
// it is a real folder (not a link) owned by this user with mode 0700.
framework::Result<std::filesystem::path> runtime_folder();
framework::Result<void> check_private_folder(const std::filesystem::path& folder);

// The argument list this process was started with (its program path first).
std::vector<std::string> own_arguments();

// A later launch as it travels between the processes.
struct Launch {
  std::string cwd;
  std::vector<std::string> args;
};
std::string encode_launch(const Launch& launch);
std::optional<Launch> decode_launch(const std::string& text);

struct SingleInstanceOptions {
  std::optional<std::filesystem::path> runtime_folder;  // default: runtime_folder()
  std::optional<Launch> launch;  // default: working folder and own_arguments()
};

std::unique_ptr<framework::SingleInstanceFacility> make_single_instance(
    const std::string& identifier, framework::SecondInstanceCallback callback,
    SingleInstanceOptions options = {});

}  // namespace quillmoor::platform::posix
