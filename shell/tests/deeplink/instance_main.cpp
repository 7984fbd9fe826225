// The application as the deep-link tests start it: the Linux single-instance guard and deep-link
// facility, the shell's callbacks, and a headless window. It reports on standard output:
//   ready <pid>                 it is the running instance and its loop runs
//   current <json>              the deep-link facility's current links at start
//   link <payload>              a "deep-link://new-url" event
//   second-launch <json>        a later launch: {"args": [...], "cwd": "..."}
//   window minimized=<0|1> focused=<n>   the window `main` after a later launch or a link
// It ends when its standard input closes. QUILLMOOR_TEST_LINGER_MS keeps the process (and its
// lock) alive that long after the loop has ended, as a restarting application does.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <nlohmann/json.hpp>
#include <thread>

#include "framework/app_core.hpp"
#include "framework/deep_link.hpp"
#include "lib/deep_links.hpp"
#include "platform/headless/headless.hpp"
#include "platform/linux/posix.single_instance.hpp"
#include "platform/linux/xdg.deep_link.hpp"
#include "support.hpp"

namespace fw = quillmoor::framework;
namespace headless = quillmoor::platform::headless;

namespace {

void say(const std::string& line) { std::cout << line << std::endl; }

void report_window(headless::HeadlessRuntime& runtime) {
  auto window = runtime.window("main");
  if (!window) return say("window none");
  say("window minimized=" + std::to_string(window->minimized() ? 1 : 0) +
      " focused=" + std::to_string(window->focus_count()));
}

}  // namespace

int main() {
  auto runtime = std::make_shared<headless::HeadlessRuntime>();
  auto context = deeplink_test::test_context();
  const std::string identifier = context.config.identifier;
  fw::Builder builder(runtime);
  builder.plugin(quillmoor::platform::posix::make_single_instance(
      identifier, [runtime](const fw::AppHandle& app, const std::vector<std::string>& args,
                            const std::string& cwd) {
        say("second-launch " + nlohmann::json({{"args", args}, {"cwd", cwd}}).dump());
        app_lib::on_second_instance(app, args, cwd);
        report_window(*runtime);
      }));
  builder.plugin(quillmoor::platform::xdg::make_deep_link());
  builder.setup([runtime](const fw::AppHandle& app) -> fw::Result<void> {
    app.listen(fw::kDeepLinkEvent, [app, runtime](const fw::Event& event) {
      say("link " + event.payload);
      app_lib::on_deep_link(app, event.payload);
      report_window(*runtime);
    });
    auto* deep_link = app.facility<fw::DeepLinkFacility>();
    say("current " + nlohmann::json(deep_link->current()).dump());
    // The window starts minimized so that bringing it to the front shows.
    runtime->window("main")->minimize();
    say("ready " + std::to_string(::getpid()));
    return fw::success();
  });
  auto built = builder.build(std::move(context));
  if (!built) {
    std::cerr << built.error() << std::endl;
    return 1;
  }
  fw::App app = std::move(built.value());
  auto core = app.handle().core().shared_from_this();
  std::thread([runtime, core] {
    std::string line;
    while (std::getline(std::cin, line)) {
    }
    runtime->post([core] { core->request_exit(0); });
  }).detach();
  int code = app.run_return([](const fw::AppHandle&, fw::RunEvent&) {});
  if (const char* linger = std::getenv("QUILLMOOR_TEST_LINGER_MS"))
    std::this_thread::sleep_for(std::chrono::milliseconds(std::atoi(linger)));
  std::fflush(nullptr);
  std::_Exit(code);
}
