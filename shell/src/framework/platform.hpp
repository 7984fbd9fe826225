#pragma once

#include <memory>
#include <nlohmann/json.hpp>

#include "framework/child_process.hpp"
#include "framework/deep_link.hpp"
#include "framework/dialog.hpp"
#include "framework/opener.hpp"
#include "framework/process_control.hpp"
#include "framework/runtime.hpp"
#include "framework/single_instance.hpp"
#include "framework/updater.hpp"

namespace quillmoor::framework {

// Everything platform-specific that the application is assembled from: the runtime (event loop,
// windows) and a maker for each facility. `app_lib::run` asks it in the documented order.
class Platform {
 public:
  virtual ~Platform() = default;
  virtual std::shared_ptr<Runtime> runtime() = 0;
  virtual std::unique_ptr<SingleInstanceFacility> single_instance(
      const std::string& identifier, SecondInstanceCallback callback) = 0;
  virtual std::unique_ptr<DeepLinkFacility> deep_link() = 0;
  virtual std::unique_ptr<OpenerFacility> opener(OpenerOptions options) = 0;
  virtual std::unique_ptr<ChildProcessFacility> child_process() = 0;
  virtual std::unique_ptr<ProcessControlFacility> process_control() = 0;
  virtual std::unique_ptr<DialogFacility> dialog() = 0;
  // Settings: the configuration's "updater" plug-in value. An error when no updater can be made;
  // a platform without an updater keeps this answer.
  virtual Result<std::unique_ptr<UpdaterFacility>> updater(const nlohmann::json& settings) {
    (void)settings;
    return make_error("no updater on this platform");
  }
};

}  // namespace quillmoor::framework
