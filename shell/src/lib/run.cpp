#include <fmt/format.h>
#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <optional>
#include <thread>

#include "exit_guard/exit_guard.hpp"
#include "framework/log.hpp"
#include "lib/app_lib.hpp"
#include "lib/sidecar.hpp"
#include "manifest/identity.hpp"
#include "platform/desktop_platform.hpp"
#include "vault/vault.hpp"

namespace app_lib {
namespace {

namespace manifest = quillmoor::manifest;
constexpr std::size_t kContextStack = 8 * 1024 * 1024;
constexpr int kPanicExitCode = 101;

void say(const std::string& text) {
  std::fprintf(stderr, "%s\n", text.c_str());
  std::fflush(stderr);
}

struct ContextJob {
  std::function<fw::Context()> build;
  std::optional<fw::Context> context;
  std::string failure;
};

void* build_context_on_thread(void* argument) {
  auto* job = static_cast<ContextJob*>(argument);
  try {
    job->context = job->build();
  } catch (const std::exception& error) {
    job->failure = error.what();
  } catch (...) {
    job->failure = "unknown error";
  }
  return nullptr;
}

// Builds the context on a thread with an 8 MiB stack and waits for it at once.
std::optional<fw::Context> build_context_with_stack(std::function<fw::Context()> build) {
  ContextJob job{std::move(build), std::nullopt, {}};
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setstacksize(&attributes, kContextStack);
  pthread_t thread;
  int failed = pthread_create(&thread, &attributes, build_context_on_thread, &job);
  pthread_attr_destroy(&attributes);
  if (failed != 0) {
    say(fmt::format("unable to create thread with 8MiB stack: {} (os error {})",
                    std::strerror(failed), failed));
    return std::nullopt;
  }
  pthread_setname_np(thread, "context");
  pthread_join(thread, nullptr);
  if (!job.context) {
    say(fmt::format("creating the application context panicked: {}", job.failure));
    return std::nullopt;
  }
  return std::move(job.context);
}

std::unique_ptr<quillmoor::vault::Vault> make_vault(
    std::unique_ptr<quillmoor::vault::SecretStore> store) {
  return std::make_unique<quillmoor::vault::Vault>(
      std::move(store), [](std::string_view target, std::string_view message) {
        fw::log::warn(target, "{}", message);
      });
}

// Managed state: the registration of the link schemes, which runs desktop tools (seconds on a
// busy first start) on a thread of its own so that the window's page loads meanwhile. It is
// waited for when the app exits, while the facility it uses is still there.
class SchemeRegistration {
 public:
  ~SchemeRegistration() { finish(); }
  void start(fw::DeepLinkFacility* deep_link) {
    thread_ = std::thread([deep_link] {
      for (const auto& scheme : deep_link->schemes()) (void)deep_link->register_scheme(scheme);
    });
  }
  void finish() {
    if (thread_.joinable()) thread_.join();
  }

