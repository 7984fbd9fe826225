/*
 * Decides at startup whether this process becomes the one that later launches report to, or passes
 * its own launch to a process that already is. acquire tries the named mutex first, and the result
 * selects listen or hand_over. Both paths build the same names from the identifier, so the
 * suffixes in the constructor, hand_over and acquire must stay in step. A launch travels as the
 * bytes of encode_launch, reaches window_proc in the other process, and goes through decode_launch
 * and the guard's callback to deliver_second_launch.
 */
#include "platform/windows/win32.single_instance.hpp"

// shellapi.h needs the types of windows.h.
#include <shellapi.h>

#include <string_view>
#include <utility>

#include "framework/app.hpp"
#include "platform/windows/win32.text.hpp"

namespace quillmoor::platform::win32 {

// Folder C:\w with arguments a.exe and x gives C:\w|a.exe|x and a NUL. The first bar is written
// even without arguments, so an empty list comes back from decode_launch as one empty argument.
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

Launch decode_launch(const char* data, std::size_t size) {
  std::string_view text(data, size);
  // The sender's size counts the NUL, so it is cut off here; text without one is used up to size
  // and no further.
  if (auto end = text.find('\0'); end != std::string_view::npos) text = text.substr(0, end);
  std::vector<std::string> parts;
  // Adds at least one part even for empty text, which is what makes parts.front() and
  // parts.begin() + 1 valid below.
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

Launch own_launch() {
  Launch launch;
  // Without a buffer the call returns the length including the terminating NUL, with one the
  // length without it. For C:\w that is 5 and then 4, so the resize drops the terminator from the
  // string.
  const DWORD length = GetCurrentDirectoryW(0, nullptr);
  if (length > 0) {
    std::wstring cwd(length, L'\0');
    const DWORD written = GetCurrentDirectoryW(length, cwd.data());
    cwd.resize(written);
    launch.cwd = narrow(cwd);
  }
  int count = 0;
  // The array and its strings are one allocation, released by a single LocalFree after every
  // argument has been copied by narrow. On failure the argument list stays empty.
  if (LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &count)) {
    for (int index = 0; index < count; ++index) launch.args.push_back(narrow(argv[index]));
    LocalFree(argv);
  }
  return launch;
}

namespace {

// The running instance creates its mutex a moment before its window, so a later launch waits this
// long for the window before it goes on alone.
constexpr DWORD kWindowWaitMilliseconds = 3000;
// With these values hand_over sleeps at most 150 times and looks for the window again after each
// sleep.
constexpr DWORD kWindowPollMilliseconds = 20;
// A running instance whose main thread is stuck does not answer: the launch is not handed over
// after this long and the new process goes on alone.
constexpr UINT kHandOverMilliseconds = 5000;

}  // namespace

// Takes over the mutex handle; the destructor closes it.
SingleInstanceGuard::SingleInstanceGuard(const std::wstring& base, HANDLE mutex, OnLaunch on_launch)
    : class_name_(base + L"-sic"),
      title_(base + L"-siw"),
      mutex_(mutex),
      on_launch_(std::move(on_launch)) {}

// A class cannot be unregistered while a window of it exists, so the window goes first. The mutex
// goes last, so that no new process can become the first while the old window can still be found.
// DestroyWindow works only on the thread that created the window, so the guard has to be destroyed
// there.
SingleInstanceGuard::~SingleInstanceGuard() {
  if (window_ != nullptr) DestroyWindow(window_);
  if (registered_) UnregisterClassW(class_name_.c_str(), GetModuleHandleW(nullptr));
  if (mutex_ != nullptr) CloseHandle(mutex_);
}

SingleInstanceGuard::Outcome SingleInstanceGuard::acquire(
    const std::string& identifier, const Launch& launch, OnLaunch on_launch,
    std::unique_ptr<SingleInstanceGuard>& guard) {
  const std::wstring base = widen(identifier);
  // FALSE asks for no ownership: nothing waits on the mutex, only its existence counts.
  HANDLE mutex = CreateMutexW(nullptr, FALSE, (base + L"-sim").c_str());
  // Without the mutex this process cannot tell whether it is the first (another user's or a
  // higher integrity level's mutex is refused, not shared): it hands over to a window it finds and
  // otherwise runs alone, never as the instance that later launches are given to.
  if (mutex == nullptr || GetLastError() == ERROR_ALREADY_EXISTS) {
    // The name exists as long as any process has a handle to it. Keeping this one would make the
    // name look taken after the running instance has ended.
    if (mutex != nullptr) CloseHandle(mutex);
    return hand_over(base, launch) ? Outcome::HandedOver : Outcome::Independent;
  }
  // The constructor is private, so make_unique cannot call it. The guard must stay at this
  // address, because listen gives the window a pointer to it.
  guard.reset(new SingleInstanceGuard(base, mutex, std::move(on_launch)));
  return guard->listen() ? Outcome::Running : Outcome::Independent;
}

bool SingleInstanceGuard::hand_over(const std::wstring& base, const Launch& launch) {
  const std::wstring class_name = base + L"-sic";
  const std::wstring title = base + L"-siw";
  HWND window = FindWindowW(class_name.c_str(), title.c_str());
  // The first search is made before any sleep, so a window that is already there costs no delay.
  for (DWORD waited = 0; window == nullptr && waited < kWindowWaitMilliseconds;
       waited += kWindowPollMilliseconds) {
    Sleep(kWindowPollMilliseconds);
    window = FindWindowW(class_name.c_str(), title.c_str());
  }
  if (window == nullptr) return false;
  DWORD process = 0;
  GetWindowThreadProcessId(window, &process);
  // Has to come before the message, since the receiver may raise its window while it is still
  // handling it.
  AllowSetForegroundWindow(process);
  std::string data = encode_launch(launch);
  COPYDATASTRUCT message{};
  message.dwData = kLaunchTag;
  message.cbData = static_cast<DWORD>(data.size());
  message.lpData = data.data();
  DWORD_PTR answer = 0;
  // The send waits for the receiver, so the local data stays valid while it is read. A nonzero
  // result means the window procedure returned in time.
  return SendMessageTimeoutW(window, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&message),
                             SMTO_ABORTIFHUNG | SMTO_BLOCK, kHandOverMilliseconds, &answer) != 0;
}

