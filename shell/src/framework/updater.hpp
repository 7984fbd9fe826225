#pragma once

#include "framework/facility.hpp"

namespace quillmoor::framework {

// The updater ("updater"): checks the release feed, downloads, verifies and installs.
class UpdaterFacility : public Facility {
 protected:
  UpdaterFacility() : Facility("updater") {}
};

}  // namespace quillmoor::framework
