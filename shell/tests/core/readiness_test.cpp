// The agent's output: the readiness line, the address in SidecarState, `sidecar-ready`, the log.
#include <gtest/gtest.h>

#include <fstream>

#include "harness.hpp"
#include "lib/sidecar.hpp"

namespace shell_test {
namespace {

const std::string kToken(64, 'a');

// Feeds one batch of agent events through the watcher, synchronously.
void watch(const fw::AppHandle& app, std::vector<fw::CommandEvent> batch) {
  auto events = std::make_shared<fw::CommandEvents>();
  // The producer is registered before anything is pushed, and producer_done marks the end of the
  // queue. The watcher can then work off the batch and return, so callers may check the results
  // right after the call.
  events->add_producer();
  for (auto& event : batch) events->push(std::move(event));
  events->producer_done();
  app_lib::watch_sidecar_output(app, events, kToken);
}

// The last member is the payload of a Terminated event and stays empty for lines of output.
fw::CommandEvent out(std::string line) {
  return {fw::CommandEvent::Kind::Stdout, std::move(line), {}};
}
fw::CommandEvent err(std::string line) {
  return {fw::CommandEvent::Kind::Stderr, std::move(line), {}};
}

// Returns a copy, so the state is locked only within this statement and the caller can compare at
// leisure.
std::optional<app_lib::SidecarInfo> stored(const fw::AppHandle& app) {
  return *app.state<app_lib::SidecarState>().lock();
}

class Readiness : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(shell.start());
    shell.app().listen("sidecar-ready", [this](const fw::Event& event) {
      // The address is stored before the event goes out.
      auto info = stored(shell.app());
      // Taken after the state has been read, so the two locks are never held together here. It
      // guards the two vectors, which the listener fills and the test reads.
      std::lock_guard lock(mutex);
      emitted.push_back(event.payload);
      // Both vectors grow together, so entry n of each belongs to the same event. "none" can equal
      // no payload and would show an event sent before its address was stored.
      stored_at_emit.push_back(info ? info->to_json() : "none");
    });
  }
  std::vector<std::string> emitted_payloads() {
    std::lock_guard lock(mutex);
    return emitted;
  }

  Shell shell{"exec sleep 600"};
  std::mutex mutex;
  std::vector<std::string> emitted, stored_at_emit;
};

TEST_F(Readiness, AcceptsOnlyWellFormedPortLines) {
  struct Case {
    std::string line;
    std::optional<std::uint16_t> port;
  };
  // White space around the line is trimmed, but a space after the equals sign spoils it. A plus
  // sign and leading zeros are read as part of the number, so 0080 gives 80. The range is that of
  // 16 bits: 0 is accepted, 65536 is not.
  const std::vector<Case> cases = {
      {"PORT=5173\n", 5173}, {" PORT=5173 \r\n", 5173}, {"PORT=+80\n", 80},   {"PORT=0080\n", 80},
      {"PORT=0\n", 0},       {"PORT=5173\r", 5173},     {"PORT=65536\n", {}}, {"PORT=-1\n", {}},
      {"PORT= 1\n", {}},     {"PORT=1a\n", {}},         {"PORT=\n", {}},      {"PORT=+\n", {}},
  };
  for (const auto& [line, port] : cases) {
    *shell.app().state<app_lib::SidecarState>().lock() = std::nullopt;
    // All cases share one shell, so the counts before the call separate this case's records and
    // events from the earlier ones.
    auto before = shell.logs().with_target("sidecar").size();
    auto events_before = emitted_payloads().size();
    watch(shell.app(), {out(line)});
    auto records = shell.logs().with_target("sidecar");
    records.erase(records.begin(), records.begin() + static_cast<long>(before));
    if (port) {
      app_lib::SidecarInfo expected{*port, kToken};
      EXPECT_EQ(stored(shell.app()), expected) << line;
      ASSERT_EQ(records.size(), 1u) << line;
      EXPECT_EQ(records[0].message, "ready on 127.0.0.1:" + std::to_string(*port));
      EXPECT_EQ(records[0].level, fw::log::Level::Info);
      ASSERT_EQ(emitted_payloads().size(), events_before + 1) << line;
      EXPECT_EQ(emitted_payloads().back(), expected.to_json());
    } else {
      EXPECT_EQ(stored(shell.app()), std::nullopt) << line;
      // A malformed port line leaves no trace in the log either, unlike other output, which is
      // logged as it comes.
      EXPECT_TRUE(records.empty()) << line << " was logged";
      EXPECT_EQ(emitted_payloads().size(), events_before) << line;
    }
  }
  std::lock_guard lock(mutex);
  EXPECT_EQ(stored_at_emit, emitted);
}

