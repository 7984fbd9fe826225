// The desktop platform on Linux: the GTK event loop and windows, native dialogs, the opener and
// the relaunch after a restart; single instance, deep links and child processes are the POSIX and
// XDG facilities; the updater replaces the executable's own folder.
#include "platform/desktop_platform.hpp"
#include "platform/linux/gtk.backend.hpp"
#include "platform/linux/posix.process.hpp"
#include "platform/linux/posix.relaunch.hpp"
#include "platform/linux/posix.single_instance.hpp"
#include "platform/linux/posix.updater.hpp"
#include "platform/linux/xdg.deep_link.hpp"

namespace quillmoor::platform {

namespace {

class GtkPlatform final : public framework::Platform {
 public:
  GtkPlatform() : runtime_(std::make_shared<gtk::GtkRuntime>()) {
    (void)posix::executable_at_start();  // before an update can swap the folder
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
    return posix::make_child_process();
  }
  std::unique_ptr<framework::ProcessControlFacility> process_control() override {
    return framework::make_process_control(posix::relaunch_self);
  }
  std::unique_ptr<framework::DialogFacility> dialog() override { return gtk::make_dialog(); }
  framework::Result<std::unique_ptr<framework::UpdaterFacility>> updater(
      const nlohmann::json& settings) override {
    auto config = framework::read_updater_config(settings, posix::kUpdateTarget);
    if (!config) return framework::make_error(config.error());
    return posix::make_updater(std::move(config.value()),
                               posix::executable_at_start().parent_path());
  }

 private:
  std::shared_ptr<gtk::GtkRuntime> runtime_;
};

}  // namespace

std::shared_ptr<framework::Platform> make_desktop_platform() {
  return std::make_shared<GtkPlatform>();
}

}  // namespace quillmoor::platform
