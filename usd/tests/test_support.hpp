#pragma once
#include <pthread.h>

#include <exception>
#include <fstream>
#include <functional>
#include <iterator>
#include <stdexcept>
#include <string>

namespace usd::test {

inline std::string fixturePath(const std::string& name) {
  return std::string(USD_FIXTURES) + "/" + name;
}

inline std::string readFixture(const std::string& name) {
  std::ifstream in(fixturePath(name), std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Runs fn on a thread with a stack of `bytes`, far smaller than the usual 8 MB, and rethrows what
// it throws: a reader whose stack use grew with what it reads would crash on it.
inline void onSmallStack(size_t bytes, const std::function<void()>& fn) {
  struct Call {
    const std::function<void()>* fn;
    std::exception_ptr thrown;
  } call{&fn, nullptr};
  auto run = [](void* arg) -> void* {
    auto* c = static_cast<Call*>(arg);
    try {
      (*c->fn)();
    } catch (...) {
      c->thrown = std::current_exception();
    }
    return nullptr;
  };
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, bytes);
  pthread_t thread;
  int failed = pthread_create(&thread, &attr, run, &call);
  pthread_attr_destroy(&attr);
  if (failed) throw std::runtime_error("cannot start a thread");
  pthread_join(thread, nullptr);
  if (call.thrown) std::rethrow_exception(call.thrown);
}

}  // namespace usd::test