TEST_F(Readiness, ALaterPortLineReplacesTheAddressAndAMalformedOneKeepsIt) {
  // 5173 is stored, 70000 is over 65535 and ignored, 6001 replaces 5173, and x is ignored. That
  // leaves 6001 stored and two events sent.
  watch(shell.app(),
        {out("PORT=5173\n"), out("PORT=70000\n"), out("PORT=6001\n"), out("PORT=x\n")});
  EXPECT_EQ(stored(shell.app()), (app_lib::SidecarInfo{6001, kToken}));
  EXPECT_EQ(emitted_payloads(),
            (std::vector<std::string>{app_lib::SidecarInfo{5173, kToken}.to_json(),
                                      app_lib::SidecarInfo{6001, kToken}.to_json()}));
  // The page hears both too.
  EXPECT_EQ(shell.page_events("sidecar-ready").size(), 2u);
  auto answer = shell.invoke("sidecar_info");
  ASSERT_TRUE(answer.ok);
  EXPECT_EQ(answer.value.dump(), (app_lib::SidecarInfo{6001, kToken}.to_json()));
}

TEST_F(Readiness, LogsOtherLinesByStreamWithTheTokenMasked) {
  // The lower-case port=1 is no readiness line and is logged like other text. Trailing white space
  // goes and leading white space stays. The byte FF is not valid UTF-8 and comes out as the
  // replacement character, EF BF BD. The Error event leaves no record.
  watch(shell.app(),
        {out("port=1\n"),
         out("  indented  \r\n"),
         err("  warning line\n"),
         out("token " + kToken + " leaked\n"),
         err(kToken + "\n"),
         out("bad \xFF byte\n"),
         {fw::CommandEvent::Kind::Error, "ignored", {}},
         {fw::CommandEvent::Kind::Terminated, {}, fw::TerminatedPayload{1, std::nullopt}}});
  std::vector<std::pair<fw::log::Level, std::string>> seen;
  for (auto& record : shell.logs().with_target("sidecar"))
    seen.emplace_back(record.level, record.message);
  using L = fw::log::Level;
  // One queue feeds both streams here, so the order across them is fixed too. Standard output is
  // logged as Info, standard error and the end as Warn.
  EXPECT_EQ(seen, (std::vector<std::pair<L, std::string>>{
                      {L::Info, "port=1"},
                      {L::Info, "  indented"},
                      {L::Warn, "  warning line"},
                      {L::Info, "token <token> leaked"},
                      {L::Warn, "<token>"},
                      {L::Info, "bad \xEF\xBF\xBD byte"},
                      {L::Warn, "terminated: TerminatedPayload { code: Some(1), signal: None }"},
                  }));
  // Goes through the records of every target, since the token must not reach the log by another
  // way either.
  for (auto& record : shell.logs().records())
    EXPECT_EQ(record.message.find(kToken), std::string::npos);
}

// The real road: a process, its pipes, carriage-return-only output, an exit of its own.
TEST(AgentOutput, ReachesStateEventsAndLogThroughTheProcess) {
  // The script waits for the file `go`, so the test can see the empty state first. Its output ends
  // lines with a carriage return alone, which has to be enough to split "starting" from the port
  // line.
  Shell shell(
      "while [ ! -e go ]; do sleep 0.02; done\n"
      "printf 'starting\\rPORT=4100\\r'\n"
      "echo \"secret $QUILLMOOR_SIDECAR_TOKEN\" >&2\n"
      "exit 1");
  ASSERT_TRUE(shell.start());
  EXPECT_TRUE(shell.invoke("sidecar_info").value.is_null());
  // Creating the file releases the script, which looks for it in its current folder.
  std::ofstream(shell.dir() / "go") << "";
  // The streams and the end arrive from separate readers, so only each stream's order is fixed.
  for (std::string message : {"starting", "ready on 127.0.0.1:4100", "secret <token>",
                              "terminated: TerminatedPayload { code: Some(1), signal: None }"}) {
    EXPECT_TRUE(shell.logs().wait_for([&](auto& record) {
      return record.target == "sidecar" && record.message == message;
    })) << message;
  }
  // The agent's end changes nothing: the address stays.
  auto info = shell.invoke("sidecar_info");
  ASSERT_TRUE(info.ok);
  ASSERT_TRUE(info.value.is_object());
  EXPECT_EQ(info.value["port"], 4100);
  auto events = shell.page_events("sidecar-ready");
  ASSERT_EQ(events.size(), 1u);
  // The page gets the same text from the event as from the command, so either one can supply the
  // address.
  EXPECT_EQ(events[0], info.value.dump());
}

}  // namespace
}  // namespace shell_test
