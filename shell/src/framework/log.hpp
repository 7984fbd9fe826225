#pragma once

#include <fmt/format.h>

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "framework/facility.hpp"

// The one log of the process. Every record carries a target; outputs are standard output and,
// once the log facility has initialised, a file readable only by the user in the log folder.
namespace quillmoor::framework::log {

enum class Level { Error = 0, Warn = 1, Info = 2, Debug = 3, Trace = 4 };

struct Record {
  Level level;
  std::string target;
  std::string message;
};

// Records above `max_level` (more verbose) are dropped. Until the facility sets it, Info.
void set_max_level(Level max_level);
bool enabled(Level level);

void write(Level level, std::string_view target, std::string_view message);
void flush();

// Opens (creating with mode 0600) the log file. Used by the log facility at initialisation.
Result<void> open_file(const std::filesystem::path& file);

// Extra observers of every written record (tests, diagnostics). Returns an id for removal.
using Observer = std::function<void(const Record&)>;
int add_observer(Observer observer);
void remove_observer(int id);

template <class... Args>
void error(std::string_view target, fmt::format_string<Args...> format, Args&&... args) {
  if (enabled(Level::Error))
    write(Level::Error, target, fmt::format(format, std::forward<Args>(args)...));
}
template <class... Args>
void warn(std::string_view target, fmt::format_string<Args...> format, Args&&... args) {
  if (enabled(Level::Warn))
    write(Level::Warn, target, fmt::format(format, std::forward<Args>(args)...));
}
template <class... Args>
void info(std::string_view target, fmt::format_string<Args...> format, Args&&... args) {
  if (enabled(Level::Info))
    write(Level::Info, target, fmt::format(format, std::forward<Args>(args)...));
}
template <class... Args>
void debug(std::string_view target, fmt::format_string<Args...> format, Args&&... args) {
  if (enabled(Level::Debug))
    write(Level::Debug, target, fmt::format(format, std::forward<Args>(args)...));
}

// The log facility: sets the level and opens `<log folder>/<product name>.log` when it initialises.
class LogFacility final : public Facility {
 public:
  explicit LogFacility(Level max_level);

 protected:
  Result<void> initialize_impl(const AppHandle& app) override;

 private:
  Level max_level_;
};

}  // namespace quillmoor::framework::log
