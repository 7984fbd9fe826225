#pragma once

#include <sys/types.h>

#include <cstdint>

// The supervisor: the forked process between the shell and a child. It is a child subreaper,
// starts the child in its own process group, reports the child's spawn and end on the status
// pipe, reaps every process of the tree by its pid, and kills the whole tree on request.
namespace quillmoor::platform::posix::supervisor {

// Commands on the control pipe (shell -> supervisor). End of file means the shell is gone: the
// tree is killed as for kKillTree.
inline constexpr char kKillChild = 'k';
inline constexpr char kKillTree = 'K';

// Records on the status pipe (supervisor -> shell), fixed size.
struct StatusRecord {
  char kind;           // 'S' spawned, 'E' spawn failed, 'T' child terminated
  std::int32_t value;  // 'S': child pid; 'E': errno; 'T': the wait status
};

struct Launch {
  const char* program;
  char* const* argv;
  char* const* envp;
  int stdin_read, stdout_write, stderr_write;  // the child's ends, close-on-exec
  int status_write, control_read;              // the supervisor's pipes, close-on-exec
};

// Runs in the forked process; never returns.
[[noreturn]] void run(const Launch& launch);

}  // namespace quillmoor::platform::posix::supervisor
