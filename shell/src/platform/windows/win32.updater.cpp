// The Windows end of an update: the installer replaces the program, so this process and the agent
// must be gone when it runs.
#include "platform/windows/win32.updater.hpp"

#include <windows.h>

#include <algorithm>
#include <string_view>
#include <vector>

#include "platform/windows/win32.process.hpp"
#include "platform/windows/win32.text.hpp"

namespace quillmoor::platform::win32 {

std::string hand_over_to_installer(std::span<const std::uint8_t> verified_installer,
                                   std::uint32_t agent_pid, const std::string& version) {
  // The agent's whole tree first; errors are ignored, as on any exit.
  if (agent_pid != 0) (void)kill_tree(agent_pid);

  wchar_t folder[MAX_PATH + 1] = {};
  const DWORD length = GetTempPathW(MAX_PATH + 1, folder);
  if (length == 0 || length > MAX_PATH) return system_error_text("no temporary folder");
  const std::wstring path = std::wstring(folder) + L"Quillmoor-" + widen(version) + L"-setup.exe";
  // A fresh file no one else may write while it is filled; an old one of the same name goes.
  DeleteFileW(path.c_str());
  HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return system_error_text("the installer could not be written");
  std::span<const std::uint8_t> rest = verified_installer;
  while (!rest.empty()) {
    DWORD written = 0;
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(rest.size(), 1u << 20));
    if (!WriteFile(file, rest.data(), chunk, &written, nullptr) || written == 0) {
      CloseHandle(file);
      DeleteFileW(path.c_str());
      return system_error_text("the installer could not be written");
    }
    rest = rest.subspan(written);
  }
  FlushFileBuffers(file);
  CloseHandle(file);

  std::wstring command_line = L"\"" + path + L"\"";
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(path.c_str(), command_line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                      nullptr, &startup, &process))
    return system_error_text("the installer could not be started");
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  ExitProcess(0);
}

}  // namespace quillmoor::platform::win32
