#include "vault/operation_queue.hpp"

#include <glib.h>

#include <atomic>
#include <exception>
#include <utility>

namespace quillmoor::vault {

// Shared by the waiting thread and the worker, which may still be waking the waiter's context
// when the waiter has already returned.
struct OperationQueue::Completion {
  explicit Completion(GMainContext* waiter) : context{waiter} {}
  ~Completion() { g_main_context_unref(context); }

  GMainContext* context;
  std::atomic<bool> done = false;
  std::exception_ptr failure;
  std::mutex mutex;
  std::condition_variable finished;
};

OperationQueue::OperationQueue() : worker_{[this] { work(); }} {}

OperationQueue::~OperationQueue() {
  {
    std::lock_guard lock{mutex_};
    stopping_ = true;
  }
  wake_.notify_one();
  worker_.join();
}

bool OperationQueue::idle() {
  std::lock_guard lock{mutex_};
  return jobs_.empty() && !running_;
}

void OperationQueue::run(std::function<void()> operation) {
  auto completion = std::make_shared<Completion>(g_main_context_ref_thread_default());
  {
    std::lock_guard lock{mutex_};
    jobs_.push_back({std::move(operation), completion});
  }
  wake_.notify_one();

  GMainContext* context = completion->context;
  if (g_main_context_acquire(context)) {
    // This thread runs the context (the window's main loop): keep dispatching it. A command
    // dispatched here that uses the vault waits in a nested run of its own.
    while (!completion->done.load()) g_main_context_iteration(context, TRUE);
    g_main_context_release(context);
  } else {
    // Another thread runs this thread's context; there is nothing here to keep turning.
    std::unique_lock lock{completion->mutex};
    completion->finished.wait(lock, [&] { return completion->done.load(); });
  }
  if (completion->failure) std::rethrow_exception(completion->failure);
}

void OperationQueue::work() {
  std::unique_lock lock{mutex_};
  while (true) {
    wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
    if (jobs_.empty()) return;
    Job job = std::move(jobs_.front());
    jobs_.pop_front();
    running_ = true;
    lock.unlock();

    try {
      job.operation();
    } catch (...) {
      job.completion->failure = std::current_exception();
    }
    job.operation = nullptr;

    lock.lock();
    running_ = false;
    auto& completion = *job.completion;
    {
      std::lock_guard finished{completion.mutex};
      completion.done.store(true);
    }
    completion.finished.notify_all();
    // Wakes the waiter's iteration, or the next one if it is not blocked yet.
    g_main_context_wakeup(completion.context);
  }
}

}  // namespace quillmoor::vault
