#include "platform/linux/posix.process.hpp"

#include <fcntl.h>
#include <fmt/format.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <set>
#include <thread>

#include "framework/app.hpp"
#include "platform/linux/posix.supervisor.hpp"

extern char** environ;

namespace quillmoor::platform::posix {
namespace fw = quillmoor::framework;
namespace {

std::string os_error_text(int error) {
  return fmt::format("{} (os error {})", std::strerror(error), error);
}

struct Pipe {
  int read = -1;
  int write = -1;
};

fw::Result<Pipe> make_pipe() {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return fw::make_error(os_error_text(errno));
  return Pipe{fds[0], fds[1]};
}

void close_fd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

// What the shell knows of one supervisor: whether it has been reaped. Signals go to it only while
// it has not, under the same lock that the reaping takes.
struct SupervisorState {
  std::mutex mutex;
  std::condition_variable changed;
  bool reaped = false;
};

class PosixChild final : public fw::ChildHandle {
 public:
  PosixChild(pid_t child, pid_t supervisor, int stdin_write, int control_write,
             std::shared_ptr<SupervisorState> state)
      : child_(child),
        supervisor_(supervisor),
        stdin_write_(stdin_write),
        control_write_(control_write),
        state_(std::move(state)) {}

  ~PosixChild() override {
    close_fd(stdin_write_);
    close_fd(control_write_);
  }

  // Asks the supervisor to kill the whole tree and waits until the supervisor has been reaped.
  fw::Result<void> kill_tree() {
    std::unique_lock lock(state_->mutex);
    if (state_->reaped) return fw::success();
    if (!send(supervisor::kKillTree)) {
      close_fd(control_write_);  // end of file asks the same
    }
    if (!state_->changed.wait_for(lock, std::chrono::seconds(10),
                                  [this] { return state_->reaped; })) {
      ::kill(supervisor_, SIGKILL);  // still not reaped, so the pid is still ours
      state_->changed.wait(lock, [this] { return state_->reaped; });
    }
    return fw::success();
  }

 protected:
  std::int64_t pid_impl() const override { return child_; }

  fw::Result<void> kill_impl() override {
    std::lock_guard lock(state_->mutex);
    if (state_->reaped) return fw::make_error("the process has already ended");
    if (!send(supervisor::kKillChild)) return fw::make_error(os_error_text(errno));
    return fw::success();
  }

 private:
  bool send(char command) {
    if (control_write_ < 0) return false;
    ssize_t written;
    do {
      written = ::write(control_write_, &command, 1);
    } while (written < 0 && errno == EINTR);
    return written == 1;
  }

  pid_t child_;
  pid_t supervisor_;
  int stdin_write_;
  int control_write_;
  std::shared_ptr<SupervisorState> state_;
};

void read_lines(int fd, fw::CommandEvent::Kind kind, std::shared_ptr<fw::CommandEvents> events) {
  LineSplitter splitter;
  std::array<char, 8192> chunk{};
  for (;;) {
    ssize_t got = ::read(fd, chunk.data(), chunk.size());
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      if (got < 0) events->push({fw::CommandEvent::Kind::Error, os_error_text(errno), {}});
      break;
    }
    for (auto& line : splitter.feed(std::string_view(chunk.data(), static_cast<std::size_t>(got))))
      events->push({kind, std::move(line), {}});
  }
  if (auto rest = splitter.finish()) events->push({kind, std::move(*rest), {}});
  ::close(fd);
  events->producer_done();
}

bool read_record(int fd, supervisor::StatusRecord& record) {
  std::size_t filled = 0;
  auto* bytes = reinterpret_cast<char*>(&record);
  while (filled < sizeof record) {
    ssize_t got = ::read(fd, bytes + filled, sizeof record - filled);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    filled += static_cast<std::size_t>(got);
  }
  return true;
}

// Reports the child's end, then waits for the supervisor to exit and reaps it by its pid.
void watch_supervisor(int status_read, pid_t supervisor_pid,
                      std::shared_ptr<fw::CommandEvents> events,
                      std::shared_ptr<SupervisorState> state) {
  bool producing = true;
  supervisor::StatusRecord record{};
  while (read_record(status_read, record)) {
    if (record.kind != 'T' || !producing) continue;
    fw::TerminatedPayload payload;
    if (WIFEXITED(record.value)) payload.code = WEXITSTATUS(record.value);
    if (WIFSIGNALED(record.value)) payload.signal = WTERMSIG(record.value);
    events->push({fw::CommandEvent::Kind::Terminated, {}, payload});
    events->producer_done();
    producing = false;
  }
  ::close(status_read);
  // Wait without reaping, then reap under the lock, so no one signals a reaped pid.
  siginfo_t info{};
  while (::waitid(P_PID, static_cast<id_t>(supervisor_pid), &info, WEXITED | WNOWAIT) != 0 &&
         errno == EINTR) {
  }
  {
    std::lock_guard lock(state->mutex);
    ::waitpid(supervisor_pid, nullptr, 0);
    state->reaped = true;
  }
  state->changed.notify_all();
  if (producing) {
    events->push({fw::CommandEvent::Kind::Error, "the process supervisor ended unexpectedly", {}});
    events->producer_done();
  }
}

class PosixChildProcess final : public fw::ChildProcessFacility {
 protected:
  fw::Result<void> initialize_impl(const fw::AppHandle& app) override {
    paths_ = &app.path();
    return ChildProcessFacility::initialize_impl(app);
  }

