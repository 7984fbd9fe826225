#pragma once

#include <memory>
#include <mutex>
#include <typeindex>
#include <utility>
#include <vector>

namespace quillmoor::framework {

// One value behind its own mutex: the shape of every managed state object.
template <class T>
class Guarded {
 public:
  template <class... Args>
  explicit Guarded(Args&&... args) : value_(std::forward<Args>(args)...) {}

  class Lock {
   public:
    explicit Lock(Guarded& owner) : lock_(owner.mutex_), value_(owner.value_) {}
    T& operator*() { return value_; }
    T* operator->() { return &value_; }

   private:
    std::unique_lock<std::mutex> lock_;
    T& value_;
  };

  Lock lock() { return Lock(*this); }

 private:
  std::mutex mutex_;
  T value_;
};

// Managed state: objects registered once, in order, looked up by type, alive as long as the
// application (every handle shares them).
class StateRegistry {
 public:
  template <class T>
  void manage(std::shared_ptr<T> object) {
    entries_.push_back(
        {std::type_index(typeid(T)), std::static_pointer_cast<void>(std::move(object))});
  }

  template <class T>
  T* find() const {
    for (const auto& entry : entries_) {
      if (entry.type == std::type_index(typeid(T))) return static_cast<T*>(entry.object.get());
    }
    return nullptr;
  }

  // Registration order of the managed types.
  std::vector<std::type_index> types() const {
    std::vector<std::type_index> result;
    for (const auto& entry : entries_) result.push_back(entry.type);
    return result;
  }

 private:
  struct Entry {
    std::type_index type;
    std::shared_ptr<void> object;
  };
  std::vector<Entry> entries_;
};

}  // namespace quillmoor::framework
