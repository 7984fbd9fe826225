// The vault's waiter where the event loop needs no turning while a store call runs (Windows): the
// waiting thread blocks, and a command that arrives meanwhile queues behind.
#include "vault/operation_queue.hpp"

namespace quillmoor::vault {

std::shared_ptr<OperationWaiter> make_operation_waiter() {
  return std::make_shared<BlockingWaiter>();
}

}  // namespace quillmoor::vault
