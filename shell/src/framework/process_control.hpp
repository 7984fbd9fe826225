#pragma once

#include <functional>
#include <memory>

#include "framework/facility.hpp"

namespace quillmoor::framework {

// Process control ("process"): restart and exit for the page; the relaunch after a restart.
class ProcessControlFacility : public Facility {
 public:
  // Starts a new instance of this program (called after the Exit event of a restart).
  Result<void> relaunch() { return relaunch_impl(); }

 protected:
  ProcessControlFacility() : Facility("process") {}
  Result<void> initialize_impl(const AppHandle& app) override;  // registers restart and exit
  virtual Result<void> relaunch_impl() = 0;
};

// Process control whose relaunch is `relaunch` (the platform's way to start this program again).
std::unique_ptr<ProcessControlFacility> make_process_control(
    std::function<Result<void>()> relaunch);

}  // namespace quillmoor::framework
