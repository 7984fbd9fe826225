/*
 * Starts child processes with redirected standard streams and turns their output and their end
 * into events. spawn creates three pipes and the process, then gives the two output pipes to
 * reader threads and the process handle to a watcher thread, all three being producers on one
 * shared CommandEvents. The caller receives a handle that owns the write end of standard input and
 * shares the ProcessState with the watcher. Ending a whole tree runs taskkill as a further
 * process, whose output is collected before the child itself is terminated and waited for. Both
 * ways of starting a process take the same lock while inheritable pipe ends are open.
 */
#include "platform/windows/win32.process.hpp"

#include <array>
#include <cwctype>
#include <mutex>
#include <thread>

#include "framework/line_splitter.hpp"
#include "framework/log.hpp"
#include "framework/text.hpp"
#include "platform/windows/win32.text.hpp"

namespace quillmoor::platform::win32 {
namespace fw = quillmoor::framework;
namespace {

constexpr std::string_view kLogTarget = "child_process";

// Inheritable handles exist only between a pipe's creation and CreateProcessW; holding this lock
// over that time keeps one child's pipe ends out of a child started at the same moment.
std::mutex& inheritance_lock() {
  // Created on first use and shared by every caller, since inheritance concerns the whole process
  // and not one facility.
  static std::mutex lock;
  return lock;
}

bool equal_ignoring_case(std::wstring_view left, std::wstring_view right) {
  if (left.size() != right.size()) return false;
  for (std::size_t index = 0; index < left.size(); ++index)
    if (std::towupper(left[index]) != std::towupper(right[index])) return false;
  return true;
}

// Clears the variable after closing, so a second call does nothing. Pipe relies on this when an
// end was already closed by hand.
void close_handle(HANDLE& handle) {
  if (handle != nullptr && handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
  handle = nullptr;
}

// A pipe whose child end (read or write, as asked) is inheritable and whose own end is not.
struct Pipe {
  HANDLE read = nullptr;
  HANDLE write = nullptr;
  ~Pipe() {
    close_handle(read);
    close_handle(write);
  }
};

// CreatePipe makes both ends inheritable, and the flag is then taken off the end kept here. A
// child that inherited the write end of its own standard input would never see that input end.
// After a failure the Pipe's destructor closes whatever was opened.
bool make_pipe(Pipe& pipe, bool child_reads) {
  SECURITY_ATTRIBUTES attributes{sizeof(attributes), nullptr, TRUE};
  if (!CreatePipe(&pipe.read, &pipe.write, &attributes, 0)) return false;
  return SetHandleInformation(child_reads ? pipe.write : pipe.read, HANDLE_FLAG_INHERIT, 0) != 0;
}

// The process handle, shared by the child's handle and the thread that waits for its end; it
// stays open until both are done, so the process id cannot be reused while either may use it.
struct ProcessState {
  HANDLE process = nullptr;
  std::mutex mutex;
  // Written by watch_process and read by kill_impl, both under the mutex.
  bool ended = false;
  ~ProcessState() { close_handle(process); }
};

class Win32Child final : public fw::ChildHandle {
 public:
  Win32Child(DWORD pid, HANDLE stdin_write, std::shared_ptr<ProcessState> state)
      : pid_(pid), stdin_write_(stdin_write), state_(std::move(state)) {}
  // Closing the write end gives the child the end of its standard input; the process itself is not
  // terminated.
  ~Win32Child() override { close_handle(stdin_write_); }

  // Waits for the process's end; false when it has not ended within the time.
  bool wait_for_end(DWORD milliseconds) const {
    // A wait that fails gives false as well, just like one that times out.
    return WaitForSingleObject(state_->process, milliseconds) == WAIT_OBJECT_0;
  }

 protected:
  std::int64_t pid_impl() const override { return pid_; }

  fw::Result<void> kill_impl() override {
    // Held over both the check and the termination, so the watcher cannot record the end between
    // them.
    std::lock_guard lock(state_->mutex);
    if (state_->ended) return fw::make_error("the process has already ended");
    if (!TerminateProcess(state_->process, 1))
      return fw::make_error(system_error_text("the process could not be terminated"));
    return fw::success();
  }

 private:
  DWORD pid_;
  HANDLE stdin_write_;
  std::shared_ptr<ProcessState> state_;
};

// Runs on its own thread and owns the pipe handle, which it closes at the end. producer_done comes
// after the last push, so no event follows this producer's sign-off.
void read_lines(HANDLE pipe, fw::CommandEvent::Kind kind,
                std::shared_ptr<fw::CommandEvents> events) {
  fw::LineSplitter splitter;
  std::array<char, 8192> chunk{};
  for (;;) {
    DWORD got = 0;
    if (!ReadFile(pipe, chunk.data(), static_cast<DWORD>(chunk.size()), &got, nullptr)) {
      // A broken pipe is the end of the stream: every writer has closed its end.
      if (GetLastError() != ERROR_BROKEN_PIPE)
        events->push({fw::CommandEvent::Kind::Error, system_error_text("read failed"), {}});
      break;
    }
    // A successful read of zero bytes comes from an empty write by the child and is not the end of
    // the stream.
    if (got == 0) continue;
    for (auto& line : splitter.feed(std::string_view(chunk.data(), got)))
      events->push({kind, std::move(line), {}});
  }
  // Delivers a last line that the child did not finish with a line break.
  if (auto rest = splitter.finish()) events->push({kind, std::move(*rest), {}});
  CloseHandle(pipe);
  events->producer_done();
}

// Works independently of the two readers, so the Terminated event may come before the last output
// lines.
void watch_process(std::shared_ptr<ProcessState> state, std::shared_ptr<fw::CommandEvents> events) {
  WaitForSingleObject(state->process, INFINITE);
  DWORD code = 0;
  fw::TerminatedPayload payload;
  // Codes above the signed range turn negative: 0xC0000005 becomes -1073741819.
  if (GetExitCodeProcess(state->process, &code)) payload.code = static_cast<std::int32_t>(code);
  {
    std::lock_guard lock(state->mutex);
    // Set before the event is pushed, so whoever has seen Terminated gets the "already ended"
    // error from a kill.
    state->ended = true;
  }
  events->push({fw::CommandEvent::Kind::Terminated, {}, payload});
  events->producer_done();
}

std::wstring quote_argument(const std::wstring& argument) {
  // An empty argument must be quoted too, or it would vanish from the command line.
  if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring::npos)
    return argument;
  std::wstring quoted = L"\"";
  for (auto at = argument.begin();; ++at) {
    std::size_t backslashes = 0;
    while (at != argument.end() && *at == L'\\') {
      ++at;
      ++backslashes;
    }
    if (at == argument.end()) {
      // Doubled, so that the closing quotation mark stays one.
      quoted.append(backslashes * 2, L'\\');
      break;
    }
    if (*at == L'"') {
      // Twice the run keeps the backslashes literal and one more escapes the mark: a\"b c has a
      // run of one, so three are written before the mark.
      quoted.append(backslashes * 2 + 1, L'\\');
    } else {
      quoted.append(backslashes, L'\\');
    }
    quoted.push_back(*at);
  }
  quoted.push_back(L'"');
  return quoted;
}

std::filesystem::path executable_folder() { return own_executable().parent_path(); }

std::wstring system_tool(const wchar_t* name) {
  std::array<wchar_t, MAX_PATH + 1> folder{};
  const UINT length = GetSystemDirectoryW(folder.data(), static_cast<UINT>(folder.size()));
  if (length == 0 || length > MAX_PATH) return name;
  return std::wstring(folder.data(), length) + L"\\" + name;
}

}  // namespace

std::filesystem::path with_executable_suffix(std::filesystem::path name) {
  const std::wstring text = name.native();
  constexpr std::wstring_view suffix = L".exe";
  // The length is compared first, because the subtraction would wrap around for a name shorter
  // than the suffix.
  if (text.size() >= suffix.size() &&
      equal_ignoring_case(std::wstring_view(text).substr(text.size() - suffix.size()), suffix))
    return name;
  name += suffix;
  return name;
}

std::wstring command_line(const std::filesystem::path& program,
                          const std::vector<std::string>& args) {
  // The program name is split by other rules (no escapes), so it is only enclosed.
  std::wstring line = L"\"" + program.native() + L"\"";
  for (const auto& arg : args) line += L" " + quote_argument(widen(arg));
  return line;
}

// The block is a row of NAME=value entries, each ended by a null, with one more null after the
// last. Inherited entries that an override names are left out and the overrides follow at the end,
// so an override PATH removes an inherited Path.
std::wstring environment_block(const std::vector<std::pair<std::string, std::string>>& overrides) {
  std::vector<std::wstring> names;
  for (const auto& [name, value] : overrides) names.push_back(widen(name));
  std::wstring block;
  if (wchar_t* inherited = GetEnvironmentStringsW()) {
    for (const wchar_t* entry = inherited; *entry != L'\0'; entry += wcslen(entry) + 1) {
      std::wstring_view text(entry);
      // Names may begin with "=" (the per-drive folders), so the separator is looked for after it.
      const auto equals = text.find(L'=', 1);
      // The entry =C:=C:\work gives the name =C: here.
      const auto name = text.substr(0, equals);
      bool overridden = false;
      for (const auto& replaced : names)
        overridden = overridden || equal_ignoring_case(name, replaced);
      if (overridden) continue;
      block.append(text);
      block.push_back(L'\0');
    }
    FreeEnvironmentStringsW(inherited);
  }
  for (const auto& [name, value] : overrides) {
    block += widen(name) + L"=" + widen(value);
    block.push_back(L'\0');
  }
  block.push_back(L'\0');
  return block;
}

fw::Result<fw::SpawnedChild> spawn(const fw::Command& command) {
  // Kept in a local string because CreateProcessW may write into the command line's buffer, which
  // must therefore be modifiable.
  std::wstring line = command_line(command.program, command.args);
  std::wstring environment = environment_block(command.env);
  // Declared outside the locked block; on each early return their destructors close the ends still
  // open.
  Pipe in, out, err;
  PROCESS_INFORMATION process{};
  {
    std::lock_guard lock(inheritance_lock());
    if (!make_pipe(in, true) || !make_pipe(out, false) || !make_pipe(err, false))
      return fw::make_error(system_error_text("the pipes could not be created"));
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = in.read;
    startup.hStdOutput = out.write;
    startup.hStdError = err.write;
    if (!CreateProcessW(command.program.c_str(), line.data(), nullptr, nullptr, TRUE,
                        kChildCreationFlags, environment.data(), nullptr, &startup, &process))
      return fw::make_error(system_error_text(
          ("the program " + command.program.string() + " could not be started").c_str()));
    // Only the child holds these ends now, so the pipes end when it (and its heirs) end.
    close_handle(in.read);
    close_handle(out.write);
    close_handle(err.write);
  }
  // Closing this handle does not affect the child's running thread; only the process handle is
  // needed from here on.
  CloseHandle(process.hThread);

  auto state = std::make_shared<ProcessState>();
  state->process = process.hProcess;
  auto events = std::make_shared<fw::CommandEvents>();
  // All three are counted before a thread starts, so a reader that finishes at once cannot sign
  // off while the others are still uncounted.
  events->add_producer();  // standard output
  events->add_producer();  // standard error
  events->add_producer();  // termination
  // The exchange hands the handle over to the thread and leaves null behind, so the Pipe's
  // destructor does not close it under the reader.
  std::thread(read_lines, std::exchange(out.read, nullptr), fw::CommandEvent::Kind::Stdout, events)
      .detach();
  std::thread(read_lines, std::exchange(err.read, nullptr), fw::CommandEvent::Kind::Stderr, events)
      .detach();
  std::thread(watch_process, state, events).detach();

  fw::SpawnedChild spawned;
  spawned.events = events;
  // The write end of standard input now belongs to the child's handle and stays open as long as
  // that object lives.
  spawned.handle =
      std::make_unique<Win32Child>(process.dwProcessId, std::exchange(in.write, nullptr), state);
  return spawned;
}

std::filesystem::path own_executable() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0) return {};
    // A path that does not fit is cut and the returned length equals the buffer size, so only a
    // smaller length is a whole path. Otherwise the buffer doubles, from 260 to 520 to 1040
    // characters.
    if (length < path.size()) {
      path.resize(length);
      return path;
    }
    path.resize(path.size() * 2);
  }
}

