// The shell assembled for Windows: Quillmoor.exe with its resources, launches handed between real
// processes of it, the link scheme registered, and the whole shell in this process on the
// headless backend with the Win32 child-process facility (agent, quit guard, the stop at exit).
#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <fstream>
#include <future>
#include <mutex>
#include <sstream>
#include <thread>

#include "framework/log.hpp"
#include "framework/text.hpp"
#include "lib/app_lib.hpp"
#include "manifest/asset_table.hpp"
#include "platform/headless/headless.hpp"
#include "platform/windows/win32.deep_link.hpp"
#include "platform/windows/win32.process.hpp"
#include "platform/windows/win32.text.hpp"
#include "support.hpp"
#include "vault/keychain_store.hpp"
#include "vault/memory_credential_store.hpp"

namespace fw = quillmoor::framework;
namespace headless = quillmoor::platform::headless;
namespace win32 = quillmoor::platform::win32;
using quillmoor::wine_tests::beside_tests;
using namespace std::chrono_literals;

namespace {

// Every log record of this process while it lives.
class Records {
 public:
  Records()
      : id_(fw::log::add_observer([this](const fw::log::Record& record) {
          {
            std::lock_guard lock(mutex_);
            records_.push_back(record);
          }
          changed_.notify_all();
        })) {}
  ~Records() { fw::log::remove_observer(id_); }

