#include "platform/linux/posix.supervisor.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/signalfd.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unordered_set>
#include <vector>

namespace quillmoor::platform::posix::supervisor {
namespace {

// Fixed descriptor numbers inside the supervisor.
constexpr int kStdinRead = 3, kStdoutWrite = 4, kStderrWrite = 5, kStatus = 6, kControl = 7,
              kSignals = 8;

struct ProcessEntry {
  pid_t pid;
  pid_t parent;
  char state;
};

bool read_stat(pid_t pid, ProcessEntry& entry) {
  char path[64];
  std::snprintf(path, sizeof path, "/proc/%d/stat", static_cast<int>(pid));
  int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  char text[512];
  ssize_t got = ::read(fd, text, sizeof text - 1);
  ::close(fd);
  if (got <= 0) return false;
  text[got] = '\0';
  // "pid (comm) S ppid ...": comm may hold spaces and parentheses, so look for the last ')'.
  char* close_paren = std::strrchr(text, ')');
  if (close_paren == nullptr || close_paren[1] == '\0') return false;
  char state = 0;
  int parent = 0;
  if (std::sscanf(close_paren + 1, " %c %d", &state, &parent) != 2) return false;
  entry = {pid, static_cast<pid_t>(parent), state};
  return true;
}

std::vector<ProcessEntry> scan_processes() {
  std::vector<ProcessEntry> result;
  DIR* proc = ::opendir("/proc");
  if (proc == nullptr) return result;
  while (dirent* item = ::readdir(proc)) {
    char* end = nullptr;
    long pid = std::strtol(item->d_name, &end, 10);
    if (end == item->d_name || *end != '\0' || pid <= 0) continue;
    ProcessEntry entry{};
    if (read_stat(static_cast<pid_t>(pid), entry)) result.push_back(entry);
  }
  ::closedir(proc);
  return result;
}

// Every process below `root` (by parent links), in no particular order.
std::vector<ProcessEntry> descendants_of(pid_t root) {
  auto all = scan_processes();
  std::unordered_set<pid_t> tree{root};
  std::vector<ProcessEntry> result;
  bool grew = true;
  while (grew) {
    grew = false;
    for (const auto& entry : all) {
      if (tree.count(entry.pid) == 0 && tree.count(entry.parent) != 0) {
        tree.insert(entry.pid);
        result.push_back(entry);
        grew = true;
      }
    }
  }
  return result;
}

void write_status(char kind, std::int32_t value) {
  StatusRecord record{kind, value};
  ssize_t ignored = ::write(kStatus, &record, sizeof record);
  (void)ignored;
}

class Supervisor {
 public:
  explicit Supervisor(pid_t child) : child_(child) {}

  // Reaps the child (reporting its end) and every adopted process that has ended.
  void reap() {
    if (!child_reaped_) {
      int status = 0;
      if (::waitpid(child_, &status, WNOHANG) == child_) child_ended(status);
    }
    for (const auto& entry : scan_processes()) {
      if (entry.parent == ::getpid() && entry.state == 'Z' && entry.pid != child_)
        ::waitpid(entry.pid, nullptr, WNOHANG);
    }
  }

  void kill_child() {
    if (!child_reaped_) ::kill(child_, SIGKILL);
  }

  // SIGKILL to the child's group and to every descendant; then reap them all, each by its pid.
  void kill_tree() {
    // The group id is the child's pid, which cannot be reused before the child is reaped.
    if (!child_reaped_) ::killpg(child_, SIGKILL);
    const pid_t self = ::getpid();
    for (int round = 0; round < 1000; ++round) {
      auto tree = descendants_of(self);
      if (tree.empty()) break;
      std::unordered_set<pid_t> members{self};
      for (const auto& entry : tree) members.insert(entry.pid);
      for (const auto& entry : tree) {
        if (entry.state == 'Z') continue;
        // Our own children cannot be reaped by anyone else, so their pids are still theirs.
        if (entry.parent == self) {
          ::kill(entry.pid, SIGKILL);
          continue;
        }
        // Pin the process, then check it is still the one found in the tree: a pid reused since
        // the scan has a parent outside the tree, and a process that died since has a dead pidfd.
        int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, entry.pid, 0));
        int open_error = pidfd < 0 ? errno : 0;
        ProcessEntry now{};
        bool still_member = read_stat(entry.pid, now) && members.count(now.parent) != 0;
        if (pidfd >= 0) {
          if (still_member) ::syscall(SYS_pidfd_send_signal, pidfd, SIGKILL, nullptr, 0);
          ::close(pidfd);
        } else if (open_error == ENOSYS && still_member) {
          ::kill(entry.pid, SIGKILL);  // kernels before 5.3: the check above is all there is
        }
      }
      for (const auto& entry : tree) {
        if (entry.parent != self) continue;
        int status = 0;
        if (::waitpid(entry.pid, &status, 0) == entry.pid && entry.pid == child_)
          child_ended(status);
      }
    }
    if (!child_reaped_) {
      int status = 0;
      if (::waitpid(child_, &status, 0) == child_) child_ended(status);
    }
  }

