#include "lib/sidecar.hpp"

#include <fmt/format.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <nlohmann/json.hpp>
#include <thread>

#include "framework/log.hpp"
#include "framework/random.hpp"

namespace app_lib {
namespace {

constexpr std::string_view kReadyPrefix = "PORT=";
constexpr std::string_view kTokenMask = "<token>";

// The shell never writes the token to its log.
std::string redact(std::string_view text, const std::string& token) {
  std::string result(text);
  if (token.empty()) return result;
  for (auto at = result.find(token); at != std::string::npos;
       at = result.find(token, at + kTokenMask.size()))
    result.replace(at, token.size(), kTokenMask);
  return result;
}

bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

// The code point that starts at `at` in valid UTF-8, and its length.
char32_t decode_at(std::string_view text, std::size_t at, std::size_t& length) {
  auto byte = static_cast<unsigned char>(text[at]);
  if (byte < 0x80) {
    length = 1;
    return byte;
  }
  length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : 2;
  char32_t c = byte & (0x3F >> (length - 1));
  for (std::size_t i = 1; i < length; ++i)
    c = (c << 6) | (static_cast<unsigned char>(text[at + i]) & 0x3F);
  return c;
}

fw::Result<std::filesystem::path> resource_folder(const fw::AppHandle& app, const char* name) {
  auto folder = app.path().resource_dir();
  if (!folder) return fw::make_error("resource dir: " + folder.error());
  return folder.value() / name;
}

}  // namespace

std::string SidecarInfo::to_json() const {
  return fmt::format("{{\"port\":{},\"token\":{}}}", port, nlohmann::json(token).dump());
}

std::string make_token() { return fw::random_hex(32); }

std::optional<std::uint16_t> parse_port(std::string_view digits) {
  if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
  if (digits.empty()) return std::nullopt;
  std::uint32_t value = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint32_t>(c - '0');
    if (value > 65535) return std::nullopt;
  }
  return static_cast<std::uint16_t>(value);
}

std::string decode_lossy(std::string_view bytes) {
  static constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
  std::string text;
  text.reserve(bytes.size());
  std::size_t at = 0;
  while (at < bytes.size()) {
    auto lead = static_cast<unsigned char>(bytes[at]);
    if (lead < 0x80) {
      text.push_back(static_cast<char>(lead));
      ++at;
      continue;
    }
    // Well-formed sequences per the Unicode table; a maximal invalid prefix becomes one U+FFFD.
    std::size_t length = 0;
    unsigned char low = 0x80, high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3;
      if (lead == 0xE0) low = 0xA0;
      if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4;
      if (lead == 0xF0) low = 0x90;
      if (lead == 0xF4) high = 0x8F;
    }
    if (length == 0) {
      text.append(kReplacement);
      ++at;
      continue;
    }
    std::size_t valid = 1;
    while (valid < length && at + valid < bytes.size()) {
      auto next = static_cast<unsigned char>(bytes[at + valid]);
      unsigned char lower = valid == 1 ? low : 0x80, upper = valid == 1 ? high : 0xBF;
      if (next < lower || next > upper) break;
      ++valid;
    }
    if (valid == length) {
      text.append(bytes.substr(at, length));
    } else {
      text.append(kReplacement);
    }
    at += valid;
  }
  return text;
}

std::string_view trim_end(std::string_view text) {
  while (!text.empty()) {
    std::size_t start = text.size() - 1;
    while (start > 0 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
    std::size_t length = 0;
    if (!is_white_space(decode_at(text, start, length))) break;
    text = text.substr(0, start);
  }
  return text;
}

std::string_view trim(std::string_view text) {
  text = trim_end(text);
  while (!text.empty()) {
    std::size_t length = 0;
    if (!is_white_space(decode_at(text, 0, length))) break;
    text.remove_prefix(length);
  }
  return text;
}

fw::Result<void> start_sidecar(const fw::AppHandle& app) {
  std::string token = make_token();
  auto* processes = app.facility<fw::ChildProcessFacility>();
  if (processes == nullptr) return fw::make_error("no child-process facility");
  auto program = processes->resolve_sidecar(kAgentProgram);
  if (!program) return fw::make_error(program.error());

  fw::Command command;
  command.program = program.value();
  command.env.emplace_back("QUILLMOOR_SIDECAR_TOKEN", token);
  command.env.emplace_back("QUILLMOOR_PARENT_PID", std::to_string(::getpid()));
  // The resource folder is asked afresh for each variable.
  for (auto [variable, folder] : {std::pair{"QUILLMOOR_TEMPLATES_DIR", "templates"},
                                  std::pair{"QUILLMOOR_SPATIAL_VIDEO_DIR", "spatial-video"},
                                  std::pair{"QUILLMOOR_USD_RUNTIME_DIR", "usd-runtime"}}) {
    auto path = resource_folder(app, folder);
    if (!path) return fw::make_error(path.error());
    command.env.emplace_back(variable, path->string());
  }
  command.args = {"--port", "0"};

  auto spawned = processes->spawn(command);
  if (!spawned) return fw::make_error(spawned.error());

  {
    auto handle = app.state<Sidecar>().lock();
    *handle = std::move(spawned->handle);
  }
  std::thread(watch_sidecar_output, app, spawned->events, std::move(token)).detach();
  return fw::success();
}

void watch_sidecar_output(fw::AppHandle app, std::shared_ptr<fw::CommandEvents> events,
                          std::string token) {
  namespace log = fw::log;
  while (auto event = events->receive()) {
    switch (event->kind) {
      case fw::CommandEvent::Kind::Stdout: {
        std::string line = decode_lossy(event->bytes);
        std::string_view trimmed = trim(line);
        if (trimmed.substr(0, kReadyPrefix.size()) == kReadyPrefix) {
          auto port = parse_port(trimmed.substr(kReadyPrefix.size()));
          if (!port) break;  // a malformed readiness line is dropped without a record
          log::info(kSidecarTarget, "ready on 127.0.0.1:{}", *port);
          SidecarInfo info{*port, token};
          {
            auto state = app.state<SidecarState>().lock();
            *state = info;
          }
          (void)app.emit(kSidecarReadyEvent, info.to_json());
          break;
        }
        log::info(kSidecarTarget, "{}", redact(trim_end(line), token));
        break;
      }
      case fw::CommandEvent::Kind::Stderr:
        log::warn(kSidecarTarget, "{}", redact(trim_end(decode_lossy(event->bytes)), token));
        break;
      case fw::CommandEvent::Kind::Error:
        break;
      case fw::CommandEvent::Kind::Terminated:
        log::warn(kSidecarTarget, "terminated: {}", fw::debug_text(event->terminated));
        break;
    }
  }
}

void kill_sidecar_tree(const fw::AppHandle& app, std::unique_ptr<fw::ChildHandle> handle) {
  if (!handle) return;
  if (auto* processes = app.facility<fw::ChildProcessFacility>())
    (void)processes->kill_tree(*handle);
  (void)handle->kill();
}

}  // namespace app_lib