// The exit code stays unset when the pipe or the process cannot be created, which is how the
// caller tells that taskkill did not run.
TreeKill kill_tree(std::uint32_t pid) {
  TreeKill result;
  // Taken from the system folder by its full path, never searched for in the working folder.
  const std::wstring program = system_tool(L"taskkill.exe");
  std::wstring line = L"\"" + program + L"\" /PID " + std::to_wstring(pid) + L" /T /F";
  Pipe output;
  PROCESS_INFORMATION process{};
  {
    std::lock_guard lock(inheritance_lock());
    if (!make_pipe(output, false)) return result;
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = output.write;
    startup.hStdError = output.write;
    if (!CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW,
                        nullptr, nullptr, &startup, &process))
      return result;
    // While this copy of the write end is open the pipe cannot end, and the read loop below would
    // wait forever.
    close_handle(output.write);
  }
  std::array<char, 4096> chunk{};
  DWORD got = 0;
  // Reads to the end before waiting for the process: taskkill would block on a full pipe, and
  // waiting first would then never return.
  while (ReadFile(output.read, chunk.data(), static_cast<DWORD>(chunk.size()), &got, nullptr))
    result.output.append(chunk.data(), got);
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD code = 0;
  if (GetExitCodeProcess(process.hProcess, &code)) result.exit_code = code;
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return result;
}

