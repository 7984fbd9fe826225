#pragma once
#include <pthread.h>

#include <exception>
#include <fstream>
#include <functional>
#include <iterator>
#include <stdexcept>
#include <string>

#include "layer/layer.hpp"

namespace usd::test {

// How many specs, fields or layers the tests of very large inputs make.
inline constexpr size_t kMany = 100000;

// The value of field `name` at `path` in a layer; throws when nothing stands at the path or the
// field is missing.
inline const Value& field(const Layer& l, const char* path, const char* name) {
  const Spec* spec = l.spec(*Path::parse(path));
  if (!spec) throw std::runtime_error(std::string("no spec ") + path);
  const Value* v = spec->field(name);
  if (!v) throw std::runtime_error(std::string("no field ") + name);
  return *v;
}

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
