/*
 * Carries a page's call from request to reply. The router asks the access control first, then
 * wraps the request, the granted authorization and the reply in one Invoke, and hands that to a
 * facility command found by its full name or, failing that, to the application's handler. Handlers
 * read arguments through typed readers that share one key lookup and return failures as text,
 * which the handler can pass to the page by rejecting. A single answered flag in the Invoke lets
 * the first answer through and drops later ones.
 */
#include "framework/ipc.hpp"

#include <fmt/format.h>

#include <limits>

#include "framework/app.hpp"

namespace quillmoor::framework {
namespace {

constexpr std::string_view kFacilityPrefix = "plugin:";

// How the JSON reader names the value it found ("integer `5`", "string \"x\"", "null", ...).
std::string describe_found(const nlohmann::json& value) {
  switch (value.type()) {
    case nlohmann::json::value_t::null:
      return "null";
    case nlohmann::json::value_t::boolean:
      return fmt::format("boolean `{}`", value.get<bool>());
    case nlohmann::json::value_t::number_integer:
      return fmt::format("integer `{}`", value.get<std::int64_t>());
    case nlohmann::json::value_t::number_unsigned:
      return fmt::format("integer `{}`", value.get<std::uint64_t>());
    case nlohmann::json::value_t::number_float:
      return fmt::format("floating point `{}`", value.dump());
    case nlohmann::json::value_t::string:
      // dump() adds the quotes and escapes, so the value x is shown as "x".
      return fmt::format("string {}", value.dump());
    case nlohmann::json::value_t::array:
      return "sequence";
    case nlohmann::json::value_t::object:
      return "map";
    default:
      return "value";
  }
}

template <class Int>
constexpr std::string_view integer_name() {
  if constexpr (std::is_same_v<Int, std::int64_t>) return "i64";
  if constexpr (std::is_same_v<Int, std::int32_t>) return "i32";
  if constexpr (std::is_same_v<Int, std::uint64_t>) return "u64";
  if constexpr (std::is_same_v<Int, std::uint32_t>) return "u32";
  if constexpr (std::is_same_v<Int, std::uint16_t>) return "u16";
  return "integer";
}

}  // namespace

std::string not_allowed_text(std::string_view command) {
  return fmt::format("Command {} not allowed by ACL", command);
}

Result<Authorization> LocalContentOnly::authorize(std::string_view command,
                                                  const InvokeOrigin& origin) const {
  // substr stops at the end of a shorter name, so a command such as "plug" compares unequal and
  // counts as the application's own.
  bool own_command = command.substr(0, kFacilityPrefix.size()) != kFacilityPrefix;
  // The empty Authorization carries no scopes, so a command that requires a scope list finds none
  // here.
  if (own_command && origin.local) return Authorization{};
  return make_error(not_allowed_text(command));
}

Invoke::Invoke(const AppHandle& app, IpcRequest request, Authorization authorization,
               IpcReply reply)
    : app_(std::make_unique<AppHandle>(app)),
      request_(std::move(request)),
      authorization_(std::move(authorization)),
      reply_(std::move(reply)) {}

// Defined here because the header only forward-declares AppHandle, and the unique_ptr needs the
// complete type to delete it.
Invoke::~Invoke() = default;

// Any body that is not a JSON object, such as an array or bytes, yields the shared empty object.
// Otherwise the reference points into this Invoke and must not outlive it.
const nlohmann::json& Invoke::arguments() const {
  static const nlohmann::json empty = nlohmann::json::object();
  const auto* json = std::get_if<nlohmann::json>(&request_.body);
  return json && json->is_object() ? *json : empty;
}

void Invoke::resolve(nlohmann::json value) {
  if (answered_) return;
  // Set before the reply runs, so a callback that comes back to this Invoke cannot answer a second
  // time.
  answered_ = true;
  reply_(IpcResponse{true, std::move(value)});
}

// The caller takes over the duty to answer. Setting the flag turns later resolve and reject calls
// into no-ops, so they never touch the moved-out reply.
IpcReply Invoke::detach_reply() {
  answered_ = true;
  return std::move(reply_);
}

void Invoke::reject(std::string message) { reject_value(nlohmann::json(std::move(message))); }

void Invoke::reject_value(nlohmann::json value) {
  if (answered_) return;
  answered_ = true;
  reply_(IpcResponse{false, std::move(value)});
}

// The pointer refers into request_.body and is valid only while this Invoke lives. A key that is
// present with a null value counts as found, so the typed readers report it as a wrong type and
// not as missing.
Result<const nlohmann::json*> Invoke::lookup(std::string_view key) const {
  if (std::holds_alternative<std::vector<std::uint8_t>>(request_.body)) {
    return make_error(
        fmt::format("command {} expected a value for key {} but the IPC call used a bytes payload",
                    request_.command, key));
  }
  const auto& json = std::get<nlohmann::json>(request_.body);
  if (json.is_object()) {
    auto found = json.find(std::string(key));
    if (found != json.end()) return &*found;
  }
  return make_error(fmt::format("command {} missing required key {}", request_.command, key));
}

// Call only after lookup(key) has succeeded: the result of the second lookup is used without a
// check.
Error Invoke::mismatch(std::string_view key, std::string_view expected) const {
  // The reader's own text, e.g. "invalid type: integer `5`, expected a string".
  const auto& value = *lookup(key).value();
  return make_error(fmt::format("invalid args `{}` for command `{}`: invalid type: {}, expected {}",
                                key, request_.command, describe_found(value), expected));
}

template <>
Result<std::string> Invoke::arg<std::string>(std::string_view key) const {
  auto value = lookup(key);
  if (!value) return make_error(value.error());
  if (!(*value)->is_string()) return mismatch(key, "a string");
  return (*value)->get<std::string>();
}

template <>
Result<bool> Invoke::arg<bool>(std::string_view key) const {
  auto value = lookup(key);
  if (!value) return make_error(value.error());
  if (!(*value)->is_boolean()) return mismatch(key, "a boolean");
  return (*value)->get<bool>();
}

template <>
Result<double> Invoke::arg<double>(std::string_view key) const {
  auto value = lookup(key);
  if (!value) return make_error(value.error());
  // Integers are accepted too, so 5 is read as 5.0.
  if (!(*value)->is_number()) return mismatch(key, "f64");
  return (*value)->get<double>();
}

template <>
Result<nlohmann::json> Invoke::arg<nlohmann::json>(std::string_view key) const {
  auto value = lookup(key);
  if (!value) return make_error(value.error());
  if ((*value)->is_null()) return mismatch(key, "any valid JSON value");
  return **value;
}

namespace {
template <class Int>
Result<Int> read_integer(const nlohmann::json& value) {
  // This test must come first, because is_number_integer() is also true for unsigned values. The
  // JSON parser stores non-negative integers as unsigned, so 70000 read as u16 lands here, exceeds
  // 65535 and gives "invalid value: integer `70000`, expected u16".
  if (value.is_number_unsigned()) {
    auto number = value.get<std::uint64_t>();
    if (number <= static_cast<std::uint64_t>(std::numeric_limits<Int>::max()))
      return static_cast<Int>(number);
    return make_error(
        fmt::format("invalid value: integer `{}`, expected {}", number, integer_name<Int>()));
  }
  if (value.is_number_integer()) {
    auto number = value.get<std::int64_t>();
    if constexpr (std::is_signed_v<Int>) {
      if (number >= std::numeric_limits<Int>::min() && number <= std::numeric_limits<Int>::max())
        return static_cast<Int>(number);
    } else {
      // The sign is checked before the cast; otherwise -1 would turn into a huge unsigned number.
      // It is refused as an invalid value.
      if (number >= 0 && static_cast<std::uint64_t>(number) <= std::numeric_limits<Int>::max())
        return static_cast<Int>(number);
    }
    return make_error(
        fmt::format("invalid value: integer `{}`, expected {}", number, integer_name<Int>()));
  }
  // Floats end here even when they are whole: 5.0 is an invalid type for every integer reader.
  return make_error(
      fmt::format("invalid type: {}, expected {}", describe_found(value), integer_name<Int>()));
}
}  // namespace

// read_integer knows neither key nor command, so each specialization adds both in front of its
// text.
#define QUILLMOOR_INTEGER_ARG(Int)                                                 \
  template <>                                                                      \
  Result<Int> Invoke::arg<Int>(std::string_view key) const {                       \
    auto value = lookup(key);                                                      \
    if (!value) return make_error(value.error());                                  \
    auto number = read_integer<Int>(**value);                                      \
    if (!number)                                                                   \
      return make_error(fmt::format("invalid args `{}` for command `{}`: {}", key, \
                                    request_.command, number.error()));            \
    return number.value();                                                         \
  }
QUILLMOOR_INTEGER_ARG(std::int64_t)
QUILLMOOR_INTEGER_ARG(std::int32_t)
QUILLMOOR_INTEGER_ARG(std::uint64_t)
QUILLMOOR_INTEGER_ARG(std::uint32_t)
QUILLMOOR_INTEGER_ARG(std::uint16_t)
#undef QUILLMOOR_INTEGER_ARG

void IpcRouter::set_access_control(std::shared_ptr<const AccessControl> access_control) {
  // A null pointer leaves the current control in place, which keeps access_control_ non-null for
  // route(), where it is dereferenced without a check.
  if (access_control) access_control_ = std::move(access_control);
}

void IpcRouter::set_command_handler(CommandHandler handler) { handler_ = std::move(handler); }

void IpcRouter::add_facility_command(std::string key, FacilityCommand command) {
  // Registering a key again replaces the earlier command.
  facility_commands_[std::move(key)] = std::move(command);
}

void IpcRouter::route(const AppHandle& app, IpcRequest request, IpcReply reply) const {
  auto authorization = access_control_->authorize(request.command, request.origin);
  if (!authorization) {
    // No Invoke exists yet, so the refusal goes straight to the reply.
    reply(IpcResponse{false, nlohmann::json(authorization.error())});
    return;
  }
  // The lookup has to precede the construction of the Invoke, which moves the request and its
  // command name away.
  auto facility_command = facility_commands_.find(request.command);
  // Lives only until route() returns. A command that answers later must take the reply out with
  // detach_reply() and must not keep a reference to the Invoke.
  Invoke invoke(app, std::move(request), std::move(authorization.value()), std::move(reply));
  if (facility_command != facility_commands_.end()) {
    facility_command->second(invoke);
    return;
  }
  // Stops facility names here, so the application's handler never sees one.
  if (invoke.command().substr(0, kFacilityPrefix.size()) == kFacilityPrefix) {
    // Admitted by the access control, but no facility of this build serves it.
    return invoke.reject(fmt::format("{} is not available in this build", invoke.command()));
  }
  // True ends the routing without a check that an answer was given; a missing handler is treated
  // like one that does not know the command.
  if (handler_ && handler_(invoke)) return;
  invoke.reject(fmt::format("Command {} not found", invoke.command()));
}

}  // namespace quillmoor::framework