 private:
  void child_ended(int status) {
    child_reaped_ = true;
    write_status('T', status);
  }

  pid_t child_;
  bool child_reaped_ = false;
};

}  // namespace

void run(const Launch& launch) {
  // Own process group: the terminal's signals for the shell do not reach the tree's supervisor.
  ::setpgid(0, 0);
  ::prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0);
  ::prctl(PR_SET_NAME, "qm-supervisor", 0, 0, 0);

  // Keep only our descriptors, at fixed numbers, all close-on-exec.
  int sources[] = {launch.stdin_read, launch.stdout_write, launch.stderr_write, launch.status_write,
                   launch.control_read};
  int parked[5];
  for (int i = 0; i < 5; ++i) parked[i] = ::fcntl(sources[i], F_DUPFD_CLOEXEC, 64);
  for (int i = 0; i < 5; ++i) ::dup3(parked[i], kStdinRead + i, O_CLOEXEC);
  ::syscall(SYS_close_range, kControl + 1, ~0U, 0);

  sigset_t watched;
  sigemptyset(&watched);
  sigaddset(&watched, SIGCHLD);
  sigaddset(&watched, SIGTERM);
  ::sigprocmask(SIG_SETMASK, &watched, nullptr);
  ::signal(SIGINT, SIG_IGN);
  ::signal(SIGHUP, SIG_IGN);
  ::signal(SIGQUIT, SIG_IGN);
  ::signal(SIGPIPE, SIG_IGN);
  int signals = ::signalfd(-1, &watched, SFD_CLOEXEC);
  if (signals >= 0 && signals != kSignals) {
    ::dup3(signals, kSignals, O_CLOEXEC);
    ::close(signals);
  }

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, kStdinRead, 0);
  posix_spawn_file_actions_adddup2(&actions, kStdoutWrite, 1);
  posix_spawn_file_actions_adddup2(&actions, kStderrWrite, 2);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setsigdefault(&attributes, &all);
  posix_spawnattr_setpgroup(&attributes, 0);
  posix_spawnattr_setflags(&attributes,
                           POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

  pid_t child = 0;
  int failed =
      ::posix_spawn(&child, launch.program, &actions, &attributes, launch.argv, launch.envp);
  if (failed != 0) {
    write_status('E', failed);
    ::_exit(127);
  }
  write_status('S', child);
  ::close(kStdinRead);
  ::close(kStdoutWrite);
  ::close(kStderrWrite);

  Supervisor supervisor(child);
  pollfd watched_fds[2] = {{kControl, POLLIN, 0}, {kSignals, POLLIN, 0}};
  for (;;) {
    if (::poll(watched_fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (watched_fds[1].revents & POLLIN) {
      signalfd_siginfo info{};
      while (::read(kSignals, &info, sizeof info) == sizeof info) {
        if (info.ssi_signo == SIGTERM) {
          supervisor.kill_tree();
          ::_exit(0);
        }
        supervisor.reap();
        break;
      }
    }
    if (watched_fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
      char command = 0;
      ssize_t got = ::read(kControl, &command, 1);
      if (got == 1 && command == kKillChild) {
        supervisor.kill_child();
        continue;
      }
      if (got < 0 && errno == EINTR) continue;
      break;  // kKillTree, or the shell is gone
    }
  }
  supervisor.kill_tree();
  ::_exit(0);
}

}  // namespace quillmoor::platform::posix::supervisor
