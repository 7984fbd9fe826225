/*
 * Starts helper programs that lie beside the test executable and gathers what they print until
 * their event channel closes. A start that fails becomes an exception, so a caller always holds a
 * running child's handle and events. It also finds the descendants of a process from a system
 * snapshot, and makes names that keep test runs apart.
 */
#include "support.hpp"

#include <windows.h>
// tlhelp32.h needs the types of windows.h.
#include <tlhelp32.h>

#include <atomic>
#include <stdexcept>

#include "platform/windows/win32.process.hpp"

namespace quillmoor::wine_tests {

std::filesystem::path beside_tests(const std::string& name) {
  wchar_t path[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, path, MAX_PATH);
  return std::filesystem::path(path).parent_path() / name;
}

Finished collect(framework::CommandEvents& events) {
  Finished finished;
  auto strip = [](std::string line) {
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    return line;
  };
  // Terminated does not end the loop; the channel's closing does, so output that arrives after it
  // is still kept. Without that event the code stays unset.
  while (auto event = events.receive()) {
    switch (event->kind) {
      case framework::CommandEvent::Kind::Stdout:
        finished.out.push_back(strip(event->bytes));
        break;
      case framework::CommandEvent::Kind::Stderr:
        finished.err.push_back(strip(event->bytes));
        break;
      case framework::CommandEvent::Kind::Error:
        finished.err.push_back("error: " + event->bytes);
        break;
      case framework::CommandEvent::Kind::Terminated:
        finished.code = event->terminated.code;
        break;
    }
  }
  return finished;
}

framework::SpawnedChild start_helper(const std::string& name, std::vector<std::string> args,
                                     std::vector<std::pair<std::string, std::string>> env) {
  framework::Command command;
  command.program = beside_tests(name);
  command.args = std::move(args);
  command.env = std::move(env);
  auto spawned = platform::win32::spawn(command);
  if (!spawned) throw std::runtime_error(spawned.error());
  return std::move(spawned.value());
}

std::set<std::uint32_t> process_tree(std::uint32_t root) {
  struct Link {
    std::uint32_t process, parent;
    bool console_host;
  };
  std::vector<Link> links;
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return {};
  PROCESSENTRY32W entry{};
  // Process32FirstW fails unless the size is set beforehand.
  entry.dwSize = sizeof(entry);
  for (bool more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry))
    links.push_back({entry.th32ProcessID, entry.th32ParentProcessID,
                     _wcsicmp(entry.szExeFile, L"conhost.exe") == 0});
  CloseHandle(snapshot);
  std::set<std::uint32_t> tree;
  // A child may be listed before its parent, so the passes repeat until one adds nothing. With
  // root 10 and the links 30 under 20, then 20 under 10, the first pass adds 20, the second 30,
  // and the third ends it.
  for (bool grew = true; grew;) {
    grew = false;
    for (const auto& link : links)
      if (!link.console_host && link.process != root &&
          (link.parent == root || tree.count(link.parent)) && tree.insert(link.process).second)
        grew = true;
  }
  return tree;
}

std::string unique_name(const std::string& prefix) {
  // The process id separates test processes running at once, the counter the names within one.
  static std::atomic<int> next{0};
  return prefix + "-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(next++);
}

}  // namespace quillmoor::wine_tests