 private:
  std::thread thread_;
};

}  // namespace

fw::Context minimal_context() {
  fw::Context context;
  context.config.product_name = manifest::kProductName;
  context.config.main_binary_name = manifest::kMainBinaryName;
  context.config.version = manifest::kVersion;
  context.config.identifier = manifest::kIdentifier;
  context.config.app_scheme = manifest::kAppScheme;
  fw::WindowRecord main_window;
  main_window.label = "main";
  main_window.title = manifest::kProductName;
  context.config.windows.push_back(main_window);
  context.config.plugins["deep-link"] = {{"desktop", {{"schemes", {manifest::kDeepLinkScheme}}}}};
  context.package_info = {manifest::kProductName, manifest::kVersion, "you", "app",
                          "Quillmoor desktop"};
  return context;
}

int run_with(RunOptions options) {
  auto& platform = *options.platform;
  // 1. The builder. 2. The facilities, in this order.
  fw::Builder builder(platform.runtime());
  builder.plugin(platform.single_instance(manifest::kIdentifier, on_second_instance))
      .plugin(platform.deep_link())
      .plugin(platform.opener(fw::OpenerOptions{true}))
      .plugin(platform.child_process())
      .plugin(std::make_unique<fw::log::LogFacility>(fw::log::Level::Info))
      .plugin(platform.process_control())
      .plugin(platform.dialog());
  // 3. Managed state, in this order.
  builder.manage(std::make_shared<Sidecar>())
      .manage(std::make_shared<SidecarState>())
      .manage(std::make_shared<exit_guard::ExitGuard>())
      .manage(std::shared_ptr<quillmoor::vault::Vault>(make_vault(options.secret_store())))
      .manage(std::make_shared<SchemeRegistration>());
  // 4. The command handler and the hooks.
  auto platform_ref = options.platform;
  builder.invoke_handler(dispatch_command)
      .setup([platform_ref](const fw::AppHandle& app) { return setup(app, *platform_ref); })
      .on_window_event(on_window_event);
  // 5. The context.
  auto context = build_context_with_stack(options.build_context);
  if (!context) return kPanicExitCode;
  // 6. Build: facilities initialise in registration order.
  auto app = builder.build(std::move(*context));
  if (!app) {
    say(fmt::format("error while building quillmoor desktop: {}", app.error()));
    return kPanicExitCode;
  }
  // 7. The loop.
  auto observe = std::move(options.observe_run_event);
  return app->run_return([observe](const fw::AppHandle& handle, fw::RunEvent& event) {
    on_run_event(handle, event);
    if (observe) observe(handle, event);
  });
}

void run() {
  RunOptions options;
  options.platform = quillmoor::platform::make_desktop_platform();
  options.build_context = desktop_context;
  options.secret_store = quillmoor::vault::make_keychain_store;
  int code = run_with(std::move(options));
  fw::log::flush();
  std::fflush(nullptr);
  std::_Exit(code);
}

fw::Result<void> setup(const fw::AppHandle& app, fw::Platform& platform) {
  // 1. Deep-link schemes with the operating system, off the main thread; the result does not
  //    matter.
  if (auto* deep_link = app.facility<fw::DeepLinkFacility>())
    app.state<SchemeRegistration>().start(deep_link);
  // 2. Opened links.
  app.listen(fw::kDeepLinkEvent,
             [app](const fw::Event& event) { on_deep_link(app, event.payload); });
  // 3. The updater, when this platform has one.
  const auto& plugins = app.context().config.plugins;
  auto settings = plugins.find("updater");
  auto updater =
      platform.updater(settings == plugins.end() ? nlohmann::json::object() : settings->second);
  auto registered = updater ? app.register_facility(std::move(updater.value()))
                            : fw::Result<void>(fw::make_error(updater.error()));
  if (!registered) fw::log::error(kTarget, "updater disabled: {}", registered.error());
  // 4. The agent.
  return start_sidecar(app);
}

void on_window_event(const fw::AppHandle& app, fw::Window& window, const fw::WindowEvent& event) {
  if (window.label() != "main") return;
  if (const auto* close = std::get_if<fw::CloseRequestedEvent>(&event))
    app.state<exit_guard::ExitGuard>().on_close_requested(app, close->prevent);
}

void on_run_event(const fw::AppHandle& app, fw::RunEvent& event) {
  if (std::holds_alternative<fw::ExitEvent>(event)) {
    {
      auto handle = app.state<Sidecar>().lock();  // held until the tree is gone
      if (*handle) kill_sidecar_tree(app, std::move(*handle));
    }
    // After the agent: the desktop tools may still be running (each has a time limit).
    app.state<SchemeRegistration>().finish();
    return;
  }
  if (auto* request = std::get_if<fw::ExitRequestedEvent>(&event)) {
    if (request->code == fw::kRestartExitCode) return;  // a restart always passes
    app.state<exit_guard::ExitGuard>().on_exit_requested(app, request->prevent);
  }
}

}  // namespace app_lib
