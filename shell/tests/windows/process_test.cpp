// The child-process facility and the tree kill on Windows.
#include <windows.h>
// shellapi.h needs the types of windows.h.
#include <gtest/gtest.h>
#include <shellapi.h>

#include <algorithm>
#include <mutex>
#include <set>
#include <sstream>

#include "framework/log.hpp"
#include "framework/random.hpp"
#include "framework/text.hpp"
#include "platform/windows/win32.process.hpp"
#include "platform/windows/win32.text.hpp"
#include "support.hpp"

namespace win32 = quillmoor::platform::win32;
namespace fw = quillmoor::framework;
using quillmoor::wine_tests::beside_tests;
using quillmoor::wine_tests::collect;

namespace {

// The system's own parser takes the line apart, so the quoting is checked against the splitting a
// Windows program would get. The strings live inside the block of the array, so one LocalFree
// releases both, after the copies are made. A failed parse gives an empty list.
std::vector<std::string> split_back(const std::wstring& line) {
  int count = 0;
  std::vector<std::string> args;
  if (LPWSTR* argv = CommandLineToArgvW(line.c_str(), &count)) {
    for (int index = 0; index < count; ++index) args.push_back(win32::narrow(argv[index]));
    LocalFree(argv);
  }
  return args;
}

// With a start position of 0, rfind matches at the front of the line or not at all. An empty
// result has two meanings: "PORT=" and "TOKEN=x" both give "" for the prefix "PORT=". A caller
// that must tell them apart has to test the prefix itself.
std::string value_after(const std::string& line, const std::string& prefix) {
  return line.rfind(prefix, 0) == 0 ? line.substr(prefix.size()) : std::string();
}

// The process ids that tasklist reports: the number after each image name.
std::set<std::uint32_t> listed_processes() {
  fw::Command command;
  command.program = L"C:\\windows\\system32\\tasklist.exe";
  auto spawned = win32::spawn(command);
  EXPECT_TRUE(spawned) << spawned.error();
  std::set<std::uint32_t> pids;
  if (!spawned) return pids;
  // Collecting until the channel closes means the whole listing is in hand before it is parsed.
  for (const auto& line : collect(*spawned->events).out) {
    std::istringstream words(line);
    std::string word, previous;
    while (words >> word) {
      std::string lower = previous;
      std::transform(lower.begin(), lower.end(), lower.begin(), ::tolower);
      // A number counts as an id when the word before it ends in ".exe", in either case, with
      // something in front of the suffix. In "my agent.exe 1234 Console" the word 1234 follows
      // "agent.exe", so 1234 is taken; blanks within the image name do no harm.
      if (lower.size() > 4 && lower.ends_with(".exe") &&
          word.find_first_not_of("0123456789") == std::string::npos) {
        pids.insert(static_cast<std::uint32_t>(std::stoul(word)));
        break;
      }
      previous = word;
    }
  }
  return pids;
}

// An id that can no longer be opened is passed over, so this may be called for processes that have
// already ended.
void terminate(std::uint32_t pid) {
  if (HANDLE process = OpenProcess(PROCESS_TERMINATE, FALSE, pid)) {
    TerminateProcess(process, 1);
    CloseHandle(process);
  }
}

// Opening the id is not proof enough: Windows keeps an ended process's object while someone holds
// a handle to it, as this test does for the agent. The exit code settles it. An id that cannot be
// opened counts as ended.
bool still_running(std::uint32_t pid) {
  HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
  if (process == nullptr) return false;
  DWORD code = 0;
  const bool running = GetExitCodeProcess(process, &code) && code == STILL_ACTIVE;
  CloseHandle(process);
  return running;
}

}  // namespace

