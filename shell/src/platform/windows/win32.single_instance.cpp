// Single instance on Windows. The running instance holds the named mutex "<identifier>-sim" and a
// hidden window of class "<identifier>-sic" titled "<identifier>-siw". A later process finds that
// window, lets the owner take the foreground, sends it "<cwd>|<arg>|<arg>..." and a NUL in a
// WM_COPYDATA message tagged 1542, and ends with code 0. When the mutex exists but the window does
// not, the later process runs on its own and receives no launches.

#include <windows.h>
// shellapi.h needs the types of windows.h.
#include <shellapi.h>

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "framework/single_instance.hpp"
#include "platform/windows/win32.text.hpp"

// The facility needs the whole framework (nlohmann/json and fmt); the wire format and the guard
// below need only Win32.
#if __has_include(<nlohmann/json.hpp>)
#include "framework/app.hpp"
#define QUILLMOOR_SINGLE_INSTANCE_FACILITY 1
#endif

namespace quillmoor::platform::win32 {
namespace {

constexpr ULONG_PTR kLaunchTag = 1542;

std::string narrow(std::wstring_view text) {
  if (text.empty()) return {};
  const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                       nullptr, 0, nullptr, nullptr);
  if (size <= 0) return {};
  std::string narrow_text(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), narrow_text.data(),
                      size, nullptr, nullptr);
  return narrow_text;
}

}  // namespace

// A later launch: its working folder and its arguments (the program path first).
struct Launch {
  std::string cwd;
  std::vector<std::string> args;
};

// The message text: the working folder, a bar, the arguments joined by bars, and a NUL.
std::string encode_launch(const Launch& launch) {
  std::string text = launch.cwd;
  text += '|';
  for (std::size_t index = 0; index < launch.args.size(); ++index) {
    if (index > 0) text += '|';
    text += launch.args[index];
  }
  text += '\0';
  return text;
}

// The text up to the NUL, split at every bar; the first part is the working folder. An argument
// that held a bar arrives as two.
Launch decode_launch(const char* data, std::size_t size) {
  std::string_view text(data, size);
  if (auto end = text.find('\0'); end != std::string_view::npos) text = text.substr(0, end);
  std::vector<std::string> parts;
  for (;;) {
    auto bar = text.find('|');
    parts.emplace_back(text.substr(0, bar));
    if (bar == std::string_view::npos) break;
    text.remove_prefix(bar + 1);
  }
  Launch launch;
  launch.cwd = std::move(parts.front());
  launch.args.assign(std::make_move_iterator(parts.begin() + 1),
                     std::make_move_iterator(parts.end()));
  return launch;
}

// This process's working folder and arguments.
Launch own_launch() {
  Launch launch;
  const DWORD length = GetCurrentDirectoryW(0, nullptr);
  if (length > 0) {
    std::wstring cwd(length, L'\0');
    const DWORD written = GetCurrentDirectoryW(length, cwd.data());
    cwd.resize(written);
    launch.cwd = narrow(cwd);
  }
  int count = 0;
  if (LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &count)) {
    for (int index = 0; index < count; ++index) launch.args.push_back(narrow(argv[index]));
    LocalFree(argv);
  }
  return launch;
}

// The guard of the running instance: the mutex and the hidden window, released on destruction.
// Launches arrive on the thread that created it (the main thread), through its message loop.
class SingleInstanceGuard {
 public:
  enum class Outcome { Running, HandedOver, Independent };
  using OnLaunch = std::function<void(Launch)>;

  SingleInstanceGuard(const SingleInstanceGuard&) = delete;
  SingleInstanceGuard& operator=(const SingleInstanceGuard&) = delete;

  ~SingleInstanceGuard() {
    if (window_ != nullptr) DestroyWindow(window_);
    if (registered_) UnregisterClassW(class_name_.c_str(), GetModuleHandleW(nullptr));
    if (mutex_ != nullptr) CloseHandle(mutex_);
  }

