#include "platform/linux/posix.process.hpp"

#include <fcntl.h>
#include <fmt/format.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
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

// The pipes between the shell and one supervisor.
struct SupervisorPipes {
  Pipe in, out, err, status, control;

  std::array<Pipe*, 5> all() { return {&in, &out, &err, &status, &control}; }

  void close_all() {
    for (Pipe* pipe : all()) {
      close_fd(pipe->read);
      close_fd(pipe->write);
    }
  }

  // In the shell once the supervisor is forked: the ends that are the supervisor's.
  void close_supervisor_ends() {
    close_fd(in.read);
    close_fd(out.write);
    close_fd(err.write);
    close_fd(status.write);
    close_fd(control.read);
  }
};

fw::Result<SupervisorPipes> make_supervisor_pipes() {
  SupervisorPipes pipes;
  for (Pipe* pipe : pipes.all()) {
    auto made = make_pipe();
    if (!made) {
      pipes.close_all();
      return fw::make_error(made.error());
    }
    *pipe = made.value();
  }
  return pipes;
}

// What a forked supervisor is told to start, flattened for the trip through a socket: the numbers
// of arguments and of environment entries, then every text NUL-terminated, program first.
struct LaunchHeader {
  std::uint32_t argc;
  std::uint32_t envc;
  std::uint32_t bytes;
};

std::string flatten_launch(const std::string& program, const std::vector<std::string>& argv,
                           const std::vector<std::string>& envp) {
  std::string text = program;
  text.push_back('\0');
  for (const auto* list : {&argv, &envp}) {
    for (const auto& item : *list) {
      text += item.c_str();  // a text ends at its first NUL, as when handed to the exec directly
      text.push_back('\0');
    }
  }
  return text;
}

bool read_all(int fd, char* bytes, std::size_t size) {
  std::size_t filled = 0;
  while (filled < size) {
    ssize_t got = ::read(fd, bytes + filled, size - filled);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    filled += static_cast<std::size_t>(got);
  }
  return true;
}

bool send_all(int fd, const char* bytes, std::size_t size) {
  std::size_t sent = 0;
  while (sent < size) {
    ssize_t put = ::send(fd, bytes + sent, size - sent, MSG_NOSIGNAL);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return false;
    sent += static_cast<std::size_t>(put);
  }
  return true;
}

// In the forked process: waits for what to start, then supervises it. Ends quietly when the
// shell closes the socket without a launch.
[[noreturn]] void await_launch(int request, SupervisorPipes& pipes) {
  // Keep only our descriptors (the shell's lock and sockets among the rest), at fixed numbers.
  int sources[] = {pipes.in.read,      pipes.out.write,    pipes.err.write,
                   pipes.status.write, pipes.control.read, request};
  constexpr int kFirst = 3, kCount = 6;
  int parked[kCount];
  for (int i = 0; i < kCount; ++i) parked[i] = ::fcntl(sources[i], F_DUPFD_CLOEXEC, 64);
  for (int i = 0; i < kCount; ++i) ::dup3(parked[i], kFirst + i, O_CLOEXEC);
  ::syscall(SYS_close_range, kFirst + kCount, ~0U, 0);
  ::prctl(PR_SET_NAME, "qm-supervisor", 0, 0, 0);
  const int request_fd = kFirst + kCount - 1;

  LaunchHeader header{};
  if (!read_all(request_fd, reinterpret_cast<char*>(&header), sizeof header)) ::_exit(0);
  char* text = static_cast<char*>(std::malloc(header.bytes + 1u));
  if (text == nullptr || !read_all(request_fd, text, header.bytes)) ::_exit(0);
  text[header.bytes] = '\0';
  auto** argv = static_cast<char**>(std::calloc(header.argc + 1u, sizeof(char*)));
  auto** envp = static_cast<char**>(std::calloc(header.envc + 1u, sizeof(char*)));
  if (argv == nullptr || envp == nullptr) ::_exit(0);
  char* end = text + header.bytes;
  char* at = text;
  auto next = [&]() -> char* {
    if (at >= end) ::_exit(0);  // fewer texts than announced
    char* item = at;
    at += std::strlen(at) + 1;
    return item;
  };
  const char* program = next();
  for (std::uint32_t i = 0; i < header.argc; ++i) argv[i] = next();
  for (std::uint32_t i = 0; i < header.envc; ++i) envp[i] = next();
  supervisor::run({program, argv, envp, kFirst, kFirst + 1, kFirst + 2, kFirst + 3, kFirst + 4});
}

