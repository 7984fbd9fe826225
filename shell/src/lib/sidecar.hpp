#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "framework/app.hpp"
#include "framework/child_process.hpp"
#include "framework/state.hpp"

// The agent program: launch with a fresh token, the readiness handshake, and the tree kill.
namespace app_lib {

namespace fw = quillmoor::framework;

inline constexpr const char* kSidecarTarget = "sidecar";
inline constexpr const char* kSidecarReadyEvent = "sidecar-ready";
inline constexpr const char* kAgentProgram = "quillmoor-agent";

// The agent's address.
struct SidecarInfo {
  std::uint16_t port = 0;
  std::string token;

  // Compact JSON, `port` then `token`.
  std::string to_json() const;
  bool operator==(const SidecarInfo&) const = default;
};

// Managed state: the running agent's process handle, or nothing.
class Sidecar : public fw::Guarded<std::unique_ptr<fw::ChildHandle>> {};
// Managed state: the agent's announced address, or nothing.
class SidecarState : public fw::Guarded<std::optional<SidecarInfo>> {};

// 32 bytes from the operating system's secure generator as 64 lowercase hex digits, or why none
// could be drawn.
fw::Result<std::string> make_token();

// The rest of a readiness line after "PORT=": an optional '+', then ASCII digits, 0..65535.
std::optional<std::uint16_t> parse_port(std::string_view digits);

fw::Result<void> start_sidecar(const fw::AppHandle& app);
void watch_sidecar_output(fw::AppHandle app, std::shared_ptr<fw::CommandEvents> events,
                          std::string token);
void kill_sidecar_tree(const fw::AppHandle& app, std::unique_ptr<fw::ChildHandle> handle);

}  // namespace app_lib
