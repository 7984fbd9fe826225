#pragma once

#include "asset_table.hpp"
#include "framework/context.hpp"

namespace quillmoor::manifest {

// Assembles the compiled-in description of the application: configuration, the embedded front
// end behind the asset protocol, package information and the access control. Called once per
// process, on the context thread; a constant of the build that does not parse throws.
framework::Context build_context(AssetTable assets);

}  // namespace quillmoor::manifest