namespace {

class Win32ChildProcess final : public fw::ChildProcessFacility {
 protected:
  // Looks beside the running executable: with the program in C:\App, helper gives
  // C:\App\helper.exe. Whether that file exists is not checked here.
  fw::Result<std::filesystem::path> resolve_sidecar_impl(const std::string& name) const override {
    auto folder = executable_folder();
    if (folder.empty())
      return fw::make_error(system_error_text("the program's folder could not be determined"));
    return folder / with_executable_suffix(widen(name));
  }

  fw::Result<fw::SpawnedChild> spawn_impl(const fw::Command& command) override {
    return win32::spawn(command);
  }

  // The outcome of taskkill is only logged. The child is then terminated directly as well, and the
  // wait for its end lasts at most ten seconds.
  fw::Result<void> kill_tree_impl(fw::ChildHandle& handle) override {
    // wait_for_end exists only on Win32Child, so a handle of another kind is refused before
    // anything is killed.
    auto* child = dynamic_cast<Win32Child*>(&handle);
    if (child == nullptr) return fw::make_error("not a child of this facility");
    const auto pid = static_cast<std::uint32_t>(child->pid());
    TreeKill killed = win32::kill_tree(pid);
    if (killed.exit_code)
      fw::log::info(kLogTarget, "taskkill /PID {} /T /F: exit code {}: {}", pid, *killed.exit_code,
                    fw::trim_end(fw::decode_lossy(killed.output)));
    else
      fw::log::warn(kLogTarget, "taskkill /PID {} /T /F could not be started", pid);
    // taskkill does not wait for the processes it ended; the child itself is waited for.
    (void)child->kill();
    (void)child->wait_for_end(10'000);
    return fw::success();
  }
};

}  // namespace

std::unique_ptr<fw::ChildProcessFacility> make_child_process() {
  return std::make_unique<Win32ChildProcess>();
}

}  // namespace quillmoor::platform::win32
