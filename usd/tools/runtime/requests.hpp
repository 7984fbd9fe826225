#pragma once
// Turns one request line into one answer line: {"id", "op", "root" (the project folder), ...} to
// {"id", "ok": true, "answer"} or {"id", "ok": false, "status", "message"}.
#include <string>

#include "open_scene.hpp"

namespace usd::runtime {

class Requests {
 public:
  std::string answer(const std::string& line);

 private:
  SceneCache scenes_;
};

}  // namespace usd::runtime
