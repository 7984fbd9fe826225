#pragma once

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "framework/deep_link.hpp"
#include "framework/result.hpp"

// The deep-link facility on freedesktop systems. Registering a scheme writes a desktop entry
// `<identifier>.desktop` for this executable into the user's applications folder and makes it the
// scheme's default handler, so the system starts the executable with the link as its argument.
namespace quillmoor::platform::xdg {

// The program path as one argument of a desktop entry's Exec key; an error for a path
// that holds a control character.
framework::Result<std::string> exec_argument(std::string_view program);

// The text of the handler entry for `schemes`.
framework::Result<std::string> desktop_entry(const std::string& name,
                                             const std::filesystem::path& executable,
                                             const std::vector<std::string>& schemes);

// Runs a program from PATH with its output discarded and waits for it; one still running after
// `limit` is killed and answers an error.
framework::Result<void> run_tool(std::vector<std::string> args, std::chrono::milliseconds limit);

struct DeepLinkOptions {
  std::optional<std::vector<std::string>> start_arguments;  // default: this process's arguments
  std::optional<std::filesystem::path> executable;          // default: this process's executable
};

std::unique_ptr<framework::DeepLinkFacility> make_deep_link(DeepLinkOptions options = {});

}  // namespace quillmoor::platform::xdg