// registered_ and window_ record how far this got, so the destructor undoes just the steps that
// succeeded.
bool SingleInstanceGuard::listen() {
  WNDCLASSEXW window_class{};
  window_class.cbSize = sizeof(window_class);
  window_class.lpfnWndProc = &SingleInstanceGuard::window_proc;
  window_class.hInstance = GetModuleHandleW(nullptr);
  window_class.lpszClassName = class_name_.c_str();
  registered_ = RegisterClassExW(&window_class) != 0;
  if (!registered_) return false;
  // The last argument reaches window_proc in WM_NCCREATE. Without WS_VISIBLE the window is not
  // shown.
  window_ = CreateWindowExW(WS_EX_NOACTIVATE | WS_EX_TRANSPARENT | WS_EX_LAYERED | WS_EX_TOOLWINDOW,
                            class_name_.c_str(), title_.c_str(), WS_OVERLAPPED, 0, 0, 0, 0, nullptr,
                            nullptr, GetModuleHandleW(nullptr), this);
  return window_ != nullptr;
}

LRESULT CALLBACK SingleInstanceGuard::window_proc(HWND window, UINT message, WPARAM wparam,
                                                  LPARAM lparam) {
  // Stores the guard with the window, so that this static function can find it for later messages.
  // The branch falls through on purpose: DefWindowProcW must answer WM_NCCREATE or the creation
  // fails.
  if (message == WM_NCCREATE) {
    auto* create = reinterpret_cast<CREATESTRUCTW*>(lparam);
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  } else if (message == WM_COPYDATA) {
    auto* guard = reinterpret_cast<SingleInstanceGuard*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    auto* data = reinterpret_cast<const COPYDATASTRUCT*>(lparam);
    // Any program may send WM_COPYDATA, so messages with another tag or no data go to the default
    // handling.
    if (guard != nullptr && data != nullptr && data->dwData == kLaunchTag &&
        data->lpData != nullptr) {
      // The received bytes are valid only during this message, and decode_launch copies them into
      // strings. The sender is blocked until the callback returns, so a callback slower than
      // kHandOverMilliseconds makes it go on alone.
      guard->on_launch_(decode_launch(static_cast<const char*>(data->lpData), data->cbData));
      return TRUE;
    }
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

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

}  // namespace quillmoor::platform::win32
