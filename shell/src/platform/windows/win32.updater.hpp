#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace quillmoor::platform::win32 {

// Hands a verified installer over on Windows: kills the agent's process tree first (so that the
// installer can replace its files), writes the installer into a fresh file of the user's temporary
// folder, starts it and ends this process with exit code 0. Returns only when a step failed, with
// the reason; nothing has been started then.
std::string hand_over_to_installer(std::span<const std::uint8_t> verified_installer,
                                   std::uint32_t agent_pid, const std::string& version);

}  // namespace quillmoor::platform::win32