TEST(ExecutableSuffix, IsAppendedOnlyWhenTheNameLacksIt) {
  // The suffix is looked for at the end of the name and without regard to case. In "agent.exe.old"
  // it stands in the middle and in "exe" the dot is missing, so both get one more.
  const std::vector<std::pair<std::wstring, std::wstring>> cases = {
      {L"quillmoor-agent", L"quillmoor-agent.exe"},
      {L"quillmoor-agent.exe", L"quillmoor-agent.exe"},
      {L"quillmoor-agent.EXE", L"quillmoor-agent.EXE"},
      {L"agent.exe.old", L"agent.exe.old.exe"},
      {L"exe", L"exe.exe"},
  };
  for (const auto& [name, expected] : cases)
    EXPECT_EQ(win32::with_executable_suffix(name).native(), expected) << win32::narrow(name);
}

TEST(CommandLine, SplitsBackIntoTheSameArguments) {
  // These are the values that quoting easily loses. An empty argument vanishes unless written as a
  // quoted pair, and a backslash before a quotation mark must be doubled: two backslashes and a
  // mark inside an argument are written as five backslashes and the mark.
  const std::vector<std::string> args = {"--port",
                                         "0",
                                         "",
                                         "two words",
                                         "quote\"inside",
                                         "trailing\\",
                                         "back\\\\\"slash",
                                         "tab\there",
                                         "end space\\ ",
                                         "ünïcödé ✓",
                                         "pipe|bar"};
  const std::filesystem::path program = L"C:\\Program Files\\Quillmoor\\quillmoor-agent.exe";
  auto back = split_back(win32::command_line(program, args));
  // The program is element 0, so argument 0 comes back at index 1. A wrong count must stop the
  // test here, since the loop below would otherwise read past the end.
  ASSERT_EQ(back.size(), args.size() + 1);
  EXPECT_EQ(back[0], win32::narrow(program.native()));
  for (std::size_t index = 0; index < args.size(); ++index)
    EXPECT_EQ(back[index + 1], args[index]) << index;
}

TEST(EnvironmentBlock, ReplacesAnInheritedNameWhateverItsCase) {
  SetEnvironmentVariableW(L"QUILLMOOR_BLOCK_PROBE", L"inherited");
  const std::wstring block = win32::environment_block({{"quillmoor_block_probe", "added"}});
  std::vector<std::wstring> entries;
  // The block is a run of NUL-terminated entries closed by an empty one. Stepping by the length
  // plus one skips the terminator: after "A=1", 4 characters on, the next entry starts, and a NUL
  // there ends the loop.
  for (const wchar_t* entry = block.c_str(); *entry != L'\0'; entry += wcslen(entry) + 1)
    entries.emplace_back(entry);
  EXPECT_EQ(std::count(entries.begin(), entries.end(), L"quillmoor_block_probe=added"), 1);
  for (const auto& entry : entries) EXPECT_EQ(entry.find(L"inherited"), std::wstring::npos);
  EXPECT_GT(entries.size(), 1u);  // the rest is inherited
  // A null value removes the variable, so processes started by later tests do not inherit it.
  SetEnvironmentVariableW(L"QUILLMOOR_BLOCK_PROBE", nullptr);
}

TEST(Spawn, AMissingProgramIsAnErrorAndStartsNothing) {
  fw::Command command;
  command.program = beside_tests("no-such-agent.exe");
  auto spawned = win32::spawn(command);
  ASSERT_FALSE(spawned);
  EXPECT_NE(spawned.error().find("could not be started"), std::string::npos) << spawned.error();
}

TEST(Spawn, ReportsLinesOfBothStreamsAndTheExitCode) {
  // cmd.exe prints without a trailing line break at the end and exits with the code asked.
  fw::Command command;
  command.program = L"C:\\windows\\system32\\cmd.exe";
  // No blank stands before the first "&&", so "one" arrives bare. The blank before "1>&2" belongs
  // to the echoed text, which is why "two " is expected with it.
  command.args = {"/c", "echo one&& echo two 1>&2&& exit 7"};
  auto spawned = win32::spawn(command);
  ASSERT_TRUE(spawned) << spawned.error();
  auto finished = collect(*spawned->events);
  EXPECT_EQ(finished.out, std::vector<std::string>{"one"});
  EXPECT_EQ(finished.err, std::vector<std::string>{"two "});
  EXPECT_EQ(finished.code, 7);
}

