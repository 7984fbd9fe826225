/*
 * Hands operations from calling threads to a single worker and holds each caller until its own has
 * run. run() queues a job with a shared Completion and waits on its waiter; work() takes jobs from
 * the front, runs each with mutex_ released, and keeps an exception for run() to rethrow. An
 * operation must not call run() on the same queue, since the worker would wait for itself.
 */
#include "vault/operation_queue.hpp"

#include <exception>
#include <utility>

namespace quillmoor::vault {

void BlockingWaiter::wait() {
  std::unique_lock lock{mutex_};
  finished_.wait(lock, [this] { return done_; });
}

void BlockingWaiter::finish() {
  {
    std::lock_guard lock{mutex_};
    done_ = true;
  }
  finished_.notify_all();
}

bool BlockingWaiter::finished() {
  std::lock_guard lock{mutex_};
  return done_;
}

// Shared by the waiting thread and the worker, which may still be finishing the waiter when the
// waiting thread has already returned.
struct OperationQueue::Completion {
  std::shared_ptr<OperationWaiter> waiter;
  std::exception_ptr failure;
};

OperationQueue::OperationQueue(MakeWaiter make_waiter)
    : make_waiter_{std::move(make_waiter)}, worker_{[this] { work(); }} {}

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
  auto completion = std::make_shared<Completion>();
  completion->waiter = make_waiter_();
  {
    std::lock_guard lock{mutex_};
    jobs_.push_back({std::move(operation), completion});
  }
  wake_.notify_one();
  completion->waiter->wait();
  if (completion->failure) std::rethrow_exception(completion->failure);
}

void OperationQueue::work() {
  std::unique_lock lock{mutex_};
  while (true) {
    wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
    // Leaves only when nothing is queued, so a stop still runs the jobs handed in before it.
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
    // Destroys the captures while the caller still waits, as they may refer to its stack.
    job.operation = nullptr;

    lock.lock();
    // Cleared before finish(), so a caller back from run() does not find its own job in idle().
    running_ = false;
    job.completion->waiter->finish();
  }
}

}  // namespace quillmoor::vault
