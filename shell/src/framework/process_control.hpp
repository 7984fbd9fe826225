#pragma once

#include "framework/facility.hpp"

namespace quillmoor::framework {

// Process control ("process"): restart and exit for the page; the relaunch after a restart.
class ProcessControlFacility : public Facility {
 public:
  // Starts a new instance of this program with the same arguments (called after the Exit event).
  Result<void> relaunch() { return relaunch_impl(); }

 protected:
  ProcessControlFacility() : Facility("process") {}
  Result<void> initialize_impl(const AppHandle& app) override;  // registers restart and exit
  virtual Result<void> relaunch_impl() = 0;
};

}  // namespace quillmoor::framework
