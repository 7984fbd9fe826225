// Stands in for the agent beside the executable: listens on a loopback port, prints the readiness
// line and what it saw of its launch, then waits to be killed. With QUILLMOOR_TEST_DESCENDANTS=n it
// first starts a chain of n descendants, each printing its process id on the inherited output.
// winsock2.h brings windows.h in after itself, as it must come.
#include <winsock2.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

int remaining_descendants() {
  const char* text = std::getenv("QUILLMOOR_TEST_DESCENDANTS");
  return text == nullptr ? 0 : std::atoi(text);
}

void start_descendant(int remaining) {
  if (remaining <= 0) return;
  SetEnvironmentVariableW(L"QUILLMOOR_TEST_DESCENDANTS", std::to_wstring(remaining - 1).c_str());
  wchar_t program[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, program, MAX_PATH);
  std::wstring line = L"\"" + std::wstring(program) + L"\" --descendant";
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
  startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  PROCESS_INFORMATION process{};
  if (CreateProcessW(program, line.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr,
                     nullptr, &startup, &process)) {
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
  } else {
    std::fprintf(stderr, "descendant not started (error %lu)\n", GetLastError());
  }
}

int listen_port() {
  WSADATA data;
  if (WSAStartup(MAKEWORD(2, 2), &data) != 0) return -1;
  SOCKET server = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = 0;
  if (bind(server, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) return -1;
  if (listen(server, 1) != 0) return -1;
  int length = sizeof(address);
  getsockname(server, reinterpret_cast<sockaddr*>(&address), &length);
  return ntohs(address.sin_port);
}

}  // namespace

int main(int argc, char** argv) {
  const bool descendant = argc == 2 && std::string(argv[1]) == "--descendant";
  start_descendant(remaining_descendants());
  if (descendant) {
    std::printf("DESCENDANT=%lu\n", GetCurrentProcessId());
  } else {
    std::printf("ARGC=%d\n", argc);
    for (int index = 1; index < argc; ++index) std::printf("ARG=%s\n", argv[index]);
    std::printf("CONSOLE_WINDOW=%s\n", GetConsoleWindow() == nullptr ? "none" : "shown");
    const char* token = std::getenv("QUILLMOOR_SIDECAR_TOKEN");
    std::printf("TOKEN=%s\n", token == nullptr ? "" : token);
    std::fprintf(stderr, "  warming up\n");
    std::printf("PORT=%d\r\n", listen_port());
  }
  std::fflush(stdout);
  std::fflush(stderr);
  Sleep(INFINITE);
  return 0;
}
