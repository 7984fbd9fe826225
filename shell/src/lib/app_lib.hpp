#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "framework/app.hpp"
#include "framework/platform.hpp"
#include "lib/deep_links.hpp"
#include "vault/secret_store.hpp"

// The shell's composition root: start-up, the hooks, the commands.
namespace app_lib {

namespace fw = quillmoor::framework;

inline constexpr const char* kTarget = "app_lib";

// What `run` is assembled from; `run()` uses the desktop platform, the compiled-in context and the
// system keychain.
struct RunOptions {
  std::shared_ptr<fw::Platform> platform;
  std::function<fw::Context()> build_context;
  std::function<std::unique_ptr<quillmoor::vault::SecretStore>()> secret_store;
  // Sees every run event after the shell has handled it (diagnostics, tests).
  std::function<void(const fw::AppHandle&, const fw::RunEvent&)> observe_run_event;
};

// Entry of the program: assembles and runs the application; never returns.
[[noreturn]] void run();
// The same, returning the exit code instead of ending the process.
int run_with(RunOptions options);

// The compiled-in context of this build (defined once per platform build).
fw::Context desktop_context();

// The context with only what the shell itself reads: window `main`, identity, deep-link scheme.
fw::Context minimal_context();

fw::Result<void> setup(const fw::AppHandle& app, fw::Platform& platform);
void on_window_event(const fw::AppHandle& app, fw::Window& window, const fw::WindowEvent& event);
void on_run_event(const fw::AppHandle& app, fw::RunEvent& event);
bool dispatch_command(fw::Invoke& invoke);

}  // namespace app_lib
