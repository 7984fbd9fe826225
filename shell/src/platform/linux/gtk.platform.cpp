// The desktop platform on Linux: the GTK event loop and windows, native dialogs, the opener and
// the relaunch after a restart; single instance, deep links and child processes are the POSIX and
// XDG facilities.
#include <filesystem>

#include "framework/log.hpp"
#include "platform/headless/headless.hpp"
#include "platform/linux/desktop_platform.hpp"
#include "platform/linux/gtk.backend.hpp"
#include "platform/linux/posix.process.hpp"
#include "platform/linux/posix.single_instance.hpp"
#include "platform/linux/xdg.deep_link.hpp"

namespace quillmoor::platform {

namespace {

// A new instance with this one's arguments (after the Exit event of a restart).
void relaunch() {
  std::error_code error;
  const auto executable = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error)
    return framework::log::error("framework", "failed to restart the application: {}",
                                 error.message());
  auto args = posix::own_arguments();
  std::vector<char*> argv;
  for (auto& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  if (!argv.empty() && argv.front()) argv.front() = const_cast<char*>(executable.c_str());
  GError* failure = nullptr;
  if (!g_spawn_async(nullptr, argv.data(), nullptr, G_SPAWN_DEFAULT, nullptr, nullptr, nullptr,
                     &failure)) {
    framework::log::error("framework", "failed to restart the application: {}", failure->message);
    g_error_free(failure);
  }
}

class GtkPlatform final : public framework::Platform {
 public:
  GtkPlatform()
      : runtime_(std::make_shared<gtk::GtkRuntime>()),
        others_([] { return posix::make_child_process(); }) {
    others_.on_relaunch(relaunch);
  }

  std::shared_ptr<framework::Runtime> runtime() override { return runtime_; }
  std::unique_ptr<framework::SingleInstanceFacility> single_instance(
      const std::string& identifier, framework::SecondInstanceCallback callback) override {
    return posix::make_single_instance(identifier, std::move(callback));
  }
  std::unique_ptr<framework::DeepLinkFacility> deep_link() override {
    return xdg::make_deep_link();
  }
  std::unique_ptr<framework::OpenerFacility> opener(framework::OpenerOptions options) override {
    return gtk::make_opener(options);
  }
  std::unique_ptr<framework::ChildProcessFacility> child_process() override {
    return others_.child_process();
  }
  std::unique_ptr<framework::ProcessControlFacility> process_control() override {
    return others_.process_control();
  }
  std::unique_ptr<framework::DialogFacility> dialog() override { return gtk::make_dialog(); }
  framework::Result<std::unique_ptr<framework::UpdaterFacility>> updater(
      const nlohmann::json& settings) override {
    return others_.updater(settings);
  }

 private:
  std::shared_ptr<gtk::GtkRuntime> runtime_;
  headless::HeadlessPlatform others_;
};

}  // namespace

std::shared_ptr<framework::Platform> make_desktop_platform() {
  return std::make_shared<GtkPlatform>();
}

}  // namespace quillmoor::platform
