#pragma once

#include <windows.h>

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "framework/single_instance.hpp"

// Single instance on Windows. The running instance holds the named mutex "<identifier>-sim" and a
// hidden window of class "<identifier>-sic" titled "<identifier>-siw". A later process finds that
// window, lets the owner take the foreground, sends it "<cwd>|<arg>|<arg>..." and a NUL in a
// WM_COPYDATA message tagged 1542, and ends with code 0. When the mutex exists but the window does
// not, when the window does not take the message within a time limit, or when the mutex cannot be
// made at all, the later process runs on its own and receives no launches.
namespace quillmoor::platform::win32 {

inline constexpr ULONG_PTR kLaunchTag = 1542;

// A later launch: its working folder and its arguments (the program path first).
struct Launch {
  std::string cwd;
  std::vector<std::string> args;
};

// The message text: the working folder, a bar, the arguments joined by bars, and a NUL.
std::string encode_launch(const Launch& launch);
// The text up to the NUL, split at every bar; the first part is the working folder. An argument
// that held a bar arrives as two.
Launch decode_launch(const char* data, std::size_t size);
// This process's working folder and arguments.
Launch own_launch();

// The guard of the running instance: the mutex and the hidden window, released on destruction.
// Launches arrive on the thread that created it (the main thread), through its message loop.
class SingleInstanceGuard {
 public:
  enum class Outcome { Running, HandedOver, Independent };
  using OnLaunch = std::function<void(Launch)>;

  SingleInstanceGuard(const SingleInstanceGuard&) = delete;
  SingleInstanceGuard& operator=(const SingleInstanceGuard&) = delete;
  ~SingleInstanceGuard();

  // Becomes the running instance (the guard is stored in `guard`), or hands `launch` to the one
  // that runs, or goes on without receiving launches.
  static Outcome acquire(const std::string& identifier, const Launch& launch, OnLaunch on_launch,
                         std::unique_ptr<SingleInstanceGuard>& guard);

 private:
  SingleInstanceGuard(const std::wstring& base, HANDLE mutex, OnLaunch on_launch);
  static bool hand_over(const std::wstring& base, const Launch& launch);
  bool listen();
  static LRESULT CALLBACK window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

  std::wstring class_name_;
  std::wstring title_;
  HANDLE mutex_ = nullptr;
  bool registered_ = false;
  HWND window_ = nullptr;
  OnLaunch on_launch_;
};

std::unique_ptr<framework::SingleInstanceFacility> make_single_instance(
    const std::string& identifier, framework::SecondInstanceCallback callback);

}  // namespace quillmoor::platform::win32
