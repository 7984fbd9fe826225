// The context of the desktop build: the whole compiled-in manifest with the embedded page.
#include "lib/app_lib.hpp"
#include "manifest/context.hpp"

namespace app_lib {

fw::Context desktop_context() {
  return quillmoor::manifest::build_context(quillmoor::manifest::embedded_asset_table());
}

}  // namespace app_lib
