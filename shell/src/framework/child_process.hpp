#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "framework/facility.hpp"

namespace quillmoor::framework {

class Invoke;

// The exit record of a child: an exit code, or the signal that ended it.
struct TerminatedPayload {
  std::optional<std::int32_t> code;
  std::optional<std::int32_t> signal;
};
// "TerminatedPayload { code: Some(1), signal: None }"
std::string debug_text(const TerminatedPayload& payload);

struct CommandEvent {
  enum class Kind { Stdout, Stderr, Error, Terminated };
  Kind kind;
  std::string bytes;  // Stdout / Stderr: one line with its terminator; Error: the text
  TerminatedPayload terminated;
};

// A closable many-producer, one-consumer queue of command events.
class CommandEvents {
 public:
  void push(CommandEvent event);
  void add_producer();
  void producer_done();  // the channel closes when the last producer is done
  // Blocks; nothing once the channel is closed and drained.
  std::optional<CommandEvent> receive();

 private:
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<CommandEvent> queue_;
  int producers_ = 0;
};

struct Command {
  std::filesystem::path program;
  std::vector<std::string> args;
  std::vector<std::pair<std::string, std::string>> env;  // added to the inherited environment
};

// A started child. Its pipes close when the handle is released.
class ChildHandle {
 public:
  virtual ~ChildHandle() = default;
  std::int64_t pid() const { return pid_impl(); }
  // Terminates the process (only while it has not been reaped).
  Result<void> kill() { return kill_impl(); }

 protected:
  virtual std::int64_t pid_impl() const = 0;
  virtual Result<void> kill_impl() = 0;
};

struct SpawnedChild {
  std::shared_ptr<CommandEvents> events;
  std::unique_ptr<ChildHandle> handle;
};

// The child-process facility ("shell"). The front registers the page's `spawn` (within the
// command scope of its grant) and `kill`, which reaches only the children the page started; a
// backend starts and stops processes.
class ChildProcessFacility : public Facility {
 public:
  ~ChildProcessFacility() override;

  // A program installed beside the executable: `<exe dir>/<name>` plus the platform's suffix.
  Result<std::filesystem::path> resolve_sidecar(const std::string& name) const {
    return resolve_sidecar_impl(name);
  }
  // Starts the command with three pipes; output lines (LF, or CR when no LF is buffered; lines
  // longer than 64 KiB are split), errors and the termination arrive on `events`.
  Result<SpawnedChild> spawn(const Command& command) { return spawn_impl(command); }
  // Kills the child and every process it started, waiting until they are gone.
  Result<void> kill_tree(ChildHandle& handle) { return kill_tree_impl(handle); }

 protected:
  ChildProcessFacility();
  // Registers the page's commands; a backend that overrides it calls it first.
  Result<void> initialize_impl(const AppHandle& app) override;
  virtual Result<std::filesystem::path> resolve_sidecar_impl(const std::string& name) const = 0;
  virtual Result<SpawnedChild> spawn_impl(const Command& command) = 0;
  virtual Result<void> kill_tree_impl(ChildHandle& handle) = 0;

 private:
  void spawn_for_page(Invoke& invoke);
  void kill_for_page(Invoke& invoke);

  struct PageChildren;
  std::shared_ptr<PageChildren> page_children_;
};

}  // namespace quillmoor::framework
