/*
 * Makes this executable the desktop's handler for URL schemes and supplies the arguments the
 * process was started with. Initialization stores the identifier, product name and applications
 * folder, and registration refuses to work until that folder is known. Each registration adds its
 * scheme to a set, builds the desktop entry text for the whole set, writes it in one rename and
 * then runs the desktop tools to make it the default. One mutex guards this state and stays held
 * while the tools run, so registrations happen one after another.
 */
#include "platform/linux/xdg.deep_link.hpp"

#include <fcntl.h>
#include <fmt/format.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <thread>

#include "framework/app.hpp"
#include "framework/app_core.hpp"
#include "framework/url.hpp"
#include "platform/linux/posix.single_instance.hpp"

extern char** environ;

namespace quillmoor::platform::xdg {
namespace {

namespace fw = quillmoor::framework;

// The desktop tools: a hung one must not hold the app's exit back, which waits for registration.
constexpr std::chrono::milliseconds kToolTimeLimit{10'000};
// The pause between two checks on a running tool, so its end may be noticed about this much late.
constexpr std::chrono::milliseconds kToolPoll{10};

}  // namespace

// `args` must hold at least the program name, since argv[0] is what gets looked up in PATH. It is
// taken by value because the spawn call wants mutable strings.
fw::Result<void> run_tool(std::vector<std::string> args, std::chrono::milliseconds limit) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  // These pointers refer into `args`, which must not change before the spawn; the list ends with a
  // null pointer.
  std::vector<char*> argv;
  for (auto& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  // posix_spawnp returns the error number itself, so the message is built from `failed` and not
  // from errno.
  int failed = ::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (failed != 0)
    return fw::make_error(fmt::format("cannot run {}: {}", args[0], std::strerror(failed)));
  int status = 0;
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    // With WNOHANG the result is 0 while the tool still runs, which leads to the deadline check
    // and another pause. An interrupted call is simply tried again.
    const pid_t ended = ::waitpid(pid, &status, WNOHANG);
    if (ended == pid) break;
    if (ended < 0 && errno != EINTR)
      return fw::make_error(fmt::format("cannot wait for {}: {}", args[0], std::strerror(errno)));
    if (std::chrono::steady_clock::now() >= deadline) {
      ::kill(pid, SIGKILL);
      // After the kill, a blocking wait collects the child so that it does not stay behind as a
      // zombie.
      while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
      return fw::make_error(
          fmt::format("{} did not finish within {} ms and was stopped", args[0], limit.count()));
    }
    std::this_thread::sleep_for(kToolPoll);
  }
  // Death by a signal counts as failure too. The reported number is the raw wait status, so exit
  // code 1 shows as 256.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
    return fw::make_error(fmt::format("{} failed with status {}", args[0], status));
  return fw::success();
}

namespace {

// Replaces `file` with `text` in one step, readable by everyone (the desktop reads it).
fw::Result<void> write_file(const std::filesystem::path& file, const std::string& text) {
  // The temporary file sits in the same folder because a rename replaces the target atomically
  // only within one file system. The process id keeps two running copies from writing to the same
  // temporary file.
  auto temporary = file;
  temporary += fmt::format(".{}.tmp", ::getpid());
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out << text;
    // Closed before the check, so that an error in flushing the last buffered bytes is caught as
    // well.
    out.close();
    if (!out) return fw::make_error(fmt::format("cannot write {}", temporary.string()));
  }
  std::error_code ec;
  std::filesystem::permissions(temporary, std::filesystem::perms(0644), ec);
  std::filesystem::rename(temporary, file, ec);
  if (ec) {
    std::filesystem::remove(temporary, ec);
    return fw::make_error(fmt::format("cannot write {}", file.string()));
  }
  return fw::success();
}

// No value means the file could not be opened; an empty file gives an empty string.
std::optional<std::string> read_file(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// $XDG_CONFIG_HOME, else ~/.config: where xdg-mime records default handlers (mimeapps.list).
std::optional<std::filesystem::path> config_home() {
  // A relative XDG_CONFIG_HOME is ignored, as the base directory specification asks.
  if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg != nullptr && xdg[0] == '/')
    return std::filesystem::path(xdg);
  if (const char* home = std::getenv("HOME"); home != nullptr && home[0] != '\0')
    return std::filesystem::path(home) / ".config";
  return std::nullopt;
}

// Whether the user's mimeapps.list already names `entry` first for `mime_type`.
bool is_default_handler(const std::string& mime_type, const std::string& entry) {
  auto folder = config_home();
  auto text = folder ? read_file(*folder / "mimeapps.list") : std::nullopt;
  if (!text) return false;
  std::istringstream lines(*text);
  std::string line;
  bool defaults = false;
  while (std::getline(lines, line)) {
    if (!line.empty() && line.front() == '[') {
      // Other groups, such as [Added Associations], use the same key form, so only lines below
      // this header count.
      defaults = line == "[Default Applications]";
    } else if (defaults && line.rfind(mime_type + "=", 0) == 0) {
      // The value is a list separated by semicolons: "x-scheme-handler/app=a.desktop;b.desktop;"
      // yields "a.desktop". Without a semicolon the whole rest of the line is compared.
      std::string_view value(line);
      value.remove_prefix(mime_type.size() + 1);
      return value.substr(0, value.find(';')) == entry;
    }
  }
  return false;
}

class XdgDeepLink final : public fw::DeepLinkFacility {
 public:
  explicit XdgDeepLink(DeepLinkOptions options) : options_(std::move(options)) {}

