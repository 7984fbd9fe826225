#pragma once

#include <windows.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "framework/child_process.hpp"

// The child-process facility on Windows: CreateProcessW without a console window, three pipes
// read by the line reader shared with the other platforms, and the tree kill through taskkill.
namespace quillmoor::platform::win32 {

// Every child is created without a console window; the environment block is UTF-16.
inline constexpr DWORD kChildCreationFlags = CREATE_NO_WINDOW | CREATE_UNICODE_ENVIRONMENT;

// `name` with ".exe" appended unless it already ends in it (in any case).
std::filesystem::path with_executable_suffix(std::filesystem::path name);

// The command line that CommandLineToArgvW and the C runtime split back into exactly `program`
// followed by `args`.
std::wstring command_line(const std::filesystem::path& program,
                          const std::vector<std::string>& args);

// The inherited environment with `overrides` set (names compare without regard to case).
std::wstring environment_block(const std::vector<std::pair<std::string, std::string>>& overrides);

// The running executable's path; empty when the system cannot tell.
std::filesystem::path own_executable();

// Starts `command` as above; output lines, errors and the exit code arrive on the events.
framework::Result<framework::SpawnedChild> spawn(const framework::Command& command);

// What `taskkill /PID <pid> /T /F` did: nothing when it could not be started.
struct TreeKill {
  std::optional<DWORD> exit_code;
  std::string output;  // its standard output and standard error
};
// Kills the process and every process it started, waiting for taskkill to end.
TreeKill kill_tree(std::uint32_t pid);

std::unique_ptr<framework::ChildProcessFacility> make_child_process();

}  // namespace quillmoor::platform::win32
