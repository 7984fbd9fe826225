#pragma once
// Composition diagnostics: problems that composition works around (missing layers, cycles,
// unresolved targets), each reported once.
#include <string>
#include <unordered_set>
#include <vector>

namespace usd {

class Diagnostics {
 public:
  // Records the message unless one with the same key was recorded before.
  void add(const std::string& key, std::string message) {
    if (keys_.insert(key).second) messages_.push_back(std::move(message));
  }
  const std::vector<std::string>& messages() const { return messages_; }

 private:
  std::unordered_set<std::string> keys_;
  std::vector<std::string> messages_;
};

}  // namespace usd
