/*
 * Lets the page start and kill child processes and streams their output back to it. A spawn call
 * is parsed, checked against the granted scope and started; its handle then goes into a table
 * keyed by process id, and a detached thread forwards events from the CommandEvents queue to the
 * page's channel. The table is shared by that thread and the kill command, and whichever takes a
 * handle out first owns it. The queue ends once its producers are done and it has been drained.
 */
#include "framework/child_process.hpp"

#include <fmt/format.h>

#include <map>
#include <thread>

#include "framework/app.hpp"
#include "framework/channel.hpp"
#include "framework/scope.hpp"
#include "framework/text.hpp"

namespace quillmoor::framework {
namespace {
std::string optional_number(const std::optional<std::int32_t>& value) {
  return value ? fmt::format("Some({})", *value) : std::string("None");
}
}  // namespace

// An exit with code 0 reads "TerminatedPayload { code: Some(0), signal: None }".
std::string debug_text(const TerminatedPayload& payload) {
  return fmt::format("TerminatedPayload {{ code: {}, signal: {} }}", optional_number(payload.code),
                     optional_number(payload.signal));
}

// ---- CommandEvents ----

void CommandEvents::push(CommandEvent event) {
  {
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(event));
  }
  ready_.notify_one();
}

// Register a producer before anyone receives: with an empty queue and a count of zero, receive
// reports the end at once.
void CommandEvents::add_producer() {
  std::lock_guard lock(mutex_);
  ++producers_;
}

void CommandEvents::producer_done() {
  {
    std::lock_guard lock(mutex_);
    --producers_;
  }
  // Wakes every waiter, because the end of the stream concerns all of them, while a pushed event
  // can satisfy only one.
  ready_.notify_all();
}

std::optional<CommandEvent> CommandEvents::receive() {
  std::unique_lock lock(mutex_);
  ready_.wait(lock, [this] { return !queue_.empty() || producers_ <= 0; });
  // Reached with an empty queue only when no producer is left. Events still queued after the last
  // producer finished are delivered first.
  if (queue_.empty()) return std::nullopt;
  CommandEvent event = std::move(queue_.front());
  queue_.pop_front();
  return event;
}

// ---- the page's commands ----

// The children that the page started, by process id. Only these can be killed from the page.
struct ChildProcessFacility::PageChildren {
  std::mutex mutex;
  std::map<std::int64_t, std::unique_ptr<ChildHandle>> by_pid;

  // Moves the handle out under the lock, so two callers can't both get it. With `only` set, the
  // entry must still hold that very handle: the system may have reused the pid for a newer child,
  // whose entry has to stay.
  std::unique_ptr<ChildHandle> take(std::int64_t pid, const ChildHandle* only = nullptr) {
    std::lock_guard lock(mutex);
    auto found = by_pid.find(pid);
    if (found == by_pid.end() || (only != nullptr && found->second.get() != only)) return nullptr;
    auto handle = std::move(found->second);
    by_pid.erase(found);
    return handle;
  }
};

namespace {

// The program, its arguments (a list of texts, or one text) and the sidecar option.
Result<SpawnRequest> read_spawn_request(const Invoke& invoke) {
  constexpr const char* kArgsRejection =
      "invalid args `args` for command `spawn`: expected a list of strings";
  auto program = invoke.arg<std::string>("program");
  if (!program) return make_error(program.error());
  const auto& args = invoke.arguments();
  SpawnRequest request{program.value(), false, {}};
  if (auto found = args.find("args"); found != args.end() && !found->is_null()) {
    // A single text becomes one argument and isn't split: "a b" gives ["a b"]. Absent or null args
    // leave the list empty.
    const nlohmann::json list = found->is_string() ? nlohmann::json::array({*found}) : *found;
    if (!list.is_array()) return make_error(kArgsRejection);
    for (const auto& arg : list) {
      if (!arg.is_string()) return make_error(kArgsRejection);
      request.args.push_back(arg.get<std::string>());
    }
  }
  if (auto options = args.find("options"); options != args.end() && options->is_object()) {
    auto sidecar = options->find("sidecar");
    // Anything but a boolean true counts as false, without an error.
    request.sidecar = sidecar != options->end() && sidecar->is_boolean() && sidecar->get<bool>();
  }
  return request;
}

// Output bytes may not be valid UTF-8, so they are decoded lossily before entering JSON. A missing
// exit code or signal becomes null.
nlohmann::json event_message(const CommandEvent& event) {
  auto optional_number = [](const std::optional<std::int32_t>& value) {
    return value ? nlohmann::json(*value) : nlohmann::json();
  };
  switch (event.kind) {
    case CommandEvent::Kind::Stdout:
      return {{"event", "Stdout"}, {"payload", decode_lossy(event.bytes)}};
    case CommandEvent::Kind::Stderr:
      return {{"event", "Stderr"}, {"payload", decode_lossy(event.bytes)}};
    case CommandEvent::Kind::Error:
      return {{"event", "Error"}, {"payload", event.bytes}};
    case CommandEvent::Kind::Terminated:
      return {{"event", "Terminated"},
              {"payload",
               {{"code", optional_number(event.terminated.code)},
                {"signal", optional_number(event.terminated.signal)}}}};
  }
  return nullptr;
}

}  // namespace

