// The context of the Windows build. Its window is the headless one, which loads no page, so the
// page is not embedded (the embedded assets are Brotli streams, and there is no Brotli decoder for
// this compiler yet): the context holds what the shell itself reads.
#include "lib/app_lib.hpp"

namespace app_lib {

fw::Context desktop_context() { return minimal_context(); }

}  // namespace app_lib