  // The first record of `target` that begins with `prefix`, once there is one.
  std::optional<std::string> wait_for(const std::string& target, const std::string& prefix) {
    std::unique_lock lock(mutex_);
    std::optional<std::string> found;
    changed_.wait_for(lock, 60s, [&] {
      for (const auto& record : records_)
        if (record.target == target && record.message.rfind(prefix, 0) == 0) found = record.message;
      return found.has_value();
    });
    return found;
  }
  std::vector<std::string> messages(const std::string& target) {
    std::lock_guard lock(mutex_);
    std::vector<std::string> found;
    for (const auto& record : records_)
      if (record.target == target) found.push_back(record.message);
    return found;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<fw::log::Record> records_;
  int id_;
};

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

bool still_running(DWORD pid) {
  HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
  if (process == nullptr) return false;
  DWORD code = 0;
  const bool running = GetExitCodeProcess(process, &code) && code == STILL_ACTIVE;
  CloseHandle(process);
  return running;
}

std::wstring registry_text(const std::wstring& key, const wchar_t* name) {
  wchar_t data[1024] = {};
  DWORD size = sizeof(data);
  if (RegGetValueW(HKEY_CURRENT_USER, key.c_str(), name, RRF_RT_REG_SZ, nullptr, data, &size) !=
      ERROR_SUCCESS)
    return L"<missing>";
  return data;
}

// The text after `prefix` in the first line that has it.
std::string after(const std::vector<std::string>& lines, const std::string& prefix) {
  for (const auto& line : lines) {
    auto at = line.find(prefix);
    if (at != std::string::npos) return line.substr(at + prefix.size());
  }
  return {};
}

// Reads a child's standard output until a line holds `text`; the lines read are kept.
bool read_until(fw::CommandEvents& events, const std::string& text,
                std::vector<std::string>& lines) {
  while (auto event = events.receive()) {
    if (event->kind != fw::CommandEvent::Kind::Stdout) continue;
    lines.emplace_back(fw::trim_end(event->bytes));
    if (lines.back().find(text) != std::string::npos) return true;
  }
  return false;
}

}  // namespace

TEST(Executable, CarriesItsVersionRecordIconGroupAndManifest) {
  const auto program = beside_tests("Quillmoor.exe");
  HMODULE module = LoadLibraryExW(program.c_str(), nullptr,
                                  LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
  ASSERT_NE(module, nullptr);
  const auto resource_bytes = [&](LPCWSTR name, LPCWSTR type) {
    HRSRC found = FindResourceExW(module, type, name, MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US));
    if (found == nullptr) return std::string();
    const auto* data = static_cast<const char*>(LockResource(LoadResource(module, found)));
    return std::string(data, SizeofResource(module, found));
  };
  // The icon group: a header of three 16-bit words, the last the number of images.
  const std::string icons = resource_bytes(MAKEINTRESOURCEW(32512), RT_GROUP_ICON);
  ASSERT_GE(icons.size(), 6u);
  EXPECT_EQ(static_cast<unsigned char>(icons[4]), 6);
  const std::string manifest = resource_bytes(MAKEINTRESOURCEW(1), RT_MANIFEST);
  EXPECT_NE(manifest.find("Microsoft.Windows.Common-Controls"), std::string::npos);
  EXPECT_NE(manifest.find("6595b64144ccf1df"), std::string::npos);
  // The fixed part of the version record follows its signature.
  const std::string version = resource_bytes(MAKEINTRESOURCEW(1), RT_VERSION);
  const std::string signature("\xBD\x04\xEF\xFE", 4);
  const auto at = version.find(signature);
  ASSERT_NE(at, std::string::npos);
  VS_FIXEDFILEINFO fixed{};
  std::memcpy(&fixed, version.data() + at, sizeof(fixed));
  EXPECT_EQ(fixed.dwFileVersionMS, 0x00000015u);
  EXPECT_EQ(fixed.dwFileVersionLS, 0x00040000u);
  EXPECT_EQ(fixed.dwFileOS, 0x40004u);
  EXPECT_EQ(fixed.dwFileFlagsMask, 0x3fu);
  const std::wstring product = L"Quillmoor";
  const std::string wide(reinterpret_cast<const char*>(product.c_str()), product.size() * 2);
  EXPECT_NE(version.find(wide), std::string::npos);
  FreeLibrary(module);
}

TEST(DeepLinkRegistration, WritesTheSchemeForTheCurrentUser) {
  const std::filesystem::path program = L"C:\\Program Files\\Quillmoor\\Quillmoor.exe";
  auto values = win32::scheme_registration("quillmoor", program);
  ASSERT_EQ(values.size(), 4u);
  EXPECT_EQ(values[3].key, L"Software\\Classes\\quillmoor\\shell\\open\\command");
  EXPECT_EQ(values[3].data, L"\"C:\\Program Files\\Quillmoor\\Quillmoor.exe\" \"%1\"");
}

// Two real launches of Quillmoor.exe: the first starts with a link, registers the scheme and its
// agent; the second (with a link) hands its arguments over and ends with code 0 before starting
// anything. The scheme's keys are read back (wine's shell does not look up the current user's
// classes, so a link cannot be opened through them here).
TEST(Executable, ASecondLaunchHandsItsLinkToTheRunningInstance) {
  auto first = quillmoor::wine_tests::start_helper("Quillmoor.exe",
                                                   {"quillmoor://auth/callback?code=first"}, {});
  std::vector<std::string> lines;
  ASSERT_TRUE(read_until(*first.events, "ready on 127.0.0.1:", lines))
      << testing::PrintToString(lines);
  EXPECT_EQ(after(lines, "[sidecar] ARG="), "--port");
  EXPECT_EQ(after(lines, "[sidecar] CONSOLE_WINDOW="), "none");
  EXPECT_EQ(after(lines, "[sidecar] TOKEN="), "<token>");  // never in the log
  EXPECT_EQ(after(lines, "[sidecar] PORT="), "");  // the readiness line is taken, not logged

  auto second =
      quillmoor::wine_tests::start_helper("Quillmoor.exe", {"quillmoor://open/project?id=7"}, {});
  auto handed = quillmoor::wine_tests::collect(*second.events);
  EXPECT_EQ(handed.code, 0);
  EXPECT_EQ(after(handed.out, "[sidecar]"), "");  // it started no agent
  ASSERT_TRUE(read_until(*first.events, "deep link: quillmoor://open/project", lines));

  // The registration runs beside the start-up.
  const std::wstring command = L"Software\\Classes\\quillmoor\\shell\\open\\command";
  const std::wstring expected = L"\"" + beside_tests("Quillmoor.exe").native() + L"\" \"%1\"";
  for (int attempt = 0; attempt < 500 && registry_text(command, nullptr) != expected; ++attempt)
    Sleep(10);
  EXPECT_EQ(registry_text(command, nullptr), expected);
  EXPECT_EQ(registry_text(L"Software\\Classes\\quillmoor", L"URL Protocol"), L"");
  EXPECT_EQ(registry_text(L"Software\\Classes\\quillmoor", nullptr), L"URL:quillmoor");
  for (const auto& line : lines) EXPECT_EQ(line.find("code="), std::string::npos) << line;

  // The headless window cannot be closed from outside: the process and its agent are ended here.
  const auto pid = static_cast<std::uint32_t>(first.handle->pid());
  const auto agents = quillmoor::wine_tests::process_tree(pid);
  EXPECT_EQ(agents.size(), 1u);
  (void)first.handle->kill();
  for (auto agent : agents)
    if (HANDLE process = OpenProcess(PROCESS_TERMINATE, FALSE, agent)) {
      TerminateProcess(process, 1);
      CloseHandle(process);
    }
  quillmoor::wine_tests::collect(*first.events);
}

// The whole shell in this process, with the executable's own context: the page embedded for its
// window, the agent started beside the executable with its suffix and without a console, its
// address read from its output; a close with unsaved work asks first, and "Quit anyway" ends the
// application with code 0 after the agent has been stopped.
TEST(Shell, ServesTheEmbeddedPageStartsTheAgentAsksBeforeQuittingAndStopsTheAgentAtExit) {
  Records records;
  auto platform =
      std::make_shared<headless::HeadlessPlatform>([] { return win32::make_child_process(); });
  std::mutex mutex;
  std::vector<std::string> run_events;
  app_lib::RunOptions options;
  options.platform = platform;
  options.build_context = app_lib::desktop_context;
  options.secret_store = [] {
    return std::make_unique<quillmoor::vault::KeychainStore>(
        std::make_shared<quillmoor::vault::MemoryCredentialStore>());
  };
  options.observe_run_event = [&](const fw::AppHandle&, const fw::RunEvent& event) {
    std::lock_guard lock(mutex);
    run_events.push_back(std::holds_alternative<fw::ReadyEvent>(event)           ? "ready"
                         : std::holds_alternative<fw::ExitRequestedEvent>(event) ? "exit requested"
                                                                                 : "exit");
  };
  std::packaged_task<int()> run([&] { return app_lib::run_with(std::move(options)); });
  auto exited = run.get_future();
  std::thread main_thread(std::move(run));

  auto ready = records.wait_for("sidecar", "ready on 127.0.0.1:");
  if (!ready) {
    main_thread.join();
    FAIL() << "the agent was not ready";
  }
  EXPECT_GT(std::stoi(ready->substr(std::string("ready on 127.0.0.1:").size())), 0);
  auto sidecar = records.messages("sidecar");
  EXPECT_EQ(after(sidecar, "ARGC="), "3");
  EXPECT_EQ(after(sidecar, "CONSOLE_WINDOW="), "none");
  EXPECT_EQ(after(sidecar, "TOKEN="), "<token>");

  platform->headless_runtime().settle();
  auto window = platform->headless_runtime().window("main");
  ASSERT_TRUE(window);
  // The page as the window's web view is served it: the build's own file, under the policy with
  // the page's script hashes; every embedded file decompresses.
  EXPECT_EQ(window->record().url, "index.html");
  ASSERT_TRUE(window->setup().assets);
  for (const std::string path : {"/", "/index.html"}) {
    auto page = window->setup().assets->serve(path);
    EXPECT_EQ(page.status, 200) << page.body;
    EXPECT_EQ(page.mime_type, "text/html");
    EXPECT_EQ(page.body, read_file(beside_tests("page/index.html")));
    ASSERT_EQ(page.headers.size(), 1u);
    EXPECT_EQ(page.headers[0].first, "Content-Security-Policy");
    EXPECT_NE(page.headers[0].second.find("script-src 'self' 'wasm-unsafe-eval' 'sha256-"),
              std::string::npos)
        << page.headers[0].second;
  }
  const auto table = quillmoor::manifest::embedded_asset_table();
  EXPECT_GT(table.entries().size(), 10u);
  for (const auto& entry : table.entries())
    EXPECT_TRUE(table.get(entry.path).has_value()) << entry.path;
  // The page may open web and mail links only, and never with a program of its choosing.
  const auto open_url = [&](nlohmann::json args) {
    return window->invoke("plugin:opener|open_url", std::move(args)).get();
  };
  EXPECT_TRUE(open_url({{"url", "https://quillmoor.example/docs"}}).ok);
  EXPECT_TRUE(open_url({{"url", "mailto:team@quillmoor.example"}}).ok);
  EXPECT_FALSE(open_url({{"url", "file:///C:/windows/notepad.exe"}}).ok);
  EXPECT_FALSE(open_url({{"url", "HTTPS://quillmoor.example/"}}).ok);
  EXPECT_FALSE(open_url({{"url", "https://quillmoor.example/"}, {"with", "notepad"}}).ok);
  EXPECT_EQ(platform->openers()->opened(),
            (std::vector<std::string>{"https://quillmoor.example/docs",
                                      "mailto:team@quillmoor.example"}));
  EXPECT_TRUE(window->invoke("set_unsaved_changes", nlohmann::json{{"dirty", true}}).get().ok);
  window->request_close();
  EXPECT_EQ(platform->dialogs()->shown().size(), 1u);
  EXPECT_EQ(exited.wait_for(0s), std::future_status::timeout);  // still running, asking
  platform->dialogs()->answer(true);
  EXPECT_EQ(exited.get(), 0);
  main_thread.join();

  auto stopped = records.wait_for("child_process", "taskkill /PID ");
  ASSERT_TRUE(stopped);
  const auto pid =
      static_cast<DWORD>(std::stoul(stopped->substr(std::string("taskkill /PID ").size())));
  EXPECT_FALSE(still_running(pid));
  std::lock_guard lock(mutex);
  EXPECT_EQ(run_events, (std::vector<std::string>{"ready", "exit requested", "exit"}));
}
