// The desktop platform on Windows: the headless window backend (event loop, windows and dialogs,
// no web view) with the Win32 facilities: single instance, deep links, the opener, child
// processes and the relaunch after a restart.
#include <windows.h>

#include "platform/desktop_platform.hpp"
#include "platform/headless/headless.hpp"
#include "platform/windows/win32.deep_link.hpp"
#include "platform/windows/win32.opener.hpp"
#include "platform/windows/win32.process.hpp"
#include "platform/windows/win32.single_instance.hpp"
#include "platform/windows/win32.text.hpp"

namespace quillmoor::platform {

namespace {

namespace fw = quillmoor::framework;

// Starts this executable again without arguments: a link it was started with has been handled.
fw::Result<void> relaunch_self() {
  const std::wstring program = win32::own_executable().native();
  if (program.empty())
    return fw::make_error(win32::system_error_text("cannot determine the executable"));
  std::wstring line = L"\"" + program + L"\"";
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                      &startup, &process))
    return fw::make_error(win32::system_error_text("cannot start the executable again"));
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return fw::success();
}

class Win32Platform final : public fw::Platform {
 public:
  std::shared_ptr<fw::Runtime> runtime() override { return runtime_; }
  std::unique_ptr<fw::SingleInstanceFacility> single_instance(
      const std::string& identifier, fw::SecondInstanceCallback callback) override {
    return win32::make_single_instance(identifier, std::move(callback));
  }
  std::unique_ptr<fw::DeepLinkFacility> deep_link() override { return win32::make_deep_link(); }
  std::unique_ptr<fw::OpenerFacility> opener(fw::OpenerOptions options) override {
    return win32::make_opener(options);
  }
  std::unique_ptr<fw::ChildProcessFacility> child_process() override {
    return win32::make_child_process();
  }
  std::unique_ptr<fw::ProcessControlFacility> process_control() override {
    return fw::make_process_control(relaunch_self);
  }
  std::unique_ptr<fw::DialogFacility> dialog() override {
    return std::make_unique<headless::HeadlessDialog>();
  }

 private:
  std::shared_ptr<headless::HeadlessRuntime> runtime_ =
      std::make_shared<headless::HeadlessRuntime>();
};

}  // namespace

std::shared_ptr<fw::Platform> make_desktop_platform() { return std::make_shared<Win32Platform>(); }

}  // namespace quillmoor::platform