 protected:
  fw::Result<void> initialize_impl(const fw::AppHandle& app) override {
    {
      // The lock ends with this block, before the base class runs: the mutex is not recursive, so
      // a registration reached from there would otherwise deadlock.
      std::lock_guard lock(mutex_);
      identifier_ = app.context().config.identifier;
      name_ = app.context().config.product_name;
      auto data_home = app.core().runtime->data_home();
      if (data_home) applications_ = data_home.value() / "applications";
    }
    return DeepLinkFacility::initialize_impl(app);
  }

  std::vector<std::string> start_arguments_impl() const override {
    return options_.start_arguments ? *options_.start_arguments : posix::own_arguments();
  }

  fw::Result<void> register_scheme_impl(const std::string& scheme) override {
    if (!fw::valid_scheme(scheme)) return fw::make_error(fmt::format("invalid scheme: {}", scheme));
    std::lock_guard lock(mutex_);
    if (!applications_) return fw::make_error("no user data folder");
    std::error_code ec;
    // /proc/self/exe links to the running binary, so the entry gets its full path however the
    // program was started.
    auto executable = options_.executable ? *options_.executable
                                          : std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return fw::make_error(fmt::format("cannot determine the executable: {}", ec.message()));
    // Added before the entry is built, so that schemes registered earlier in this process stay in
    // it. The set is sorted and free of duplicates: "b" and then "a" lists a, b.
    registered_.insert(scheme);
    auto entry = desktop_entry(name_, executable, {registered_.begin(), registered_.end()});
    if (!entry) return fw::make_error(entry.error());
    std::filesystem::create_directories(*applications_, ec);
    if (ec)
      return fw::make_error(
          fmt::format("cannot create {}: {}", applications_->string(), ec.message()));
    const std::string file_name = identifier_ + ".desktop";
    const std::string mime_type = "x-scheme-handler/" + scheme;
    // Every start registers again; the tools are slow, so an unchanged registration is left alone.
    if (read_file(*applications_ / file_name) == entry.value() &&
        is_default_handler(mime_type, file_name))
      return fw::success();
    // The entry has to be on disk first, because update-desktop-database builds its cache from the
    // files in this folder.
    if (auto written = write_file(*applications_ / file_name, entry.value()); !written)
      return written;
    // The cache only speeds up lookups; the default below is what makes the link reach us.
    (void)run_tool({"update-desktop-database", applications_->string()}, kToolTimeLimit);
    // If this fails the entry stays in place, and a later call runs the tools again as long as
    // mimeapps.list does not name it as the default.
    return run_tool({"xdg-mime", "default", file_name, mime_type}, kToolTimeLimit);
  }

 private:
  DeepLinkOptions options_;
  std::mutex mutex_;
  std::string identifier_;
  std::string name_;
  // Empty until initialization finds a user data folder.
  std::optional<std::filesystem::path> applications_;
  std::set<std::string> registered_;
};

}  // namespace

fw::Result<std::string> exec_argument(std::string_view program) {
  // A plain path stays bare (some launchers, such as xdg-open's generic mode, take the first word
  // literally); one with a reserved character is quoted as the desktop-entry format says.
  constexpr std::string_view kReserved = " \t\"'\\><~|&;$*?#()`";
  const bool quote = program.find_first_of(kReserved) != std::string_view::npos;
  std::string argument = quote ? "\"" : "";
  for (char c : program) {
    // The cast keeps UTF-8 bytes of 0x80 and above from being negative and so taken for control
    // characters.
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
      return fw::make_error(fmt::format("the program path holds a control character: {}", program));
    // Inside quotes, ", `, $ and \ take a backslash; the value's own escaping then doubles every
    // backslash. % is doubled so that it is not read as a field code.
    if (c == '"' || c == '`' || c == '$') {
      // Two backslashes go in before the character: `$` is written as `\\$`, which the launcher
      // reads first as `\$` and then as `$`.
      argument += "\\\\";
    } else if (c == '\\') {
      // Three plus the character itself make four, which shrink to two and then to one.
      argument += "\\\\\\";
    } else if (c == '%') {
      // A percent sign alone does not cause quoting: /opt/a%b becomes /opt/a%%b.
      argument += '%';
    }
    argument += c;
  }
  if (quote) argument += '"';
  return argument;
}

fw::Result<std::string> desktop_entry(const std::string& name,
                                      const std::filesystem::path& executable,
                                      const std::vector<std::string>& schemes) {
  auto program = exec_argument(executable.string());
  if (!program) return program;
  std::string mime_types;
  for (const auto& scheme : schemes) mime_types += "x-scheme-handler/" + scheme + ";";
  // The launcher puts the clicked link in place of %u. NoDisplay keeps the entry out of menus
  // while it can still act as a handler.
  return fmt::format(
      "[Desktop Entry]\n"
      "Type=Application\n"
      "Name={}\n"
      "Exec={} %u\n"
      "Terminal=false\n"
      "NoDisplay=true\n"
      "MimeType={}\n",
      name, program.value(), mime_types);
}

std::unique_ptr<fw::DeepLinkFacility> make_deep_link(DeepLinkOptions options) {
  return std::make_unique<XdgDeepLink>(std::move(options));
}

}  // namespace quillmoor::platform::xdg