TEST(Spawn, CreatesNoConsoleWindow) {
  EXPECT_EQ(win32::kChildCreationFlags & CREATE_NO_WINDOW, static_cast<DWORD>(CREATE_NO_WINDOW));
  auto child = quillmoor::wine_tests::start_helper("quillmoor-agent.exe", {"--port", "0"}, {});
  std::string console;
  // If the agent's output ends before it reports its console, receive gives nothing, the loop ends
  // and the empty value fails the check below.
  while (auto event = child.events->receive()) {
    if (event->kind != fw::CommandEvent::Kind::Stdout) continue;
    console = value_after(std::string(fw::trim_end(event->bytes)), "CONSOLE_WINDOW=");
    if (!console.empty()) break;
  }
  EXPECT_EQ(console, "none");
  ASSERT_TRUE(child.handle->kill());
  collect(*child.events);
}

// The agent as the shell starts it: found beside the executable with its suffix, given the port
// argument and the token, read until its readiness line, then killed with its whole tree.
TEST(AgentTree, IsStartedReadAndKilledWithEveryDescendant) {
  auto facility = win32::make_child_process();
  auto program = facility->resolve_sidecar("quillmoor-agent");
  ASSERT_TRUE(program) << program.error();
  EXPECT_EQ(program.value(), beside_tests("quillmoor-agent.exe"));

  fw::Command command;
  command.program = program.value();
  command.args = {"--port", "0"};
  // The count of ten descendants asked for here must match the number the reading loop waits for.
  command.env = {{"QUILLMOOR_SIDECAR_TOKEN", "f00d"}, {"QUILLMOOR_TEST_DESCENDANTS", "10"}};
  auto spawned = facility->spawn(command);
  ASSERT_TRUE(spawned) << spawned.error();

  std::vector<std::string> args;
  std::string token;
  int port = -1;
  std::set<std::uint32_t> descendants;
  // The port and the descendants may be reported in either order, so the loop runs until it has
  // both. The ids are a set: one reported twice counts once.
  while (port < 0 || descendants.size() < 10) {
    auto event = spawned->events->receive();
    ASSERT_TRUE(event) << "the output ended before the readiness line and ten descendants";
    ASSERT_NE(event->kind, fw::CommandEvent::Kind::Terminated);
    if (event->kind != fw::CommandEvent::Kind::Stdout) continue;
    std::string line = std::string(fw::trim_end(event->bytes));
    if (auto arg = value_after(line, "ARG="); !arg.empty()) args.push_back(arg);
    // The prefix is tested apart from the value so that an empty token is recorded too, and then
    // fails the comparison with "f00d".
    if (line.rfind("TOKEN=", 0) == 0) token = value_after(line, "TOKEN=");
    if (auto value = value_after(line, "PORT="); !value.empty()) port = std::stoi(value);
    if (auto pid = value_after(line, "DESCENDANT="); !pid.empty())
      descendants.insert(static_cast<std::uint32_t>(std::stoul(pid)));
  }
  EXPECT_EQ(args, (std::vector<std::string>{"--port", "0"}));
  EXPECT_EQ(token, "f00d");
  EXPECT_GT(port, 0);
  const auto agent = static_cast<std::uint32_t>(spawned->handle->pid());
  // Seeing the descendants alive first gives the later checks their meaning: a process that had
  // already ended would pass them without any kill.
  for (auto pid : descendants) EXPECT_TRUE(still_running(pid)) << pid;
  // tasklist is the second witness where its listing names this very process.
  const bool tasklist_lists = listed_processes().count(GetCurrentProcessId()) != 0;

  std::mutex mutex;
  std::vector<std::string> records;
  // The log record of kill_tree shows how taskkill ended. The observer refers to the local list
  // and mutex, so it has to be removed before they go out of scope.
  const int observer = fw::log::add_observer([&](const fw::log::Record& record) {
    std::lock_guard lock(mutex);
    records.push_back(record.message);
  });
  ASSERT_TRUE(facility->kill_tree(*spawned->handle));
  fw::log::remove_observer(observer);

  ASSERT_EQ(records.size(), 1u);
  const std::string ran = "taskkill /PID " + std::to_string(agent) + " /T /F: exit code ";
  ASSERT_EQ(records[0].rfind(ran, 0), 0u) << records[0];
  EXPECT_FALSE(still_running(agent));  // the handle's own kill ends the agent in any case
  if (records[0].find("Unknown or invalid command line option") != std::string::npos) {
    // wine's taskkill knows no /T. The tree it would have stopped is found through the parent
    // links of the system's process list, stopped with the form wine knows (one /PID each), and
    // counted again in tasklist's listing.
    const auto tree = quillmoor::wine_tests::process_tree(agent);
    // The agent has ended, yet its children still carry its id as their parent, so the walk finds
    // them. Equality also rules out a descendant that was never reported.
    EXPECT_EQ(tree, descendants);
    if (tasklist_lists) {
      auto before = listed_processes();
      for (auto pid : descendants) EXPECT_TRUE(before.count(pid)) << pid;
    }
    for (auto pid : tree) {
      fw::Command command;
      command.program = L"C:\\windows\\system32\\taskkill.exe";
      command.args = {"/PID", std::to_string(pid), "/F"};
      auto killer = win32::spawn(command);
      ASSERT_TRUE(killer) << killer.error();
      EXPECT_EQ(collect(*killer->events).code, 0) << pid;
    }
    for (auto pid : descendants) EXPECT_FALSE(still_running(pid)) << pid;
    if (tasklist_lists) {
      auto after = listed_processes();
      for (auto pid : descendants) EXPECT_FALSE(after.count(pid)) << pid;
    }
    // Failed expectations above do not stop the test, so survivors are ended here rather than left
    // behind.
    for (auto pid : descendants) terminate(pid);  // whatever the checks above found
    collect(*spawned->events);
    return;
  }
  // A taskkill that knows /T must have succeeded: the text after "exit code " has to begin with 0.
  EXPECT_EQ(records[0].rfind(ran + "0", 0), 0u) << records[0];
  for (auto pid : descendants) EXPECT_FALSE(still_running(pid)) << pid;
  if (!tasklist_lists) return;
  auto after = listed_processes();
  EXPECT_FALSE(after.count(agent));
  for (auto pid : descendants) EXPECT_FALSE(after.count(pid)) << pid;

  // Every holder of the output pipes is gone, so the channel closes.
  auto rest = collect(*spawned->events);
  // The reading loop saw no Terminated event, so the exit code must come from this last drain.
  EXPECT_TRUE(rest.code.has_value());
  EXPECT_FALSE(spawned->handle->kill());  // the process has already ended
}

// A failing generator is an error, never a token of zeros; the real one draws.
TEST(RandomHex, TheGeneratorsFailureIsAnError) {
  // The buffer starts as zeros and the failing generator leaves it so, which is just the content
  // that must not pass for a token.
  std::vector<unsigned char> buffer(32, 0);
  auto failed = fw::fill_with_gen_random(buffer, [](unsigned char*, unsigned long) {
    return static_cast<long>(0xC0000001L);  // STATUS_UNSUCCESSFUL
  });
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), "the system's random generator failed: status 0xc0000001");
  auto drawn = fw::random_hex(32);
  ASSERT_TRUE(drawn) << drawn.error();
  // Each of the 32 bytes is written as two hexadecimal digits, which makes 64.
  EXPECT_EQ(drawn.value().size(), 64u);
  EXPECT_NE(drawn.value(), std::string(64, '0'));
}
