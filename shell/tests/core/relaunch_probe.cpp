// Started with arguments, it restarts itself the way the shell does after a restart; started
// without, it writes how many arguments it got to the file named by QUILLMOOR_RELAUNCH_PROBE_OUT.
#include <cstdlib>
#include <fstream>

#include "platform/linux/posix.relaunch.hpp"

int main(int argc, char** argv) {
  if (argc > 1) {
    return quillmoor::platform::posix::relaunch_self() ? 0 : 1;
  }
  const char* out = std::getenv("QUILLMOOR_RELAUNCH_PROBE_OUT");
  if (!out) return 1;
  std::ofstream(out) << "arguments " << argc - 1 << "\n" << argv[0] << "\n";
  return 0;
}