// A supervisor forked ahead of its launch, while the shell is still small: forking once the web
// view exists copies the page tables of a much larger process, and afterwards every page the shell
// writes is copied again for as long as the supervisor shares it.
class SpareSupervisor {
 public:
  static std::unique_ptr<SpareSupervisor> fork_one() {
    auto pipes = make_supervisor_pipes();
    if (!pipes) return nullptr;
    int request[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, request) != 0) {
      pipes->close_all();
      return nullptr;
    }
    pid_t pid = ::fork();
    if (pid == 0) await_launch(request[1], *pipes);
    ::close(request[1]);
    if (pid < 0) {
      ::close(request[0]);
      pipes->close_all();
      return nullptr;
    }
    pipes->close_supervisor_ends();
    return std::unique_ptr<SpareSupervisor>(new SpareSupervisor(pid, request[0], *pipes));
  }

  // Never launched: closing the socket ends it, and it is reaped here.
  ~SpareSupervisor() {
    close_fd(request_);
    pipes_.close_all();
    if (pid_ > 0) ::waitpid(pid_, nullptr, 0);
  }

  // Sends the launch; on success the supervisor and its pipes are the caller's.
  bool launch(const std::string& launch_text, std::uint32_t argc, std::uint32_t envc, pid_t& pid,
              SupervisorPipes& pipes) {
    LaunchHeader header{argc, envc, static_cast<std::uint32_t>(launch_text.size())};
    bool sent = send_all(request_, reinterpret_cast<const char*>(&header), sizeof header) &&
                send_all(request_, launch_text.data(), launch_text.size());
    close_fd(request_);
    if (!sent) return false;
    pid = std::exchange(pid_, 0);
    pipes = pipes_;
    pipes_ = {};
    return true;
  }

 private:
  SpareSupervisor(pid_t pid, int request, SupervisorPipes pipes)
      : pid_(pid), request_(request), pipes_(pipes) {}

  pid_t pid_;
  int request_;
  SupervisorPipes pipes_;
};

class PosixChildProcess final : public fw::ChildProcessFacility {
 protected:
  fw::Result<void> initialize_impl(const fw::AppHandle& app) override {
    paths_ = &app.path();
    // The first launch (the agent's) finds its supervisor ready; without one it forks its own.
    spare_ = SpareSupervisor::fork_one();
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
  // The spare supervisor when there is one and it takes the launch, else a newly forked one.
  fw::Result<pid_t> start_supervisor(const std::string& program,
                                     std::vector<std::string>& argv_text,
                                     std::vector<std::string>& env_text, SupervisorPipes& pipes);

  const fw::PathResolver* paths_ = nullptr;
  std::mutex spare_mutex_;
  std::unique_ptr<SpareSupervisor> spare_;
};

fw::Result<pid_t> PosixChildProcess::start_supervisor(const std::string& program,
                                                      std::vector<std::string>& argv_text,
                                                      std::vector<std::string>& env_text,
                                                      SupervisorPipes& pipes) {
  std::unique_ptr<SpareSupervisor> spare;
  {
    std::lock_guard lock(spare_mutex_);
    spare = std::move(spare_);
  }
  if (spare) {
    pid_t pid = 0;
    if (spare->launch(flatten_launch(program, argv_text, env_text),
                      static_cast<std::uint32_t>(argv_text.size()),
                      static_cast<std::uint32_t>(env_text.size()), pid, pipes))
      return pid;
  }
  std::vector<char*> argv, envp;
  for (auto& text : argv_text) argv.push_back(text.data());
  argv.push_back(nullptr);
  for (auto& text : env_text) envp.push_back(text.data());
  envp.push_back(nullptr);

  auto made = make_supervisor_pipes();
  if (!made) return fw::make_error(made.error());
  pipes = made.value();
  supervisor::Launch launch{program.c_str(),    argv.data(),       envp.data(),
                            pipes.in.read,      pipes.out.write,   pipes.err.write,
                            pipes.status.write, pipes.control.read};
  pid_t pid = ::fork();
  if (pid < 0) {
    int error = errno;
    pipes.close_all();
    return fw::make_error(os_error_text(error));
  }
  if (pid == 0) supervisor::run(launch);
  pipes.close_supervisor_ends();
  return pid;
}

fw::Result<fw::SpawnedChild> PosixChildProcess::spawn_impl(const fw::Command& command) {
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

  SupervisorPipes pipes;
  auto started = start_supervisor(program, argv_text, env_text, pipes);
  if (!started) return fw::make_error(started.error());
  pid_t supervisor_pid = started.value();

  auto state = std::make_shared<SupervisorState>();
  supervisor::StatusRecord first{};
  if (!read_record(pipes.status.read, first) || first.kind != 'S') {
    int error = first.kind == 'E' ? first.value : 0;
    pipes.close_all();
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
  std::thread(read_lines, pipes.out.read, fw::CommandEvent::Kind::Stdout, events).detach();
  std::thread(read_lines, pipes.err.read, fw::CommandEvent::Kind::Stderr, events).detach();
  std::thread(watch_supervisor, pipes.status.read, supervisor_pid, events, state).detach();

  fw::SpawnedChild spawned;
  spawned.events = events;
  spawned.handle = std::make_unique<PosixChild>(first.value, supervisor_pid, pipes.in.write,
                                                pipes.control.write, state);
  return spawned;
}

}  // namespace

std::unique_ptr<fw::ChildProcessFacility> make_child_process() {
  return std::make_unique<PosixChildProcess>();
}

}  // namespace quillmoor::platform::posix
