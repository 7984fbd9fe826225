#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "framework/result.hpp"

namespace quillmoor::framework {

class AppHandle;

// Where an IPC call came from, as the window backend saw it.
struct InvokeOrigin {
  std::string window_label;   // label of the calling window, e.g. "main"
  std::string webview_label;  // label of the calling web view (same as the window's for one view)
  std::string url;            // address of the calling document
  bool top_frame = true;      // false for a call from a sub-frame
  bool local = false;  // true only for content served from the embedded assets in the top frame
};

// The payload of an IPC call: a JSON value (normally an object of arguments) or raw bytes.
using InvokeBody = std::variant<nlohmann::json, std::vector<std::uint8_t>>;

struct IpcRequest {
  std::string command;  // the application's command name, or "plugin:<area>|<command>"
  InvokeBody body = nlohmann::json::object();
  InvokeOrigin origin;
};

// The answer to an IPC call: a JSON value on success, a rejection (a JSON string for this
// framework's own texts) otherwise.
struct IpcResponse {
  bool ok = true;
  nlohmann::json value;
};
using IpcReply = std::function<void(IpcResponse)>;

// Scope lists that the access control hands to an admitted facility command.
struct ScopeRules {
  nlohmann::json allow = nlohmann::json::array();
  nlohmann::json deny = nlohmann::json::array();
};
struct Authorization {
  std::optional<ScopeRules> command_scope;
  std::optional<ScopeRules> global_scope;
};

// The access-control hook: the router asks it before every dispatch. A rejection's text goes to
// the page unchanged (normally "Command {} not allowed by ACL").
class AccessControl {
 public:
  virtual ~AccessControl() = default;
  virtual Result<Authorization> authorize(std::string_view command,
                                          const InvokeOrigin& origin) const = 0;
};

// The default when the context brings no access control: the application's own commands for local
// content only, and no facility command at all.
class LocalContentOnly final : public AccessControl {
 public:
  Result<Authorization> authorize(std::string_view command,
                                  const InvokeOrigin& origin) const override;
};

std::string not_allowed_text(std::string_view command);  // "Command {} not allowed by ACL"

// One IPC call being handled: its name, its arguments through the framework's reader, and the
// means to answer exactly once.
class Invoke {
 public:
  Invoke(const AppHandle& app, IpcRequest request, Authorization authorization, IpcReply reply);
  ~Invoke();
  Invoke(const Invoke&) = delete;
  Invoke& operator=(const Invoke&) = delete;

  const std::string& command() const { return request_.command; }
  const InvokeBody& body() const { return request_.body; }
  // The arguments object; empty when the call sent none (or a bytes payload).
  const nlohmann::json& arguments() const;
  const InvokeOrigin& origin() const { return request_.origin; }
  const Authorization& authorization() const { return authorization_; }
  const AppHandle& app() const { return *app_; }

  // Reads one argument with the framework's rejection texts:
  //  "command {} expected a value for key {} but the IPC call used a bytes payload",
  //  "command {} missing required key {}",
  //  "invalid args `{key}` for command `{cmd}`: {reader text}".
  // Supported types: std::string, bool, std::int64_t, std::int32_t, std::uint64_t, std::uint32_t,
  // std::uint16_t, double, nlohmann::json (any value but null).
  template <class T>
  Result<T> arg(std::string_view key) const;

  void resolve(nlohmann::json value);
  void reject(std::string message);  // answered as a JSON string
  void reject_value(nlohmann::json value);
  bool answered() const { return answered_; }
  // For an answer that comes later: takes the reply out (the Invoke then counts as answered).
  IpcReply detach_reply();

 private:
  Result<const nlohmann::json*> lookup(std::string_view key) const;
  Error mismatch(std::string_view key, std::string_view expected) const;

  std::unique_ptr<AppHandle> app_;
  IpcRequest request_;
  Authorization authorization_;
  IpcReply reply_;
  bool answered_ = false;
};

template <>
Result<std::string> Invoke::arg<std::string>(std::string_view key) const;
template <>
Result<bool> Invoke::arg<bool>(std::string_view key) const;
template <>
Result<double> Invoke::arg<double>(std::string_view key) const;
template <>
Result<nlohmann::json> Invoke::arg<nlohmann::json>(std::string_view key) const;
template <>
Result<std::int64_t> Invoke::arg<std::int64_t>(std::string_view key) const;
template <>
Result<std::int32_t> Invoke::arg<std::int32_t>(std::string_view key) const;
template <>
Result<std::uint64_t> Invoke::arg<std::uint64_t>(std::string_view key) const;
template <>
Result<std::uint32_t> Invoke::arg<std::uint32_t>(std::string_view key) const;
template <>
Result<std::uint16_t> Invoke::arg<std::uint16_t>(std::string_view key) const;

// The application's command handler: answers and returns true for the commands it knows, returns
// false (without answering) for any other name.
using CommandHandler = std::function<bool(Invoke&)>;
// A facility's command, registered under its full key ("plugin:dialog|open").
using FacilityCommand = std::function<void(Invoke&)>;

// The IPC router: access check, then a facility command by key, then the application's handler,
// then "Command {} not found". Runs on the main thread.
class IpcRouter {
 public:
  void set_access_control(std::shared_ptr<const AccessControl> access_control);
  void set_command_handler(CommandHandler handler);
  void add_facility_command(std::string key, FacilityCommand command);

  void route(const AppHandle& app, IpcRequest request, IpcReply reply) const;

 private:
  std::shared_ptr<const AccessControl> access_control_ = std::make_shared<LocalContentOnly>();
  CommandHandler handler_;
  std::map<std::string, FacilityCommand, std::less<>> facility_commands_;
};

}  // namespace quillmoor::framework
