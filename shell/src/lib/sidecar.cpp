/*
 * Launches the agent as a child process and learns from its output where it listens. start_sidecar
 * draws a token, passes it to the child in the environment, stores the process handle in managed
 * state and starts a detached thread on watch_sidecar_output. That thread turns a `PORT=` line
 * into a stored SidecarInfo plus a ready event, and logs other output with the token masked.
 * kill_sidecar_tree takes ownership of a handle and ends the process.
 */
#include "lib/sidecar.hpp"

#include <fmt/format.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <nlohmann/json.hpp>
#include <thread>

#include "framework/log.hpp"
#include "framework/random.hpp"
#include "framework/text.hpp"

namespace app_lib {
namespace {

constexpr std::string_view kReadyPrefix = "PORT=";
constexpr std::string_view kTokenMask = "<token>";

// The shell never writes the token to its log.
std::string redact(std::string_view text, const std::string& token) {
  std::string result(text);
  // An empty needle is found at every position, so without this return the loop below would insert
  // masks forever.
  if (token.empty()) return result;
  for (auto at = result.find(token); at != std::string::npos;
       at = result.find(token, at + kTokenMask.size()))
    result.replace(at, token.size(), kTokenMask);
  return result;
}

fw::Result<std::filesystem::path> resource_folder(const fw::AppHandle& app, const char* name) {
  auto folder = app.path().resource_dir();
  if (!folder) return fw::make_error("resource dir: " + folder.error());
  return folder.value() / name;
}

}  // namespace

std::string SidecarInfo::to_json() const {
  // Doubled braces are fmt's escape for literal ones; dump() adds the quotes and escapes, giving
  // for example {"port":5173,"token":"ab"}.
  return fmt::format("{{\"port\":{},\"token\":{}}}", port, nlohmann::json(token).dump());
}

fw::Result<std::string> make_token() {
  auto token = fw::random_hex(32);
  if (!token) return fw::make_error("the agent's token could not be drawn: " + token.error());
  return token;
}

std::optional<std::uint16_t> parse_port(std::string_view digits) {
  if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
  if (digits.empty()) return std::nullopt;
  std::uint32_t value = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint32_t>(c - '0');
    // Checking after each digit keeps the value at 65535 or less before the next multiplication,
    // so 32 bits cannot overflow. "65536" reaches 6553, then 65536, and is refused; "0080" gives
    // 80.
    if (value > 65535) return std::nullopt;
  }
  return static_cast<std::uint16_t>(value);
}

// Every step that can fail comes before the handle is stored, so an error return leaves the
// managed state as it was.
fw::Result<void> start_sidecar(const fw::AppHandle& app) {
  auto drawn = make_token();
  if (!drawn) return fw::make_error(drawn.error());
  std::string token = std::move(drawn.value());
  auto* processes = app.facility<fw::ChildProcessFacility>();
  if (processes == nullptr) return fw::make_error("no child-process facility");
  auto program = processes->resolve_sidecar(kAgentProgram);
  if (!program) return fw::make_error(program.error());

  fw::Command command;
  command.program = program.value();
  command.env.emplace_back("QUILLMOOR_SIDECAR_TOKEN", token);
  command.env.emplace_back("QUILLMOOR_PARENT_PID", std::to_string(::getpid()));
  // The resource folder is asked afresh for each variable.
  for (auto [variable, folder] : {std::pair{"QUILLMOOR_TEMPLATES_DIR", "templates"},
                                  std::pair{"QUILLMOOR_SPATIAL_VIDEO_DIR", "spatial-video"},
                                  std::pair{"QUILLMOOR_USD_RUNTIME_DIR", "usd-runtime"}}) {
    auto path = resource_folder(app, folder);
    if (!path) return fw::make_error(path.error());
    command.env.emplace_back(variable, path->string());
  }
  // The port is not known here; it arrives later in the child's `PORT=` line.
  command.args = {"--port", "0"};

  auto spawned = processes->spawn(command);
  if (!spawned) return fw::make_error(spawned.error());

  {
    auto handle = app.state<Sidecar>().lock();
    *handle = std::move(spawned->handle);
  }
  // The detached thread outlives this call, so it gets its own app handle, a share of the event
  // stream and the token itself, with no references to locals.
  std::thread(watch_sidecar_output, app, spawned->events, std::move(token)).detach();
  return fw::success();
}

void watch_sidecar_output(fw::AppHandle app, std::shared_ptr<fw::CommandEvents> events,
                          std::string token) {
  namespace log = fw::log;
  // The loop, and with it the thread, ends when receive() yields nothing; an Error event alone
  // does not stop it.
  while (auto event = events->receive()) {
    switch (event->kind) {
      case fw::CommandEvent::Kind::Stdout: {
        std::string line = fw::decode_lossy(event->bytes);
        std::string_view trimmed = fw::trim(line);
        if (trimmed.substr(0, kReadyPrefix.size()) == kReadyPrefix) {
          auto port = parse_port(trimmed.substr(kReadyPrefix.size()));
          if (!port) break;  // a malformed readiness line is dropped without a record
          log::info(kSidecarTarget, "ready on 127.0.0.1:{}", *port);
          SidecarInfo info{*port, token};
          {
            // The address is stored and the lock released before the event goes out, so a listener
            // that reads the state finds it filled and can lock it.
            auto state = app.state<SidecarState>().lock();
            *state = info;
          }
          (void)app.emit(kSidecarReadyEvent, info.to_json());
          break;
        }
        log::info(kSidecarTarget, "{}", redact(fw::trim_end(line), token));
        break;
      }
      case fw::CommandEvent::Kind::Stderr:
        log::warn(kSidecarTarget, "{}",
                  redact(fw::trim_end(fw::decode_lossy(event->bytes)), token));
        break;
      case fw::CommandEvent::Kind::Error:
        break;
      case fw::CommandEvent::Kind::Terminated:
        log::warn(kSidecarTarget, "terminated: {}", fw::debug_text(event->terminated));
        break;
    }
  }
}

// The direct kill follows whatever the tree kill returned, so it also covers a missing facility.
// The handle is destroyed on return.
void kill_sidecar_tree(const fw::AppHandle& app, std::unique_ptr<fw::ChildHandle> handle) {
  if (!handle) return;
  if (auto* processes = app.facility<fw::ChildProcessFacility>())
    (void)processes->kill_tree(*handle);
  (void)handle->kill();
}

}  // namespace app_lib
