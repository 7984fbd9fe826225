#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "framework/app.hpp"

namespace quillmoor::framework {

// A page channel handed over as a command argument ("__CHANNEL__:<id>"). Messages are sent from
// any thread and reach the calling window in the order they were sent.
class Channel {
 public:
  Channel(AppHandle app, std::string window_label, std::uint64_t id)
      : app_(std::move(app)), window_label_(std::move(window_label)), id_(id) {}

  void send(const nlohmann::json& message) const;

 private:
  AppHandle app_;
  std::string window_label_;
  std::uint64_t id_;
};

// The channel named by the call's argument `key`, or nothing when the argument is absent or not
// a channel.
std::optional<Channel> channel_argument(const Invoke& invoke, const char* key);

}  // namespace quillmoor::framework