ChildProcessFacility::ChildProcessFacility()
    : Facility("shell"), page_children_(std::make_shared<PageChildren>()) {}

ChildProcessFacility::~ChildProcessFacility() = default;

Result<void> ChildProcessFacility::initialize_impl(const AppHandle& app) {
  // Both handlers capture this, so the facility must live for as long as the router can call them.
  app.router().add_facility_command("plugin:shell|spawn",
                                    [this](Invoke& invoke) { spawn_for_page(invoke); });
  app.router().add_facility_command("plugin:shell|kill",
                                    [this](Invoke& invoke) { kill_for_page(invoke); });
  return success();
}

void ChildProcessFacility::spawn_for_page(Invoke& invoke) {
  auto request = read_spawn_request(invoke);
  if (!request) return invoke.reject(request.error());
  // Nothing starts unless the grant's scope admits exactly this program and these arguments.
  const auto& scope = invoke.authorization().command_scope;
  // A call without a scope is refused as well. This has to stay ahead of sidecar resolution and
  // spawning.
  if (!scope || !spawn_in_scope(*scope, *request))
    return invoke.reject(
        fmt::format("program not allowed on the configured shell scope: {}", request->program));

  Command command;
  if (request->sidecar) {
    // Only the last path component is resolved, so "bin/tool" looks up "tool"; the scope check
    // above saw the full text.
    auto resolved = resolve_sidecar(std::filesystem::path(request->program).filename().string());
    if (!resolved) return invoke.reject(resolved.error());
    command.program = resolved.value();
  } else {
    command.program = request->program;
  }
  command.args = request->args;
  auto spawned = spawn(command);
  if (!spawned) return invoke.reject(spawned.error());

  // The pid and address are read before the handle is moved into the table.
  const std::int64_t pid = spawned->handle->pid();
  // Serves only as an identity for take and is never dereferenced, since a kill may already have
  // destroyed the object.
  const ChildHandle* handle = spawned->handle.get();
  {
    // The entry must exist before the thread starts; otherwise a short-lived child could finish
    // first, and its entry would be added after the cleanup and stay.
    std::lock_guard lock(page_children_->mutex);
    page_children_->by_pid[pid] = std::move(spawned->handle);
  }
  // Output goes to the page's channel when it named one; the child leaves the table once its
  // output has ended.
  std::thread([channel = channel_argument(invoke, "onEvent"), events = spawned->events,
               children = page_children_, pid, handle] {
    // Runs even without a channel, so the queue is still drained and the end noticed. The thread
    // shares ownership of the queue and table and doesn't touch the facility, so it can outlive
    // it.
    while (auto event = events->receive()) {
      if (channel) channel->send(event_message(*event));
    }
    children->take(pid, handle);
  }).detach();
  // The thread is already running, so output may be sent before the page learns the pid.
  invoke.resolve(pid);
}

void ChildProcessFacility::kill_for_page(Invoke& invoke) {
  auto pid = invoke.arg<std::int64_t>("pid");
  if (!pid) return invoke.reject(pid.error());
  // Taking the handle removes the entry, so a second kill for the same pid is told that no such
  // process was started. The forwarding thread's later take then finds nothing, which is harmless.
  auto handle = page_children_->take(pid.value());
  if (!handle)
    return invoke.reject(
        fmt::format("no process with pid {} was started by the page", pid.value()));
  auto killed = handle->kill();
  if (!killed) return invoke.reject(killed.error());
  invoke.resolve(nullptr);
}

}  // namespace quillmoor::framework
