#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <variant>

namespace quillmoor::framework {

// The exit code with which process control asks for a restart (the largest signed 32-bit number).
inline constexpr std::int32_t kRestartExitCode = 2147483647;

// Lets a hook prevent a close or exit request while the hook runs. Copies share one flag.
class PreventHandle {
 public:
  PreventHandle() : flag_(std::make_shared<std::atomic<bool>>(false)) {}
  void prevent() const { flag_->store(true); }
  bool prevented() const { return flag_->load(); }

 private:
  std::shared_ptr<std::atomic<bool>> flag_;
};

// Run events seen by the run-event callback.
struct ReadyEvent {};
struct ExitRequestedEvent {
  std::optional<std::int32_t> code;  // absent when the last window closed
  PreventHandle prevent;
};
struct ExitEvent {};
using RunEvent = std::variant<ReadyEvent, ExitRequestedEvent, ExitEvent>;

// Window events seen by the window-event hook.
struct CloseRequestedEvent {
  PreventHandle prevent;
};
struct DestroyedEvent {};
struct FocusedEvent {
  bool focused;
};
using WindowEvent = std::variant<CloseRequestedEvent, DestroyedEvent, FocusedEvent>;

}  // namespace quillmoor::framework
