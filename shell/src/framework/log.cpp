/*
 * Sends each record that passes the level check to one process-wide logger and then to the
 * registered observers. The logger starts with standard output alone; the facility's
 * initialisation sets the level and adds the file. One mutex guards the logger, its sink list, the
 * observers and the current file path, while the maximum level is a separate atomic.
 */
#include "framework/log.hpp"

#include <fcntl.h>
#include <spdlog/pattern_formatter.h>
#include <spdlog/sinks/basic_file_sink.h>
#include <spdlog/sinks/stdout_sinks.h>
#include <spdlog/spdlog.h>
#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <atomic>
#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>

#include "framework/app.hpp"

namespace quillmoor::framework::log {
namespace {

struct LogState {
  std::mutex mutex;
  std::shared_ptr<spdlog::logger> logger;
  std::map<int, Observer> observers;
  int next_observer = 1;
  std::filesystem::path file;
  std::shared_ptr<spdlog::sinks::sink> file_sink;
};

LogState& state() {
  static LogState* instance = [] {
    auto* created = new LogState();  // lives for the whole process: threads may log during exit
    created->logger = std::make_shared<spdlog::logger>(
        "quillmoor", std::make_shared<spdlog::sinks::stdout_sink_mt>());
    created->logger->set_pattern("[%Y-%m-%dT%H:%M:%S.%fZ][%l]%v", spdlog::pattern_time_type::utc);
    // The logger itself lets every level through, so g_max_level alone decides what is written.
    created->logger->set_level(spdlog::level::trace);
    created->logger->flush_on(
        spdlog::level::info);  // records reach the file even if the process is killed
    return created;
  }();
  return *instance;
}

// Kept outside the mutex so that enabled() can be asked without taking the lock.
std::atomic<int> g_max_level{static_cast<int>(Level::Info)};

spdlog::level::level_enum to_spdlog(Level level) {
  switch (level) {
    case Level::Error:
      return spdlog::level::err;
    case Level::Warn:
      return spdlog::level::warn;
    case Level::Info:
      return spdlog::level::info;
    case Level::Debug:
      return spdlog::level::debug;
    case Level::Trace:
      return spdlog::level::trace;
  }
  return spdlog::level::info;
}

}  // namespace

void set_max_level(Level max_level) { g_max_level.store(static_cast<int>(max_level)); }

// A lower number is more severe: with the maximum at Info (2), Warn (1) passes and Debug (3) is
// dropped.
bool enabled(Level level) { return static_cast<int>(level) <= g_max_level.load(); }

void write(Level level, std::string_view target, std::string_view message) {
  if (!enabled(level)) return;
  auto& log_state = state();
  std::map<int, Observer> observers;
  {
    std::lock_guard lock(log_state.mutex);
    // The message is passed as an argument, so braces in it are not read as format fields. The
    // lock is held because open_file() changes the sink list.
    log_state.logger->log(to_spdlog(level), "[{}] {}", target, message);
    // Observers are copied here and called after the lock is released, so one may log or add and
    // remove observers without deadlocking. One that is removed meanwhile can still receive this
    // record.
    observers = log_state.observers;
  }
  if (!observers.empty()) {
    Record record{level, std::string(target), std::string(message)};
    for (auto& [id, observer] : observers) observer(record);
  }
}

void flush() {
  auto& log_state = state();
  std::lock_guard lock(log_state.mutex);
  log_state.logger->flush();
}

Result<void> open_file(const std::filesystem::path& file) {
  auto& log_state = state();
  std::lock_guard lock(log_state.mutex);
  // Asking again for the current path changes nothing and adds no second sink.
  if (log_state.file == file) return success();
  std::error_code ec;
  std::filesystem::create_directories(file.parent_path(), ec);
  if (ec)
    return make_error(fmt::format("cannot create the log folder {}: {}",
                                  file.parent_path().string(), ec.message()));
#ifndef _WIN32
  // Create the file readable only by the user before the sink opens it; tighten an existing one.
  // (On Windows the file takes the access list of the user's own data folder.)
  int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (fd < 0)
    return make_error(
        fmt::format("cannot open the log file {}: {}", file.string(), std::strerror(errno)));
  ::fchmod(fd, 0600);
  ::close(fd);
#endif
  try {
    // Opens for appending (false means no truncation) and throws on failure. This happens before
    // the old sink is removed, so a failed switch leaves the previous log file in use.
    auto sink = std::make_shared<spdlog::sinks::basic_file_sink_mt>(file.string(), false);
    // set_pattern() in state() reached only the sinks present at that time, so this one needs its
    // own formatter; keep the two patterns equal.
    sink->set_formatter(std::make_unique<spdlog::pattern_formatter>(
        "[%Y-%m-%dT%H:%M:%S.%fZ][%l]%v", spdlog::pattern_time_type::utc));
    auto& sinks = log_state.logger->sinks();
    // On the first call file_sink is null and matches no sink, so standard output stays.
    std::erase(sinks, log_state.file_sink);  // one log file at a time
    sinks.push_back(sink);
    log_state.file_sink = sink;
    log_state.file = file;
  } catch (const spdlog::spdlog_ex& ex) {
    return make_error(ex.what());
  }
  return success();
}

int add_observer(Observer observer) {
  auto& log_state = state();
  std::lock_guard lock(log_state.mutex);
  // Ids count up and are not reused after a removal.
  int id = log_state.next_observer++;
  log_state.observers.emplace(id, std::move(observer));
  return id;
}

void remove_observer(int id) {
  auto& log_state = state();
  std::lock_guard lock(log_state.mutex);
  log_state.observers.erase(id);
}

LogFacility::LogFacility(Level max_level) : Facility("log"), max_level_(max_level) {}

Result<void> LogFacility::initialize_impl(const AppHandle& app) {
  set_max_level(max_level_);
  auto folder = app.path().app_log_dir();
  if (!folder) return make_error(folder.error());
  return open_file(folder.value() / (app.context().config.product_name.empty()
                                         ? std::string("quillmoor.log")
                                         : app.context().config.product_name + ".log"));
}

}  // namespace quillmoor::framework::log
