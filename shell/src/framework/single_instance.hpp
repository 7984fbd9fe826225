#pragma once

#include <functional>
#include <string>
#include <vector>

#include "framework/facility.hpp"

namespace quillmoor::framework {

using SecondInstanceCallback = std::function<void(
    const AppHandle&, const std::vector<std::string>& args, const std::string& cwd)>;

// The single-instance guard ("single-instance"). Its initialisation (first of all facilities)
// hands a second launch to the running instance and ends the process with code 0.
class SingleInstanceFacility : public Facility {
 public:
  // From the backend, on the main thread: a later launch arrived. Lets the deep-link facility
  // look at the arguments, then calls the callback.
  void deliver_second_launch(const AppHandle& app, const std::vector<std::string>& args,
                             const std::string& cwd);

 protected:
  explicit SingleInstanceFacility(SecondInstanceCallback callback)
      : Facility("single-instance"), callback_(std::move(callback)) {}

 private:
  SecondInstanceCallback callback_;
};

}  // namespace quillmoor::framework
