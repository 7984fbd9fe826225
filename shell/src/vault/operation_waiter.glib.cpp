// The vault's waiter on Linux: the waiting thread keeps its GLib main context turning.
#include <glib.h>

#include <atomic>

#include "vault/operation_queue.hpp"

namespace quillmoor::vault {
namespace {

class MainContextWaiter final : public BlockingWaiter {
 public:
  MainContextWaiter() : context_{g_main_context_ref_thread_default()} {}
  ~MainContextWaiter() override { g_main_context_unref(context_); }

  void wait() override {
    if (g_main_context_acquire(context_)) {
      // This thread runs the context (the window's main loop): keep dispatching it. A command
      // dispatched here that uses the vault waits in a nested run of its own.
      while (!finished()) g_main_context_iteration(context_, TRUE);
      g_main_context_release(context_);
    } else {
      // Another thread runs this thread's context; there is nothing here to keep turning.
      BlockingWaiter::wait();
    }
  }

  void finish() override {
    BlockingWaiter::finish();
    // Wakes the waiter's iteration, or the next one if it is not blocked yet.
    g_main_context_wakeup(context_);
  }

 private:
  GMainContext* context_;
};

}  // namespace

std::shared_ptr<OperationWaiter> make_operation_waiter() {
  return std::make_shared<MainContextWaiter>();
}

}  // namespace quillmoor::vault
