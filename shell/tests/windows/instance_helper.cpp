// A launch of the application as far as the single-instance guard goes. It prints its outcome;
// as the running instance it prints each launch handed to it and ends after
// QUILLMOOR_TEST_LAUNCHES of them (or after a minute, with code 3). With QUILLMOOR_TEST_HUNG it
// never reads its messages.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "platform/windows/win32.single_instance.hpp"

namespace win32 = quillmoor::platform::win32;

int main() {
  const char* identifier = std::getenv("QUILLMOOR_TEST_INSTANCE_ID");
  const char* expected = std::getenv("QUILLMOOR_TEST_LAUNCHES");
  if (identifier == nullptr) return 2;
  int remaining = expected == nullptr ? 1 : std::atoi(expected);

  std::unique_ptr<win32::SingleInstanceGuard> guard;
  const auto outcome = win32::SingleInstanceGuard::acquire(
      identifier, win32::own_launch(),
      [&remaining](win32::Launch launch) {
        std::printf("launch cwd=%s\n", launch.cwd.c_str());
        // The program path is left out: each helper's is the same file.
        for (std::size_t index = 1; index < launch.args.size(); ++index)
          std::printf("launch arg=%s\n", launch.args[index].c_str());
        std::printf("launch end args=%zu\n", launch.args.size());
        std::fflush(stdout);
        if (--remaining <= 0) PostQuitMessage(0);
      },
      guard);
  switch (outcome) {
    case win32::SingleInstanceGuard::Outcome::HandedOver:
      std::printf("handed-over\n");
      return 0;
    case win32::SingleInstanceGuard::Outcome::Independent:
      std::printf("independent\n");
      return 0;
    case win32::SingleInstanceGuard::Outcome::Running:
      break;
  }
  std::printf("running\n");
  std::fflush(stdout);
  // A first instance whose main thread is stuck: it never reads its messages.
  if (std::getenv("QUILLMOOR_TEST_HUNG") != nullptr) Sleep(INFINITE);
  SetTimer(nullptr, 0, 60'000, nullptr);
  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    if (message.message == WM_TIMER) return 3;
    DispatchMessageW(&message);
  }
  return 0;
}
