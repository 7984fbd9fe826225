// Checks an install folder as the user this program runs as; prints "ok" or the refusal.
#include <cstdio>

#include "platform/linux/posix.updater.hpp"

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  auto checked = quillmoor::platform::posix::check_install_folder(argv[1], argv[2]);
  std::puts(checked ? "ok" : checked.error().c_str());
  return 0;
}