  // Becomes the running instance (the guard is stored in `guard`), or hands `launch` to the one
  // that runs, or goes on without receiving launches.
  static Outcome acquire(const std::string& identifier, const Launch& launch, OnLaunch on_launch,
                         std::unique_ptr<SingleInstanceGuard>& guard) {
    const std::wstring base = widen(identifier);
    HANDLE mutex = CreateMutexW(nullptr, FALSE, (base + L"-sim").c_str());
    if (mutex != nullptr && GetLastError() == ERROR_ALREADY_EXISTS) {
      CloseHandle(mutex);
      return hand_over(base, launch) ? Outcome::HandedOver : Outcome::Independent;
    }
    guard.reset(new SingleInstanceGuard(base, mutex, std::move(on_launch)));
    return guard->listen() ? Outcome::Running : Outcome::Independent;
  }

 private:
  SingleInstanceGuard(const std::wstring& base, HANDLE mutex, OnLaunch on_launch)
      : class_name_(base + L"-sic"),
        title_(base + L"-siw"),
        mutex_(mutex),
        on_launch_(std::move(on_launch)) {}

  static bool hand_over(const std::wstring& base, const Launch& launch) {
    HWND window = FindWindowW((base + L"-sic").c_str(), (base + L"-siw").c_str());
    if (window == nullptr) return false;
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    AllowSetForegroundWindow(process);
    std::string data = encode_launch(launch);
    COPYDATASTRUCT message{};
    message.dwData = kLaunchTag;
    message.cbData = static_cast<DWORD>(data.size());
    message.lpData = data.data();
    SendMessageW(window, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&message));
    return true;
  }

  bool listen() {
    WNDCLASSEXW window_class{};
    window_class.cbSize = sizeof(window_class);
    window_class.lpfnWndProc = &SingleInstanceGuard::window_proc;
    window_class.hInstance = GetModuleHandleW(nullptr);
    window_class.lpszClassName = class_name_.c_str();
    registered_ = RegisterClassExW(&window_class) != 0;
    if (!registered_) return false;
    window_ =
        CreateWindowExW(WS_EX_NOACTIVATE | WS_EX_TRANSPARENT | WS_EX_LAYERED | WS_EX_TOOLWINDOW,
                        class_name_.c_str(), title_.c_str(), WS_OVERLAPPED, 0, 0, 0, 0, nullptr,
                        nullptr, GetModuleHandleW(nullptr), this);
    return window_ != nullptr;
  }

  static LRESULT CALLBACK window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_NCCREATE) {
      auto* create = reinterpret_cast<CREATESTRUCTW*>(lparam);
      SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    } else if (message == WM_COPYDATA) {
      auto* guard =
          reinterpret_cast<SingleInstanceGuard*>(GetWindowLongPtrW(window, GWLP_USERDATA));
      auto* data = reinterpret_cast<const COPYDATASTRUCT*>(lparam);
      if (guard != nullptr && data != nullptr && data->dwData == kLaunchTag &&
          data->lpData != nullptr) {
        guard->on_launch_(decode_launch(static_cast<const char*>(data->lpData), data->cbData));
        return TRUE;
      }
    }
    return DefWindowProcW(window, message, wparam, lparam);
  }

  std::wstring class_name_;
  std::wstring title_;
  HANDLE mutex_ = nullptr;
  bool registered_ = false;
  HWND window_ = nullptr;
  OnLaunch on_launch_;
};

#if QUILLMOOR_SINGLE_INSTANCE_FACILITY

namespace {

class Win32SingleInstance final : public framework::SingleInstanceFacility {
 public:
  Win32SingleInstance(std::string identifier, framework::SecondInstanceCallback callback)
      : SingleInstanceFacility(std::move(callback)), identifier_(std::move(identifier)) {}

 protected:
  framework::Result<void> initialize_impl(const framework::AppHandle& app) override {
    auto outcome = SingleInstanceGuard::acquire(
        identifier_, own_launch(),
        [this, app](Launch launch) { deliver_second_launch(app, launch.args, launch.cwd); },
        guard_);
    if (outcome == SingleInstanceGuard::Outcome::HandedOver)
      app.exit(0);  // before the loop: ends the process
    return framework::success();
  }

 private:
  std::string identifier_;
  std::unique_ptr<SingleInstanceGuard> guard_;
};

}  // namespace

std::unique_ptr<framework::SingleInstanceFacility> make_single_instance(
    const std::string& identifier, framework::SecondInstanceCallback callback) {
  return std::make_unique<Win32SingleInstance>(identifier, std::move(callback));
}

#endif

}  // namespace quillmoor::platform::win32