  fw::Result<std::filesystem::path> resolve_sidecar_impl(const std::string& name) const override {
    if (paths_ == nullptr) return fw::make_error("the child-process facility is not initialised");
    auto folder = paths_->executable_dir();
    if (!folder) return fw::make_error(folder.error());
    return folder.value() / name;  // no executable suffix on POSIX systems
  }

  fw::Result<fw::SpawnedChild> spawn_impl(const fw::Command& command) override;

  fw::Result<void> kill_tree_impl(fw::ChildHandle& handle) override {
    auto* child = dynamic_cast<PosixChild*>(&handle);
    if (child == nullptr) return fw::make_error("not a child of this facility");
    return child->kill_tree();
  }

 private:
  const fw::PathResolver* paths_ = nullptr;
};

fw::Result<fw::SpawnedChild> PosixChildProcess::spawn_impl(const fw::Command& command) {
  // Everything the forked supervisor needs is prepared before the fork.
  std::string program = command.program.string();
  std::vector<std::string> argv_text{program};
  argv_text.insert(argv_text.end(), command.args.begin(), command.args.end());
  std::set<std::string> overridden;
  for (const auto& [key, value] : command.env) overridden.insert(key);
  std::vector<std::string> env_text;
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    std::string_view text(*entry);
    auto equals = text.find('=');
    if (equals != std::string_view::npos &&
        overridden.count(std::string(text.substr(0, equals))) != 0)
      continue;
    env_text.emplace_back(text);
  }
  for (const auto& [key, value] : command.env) env_text.push_back(key + "=" + value);
  std::vector<char*> argv, envp;
  for (auto& text : argv_text) argv.push_back(text.data());
  argv.push_back(nullptr);
  for (auto& text : env_text) envp.push_back(text.data());
  envp.push_back(nullptr);

  auto in = make_pipe(), out = make_pipe(), err = make_pipe(), status = make_pipe(),
       control = make_pipe();
  std::array<Pipe*, 5> pipes{in ? &*in : nullptr, out ? &*out : nullptr, err ? &*err : nullptr,
                             status ? &*status : nullptr, control ? &*control : nullptr};
  auto close_all = [&] {
    for (Pipe* pipe : pipes) {
      if (pipe != nullptr) {
        close_fd(pipe->read);
        close_fd(pipe->write);
      }
    }
  };
  for (auto* result : {&in, &out, &err, &status, &control}) {
    if (!*result) {
      close_all();
      return fw::make_error(result->error());
    }
  }

  supervisor::Launch launch{program.c_str(), argv.data(), envp.data(),   in->read,
                            out->write,      err->write,  status->write, control->read};
  pid_t supervisor_pid = ::fork();
  if (supervisor_pid < 0) {
    int error = errno;
    close_all();
    return fw::make_error(os_error_text(error));
  }
  if (supervisor_pid == 0) supervisor::run(launch);

  close_fd(in->read);
  close_fd(out->write);
  close_fd(err->write);
  close_fd(status->write);
  close_fd(control->read);

  auto state = std::make_shared<SupervisorState>();
  supervisor::StatusRecord first{};
  if (!read_record(status->read, first) || first.kind != 'S') {
    int error = first.kind == 'E' ? first.value : 0;
    close_all();
    {
      std::lock_guard lock(state->mutex);
      ::waitpid(supervisor_pid, nullptr, 0);
      state->reaped = true;
    }
    return fw::make_error(error != 0 ? os_error_text(error)
                                     : std::string("the process supervisor failed to start"));
  }

  auto events = std::make_shared<fw::CommandEvents>();
  events->add_producer();  // standard output
  events->add_producer();  // standard error
  events->add_producer();  // termination
  std::thread(read_lines, out->read, fw::CommandEvent::Kind::Stdout, events).detach();
  std::thread(read_lines, err->read, fw::CommandEvent::Kind::Stderr, events).detach();
  std::thread(watch_supervisor, status->read, supervisor_pid, events, state).detach();

  fw::SpawnedChild spawned;
  spawned.events = events;
  spawned.handle =
      std::make_unique<PosixChild>(first.value, supervisor_pid, in->write, control->write, state);
  return spawned;
}

}  // namespace

std::unique_ptr<fw::ChildProcessFacility> make_child_process() {
  return std::make_unique<PosixChildProcess>();
}

}  // namespace quillmoor::platform::posix
