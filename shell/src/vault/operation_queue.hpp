#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace quillmoor::vault {

// How the thread that hands an operation in waits for it: one waiter per operation.
class OperationWaiter {
 public:
  virtual ~OperationWaiter() = default;
  // Returns once `finish` has been called.
  virtual void wait() = 0;
  // Called once, by the queue's thread, when the operation has run.
  virtual void finish() = 0;
};

// Waits by blocking the thread.
class BlockingWaiter : public OperationWaiter {
 public:
  void wait() override;
  void finish() override;
  bool finished();

 private:
  std::mutex mutex_;
  std::condition_variable finished_;
  bool done_ = false;
};

// The platform's waiter. On Linux the waiting thread keeps dispatching its GLib main context, so a
// window keeps drawing through a slow save and a command that arrives meanwhile queues its
// operation behind instead of entering the vault halfway through another; elsewhere it blocks.
std::shared_ptr<OperationWaiter> make_operation_waiter();

// Runs operations one at a time, in the order they were handed in, on a thread of its own.
class OperationQueue {
 public:
  using MakeWaiter = std::function<std::shared_ptr<OperationWaiter>()>;
  explicit OperationQueue(MakeWaiter make_waiter = make_operation_waiter);
  ~OperationQueue();
  OperationQueue(const OperationQueue&) = delete;
  OperationQueue& operator=(const OperationQueue&) = delete;

  // Returns once the operation has run, after every one handed in before it. An exception it
  // throws is thrown here.
  void run(std::function<void()> operation);

  // True while no operation is waiting or running.
  bool idle();

 private:
  struct Completion;
  struct Job {
    std::function<void()> operation;
    std::shared_ptr<Completion> completion;
  };

  void work();

  MakeWaiter make_waiter_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Job> jobs_;
  bool running_ = false;
  bool stopping_ = false;
  std::thread worker_;  // last: it starts once the members above exist
};

}  // namespace quillmoor::vault
