// Vault timings against the running Secret Service, on a vault of 110 chunks (about 74 KB):
//  - secret_set (a whole new generation of chunks, the header, the clean-up of old entries),
//    compared with the same calls made one after the other;
//  - how long the calling thread's main loop goes without dispatching during a save (a 5 ms
//    timer on the loop that runs the save, as the window's loop runs the commands);
//  - the same save after 60 saves killed at random moments, and the chunk entries they left;
//  - a cached secret_get.
// `vault_bench --save-once <round>` is the child the bench kills: it loads the vault, prints
// "ready", then saves one changed secret. `vault_bench --plant` only stores the vault (for the
// window's benchmark).

#include <glib.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "manifest/identity.hpp"
#include "vault/credential_store.hpp"
#include "vault/format.hpp"
#include "vault/vault.hpp"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
using quillmoor::vault::Vault;
namespace vault = quillmoor::vault;

constexpr int kSecrets = 100;
constexpr int kSaves = 5;
constexpr int kKills = 60;

double milliseconds(Clock::duration duration) {
  return std::chrono::duration<double, std::milli>(duration).count();
}

double median(std::vector<double> samples) {
  std::sort(samples.begin(), samples.end());
  return samples[samples.size() / 2];
}

std::string secret_name(int index) {
  char name[32];
  std::snprintf(name, sizeof name, "account.%02d.key", index);
  return name;
}

// 635 characters, 75 of them two bytes long: 100 of them make 110 chunks and about 74 KB. The
// planted vault holds rounds 0 to 99; every save uses a round of its own, so it changes a value.
std::string secret_value(int round) {
  std::string value(560, static_cast<char>('a' + round % 26));
  for (int i = 0; i < 75; ++i) value += "\xC3\xA9";
  const auto tag = std::to_string(round);
  return value.replace(0, tag.size(), tag);
}

std::unique_ptr<Vault> open_vault() {
  return std::make_unique<Vault>(
      vault::make_keychain_store(), [](std::string_view, std::string_view message) {
        std::fprintf(stderr, "warning: %.*s\n", static_cast<int>(message.size()), message.data());
      });
}

// Stores the 110-chunk vault directly as generation 0, with nothing else of the service left.
bool plant_vault(vault::CredentialStore& credentials) {
  vault::SecretMap secrets;
  for (int i = 0; i < kSecrets; ++i) secrets.emplace(secret_name(i), secret_value(i));
  const auto json = vault::write_secrets_json(secrets).value();
  const auto chunks = vault::split_chunks(json);
  for (std::size_t i = 0; i < chunks.size(); ++i) {
    if (!credentials.write(vault::chunk_entry(0, i), chunks[i]).ok()) return false;
  }
  std::printf("vault: %zu chunks, %zu bytes of JSON\n", chunks.size(), json.size());
  return credentials.write("vault", vault::format_header({0, chunks.size()})).ok();
}

struct Census {
  std::size_t chunk_entries = 0;
  std::size_t unreferenced = 0;
};

// Counts the service's chunk entries.
Census count_entries(vault::CredentialStore& credentials) {
  Census census;
  std::set<std::string> named;
  const auto header_entry = credentials.read("vault");
  if (const auto* header = std::get_if<std::string>(&header_entry)) {
    if (auto parsed = vault::parse_header(*header)) {
      for (std::uint64_t i = 0; i < parsed->count; ++i) {
        named.insert(vault::chunk_entry(parsed->generation, i));
      }
    }
  }
  const auto listed = credentials.list();
  if (const auto* error = std::get_if<vault::EntryError>(&listed)) {
    std::fprintf(stderr, "listing failed: %s\n", error->message.c_str());
    return census;
  }
  for (const auto& account : std::get<std::vector<std::string>>(listed)) {
    if (!vault::parse_chunk_entry(account)) continue;
    ++census.chunk_entries;
    if (!named.contains(account)) ++census.unreferenced;
  }
  return census;
}

struct Save {
  double total_ms;
  double longest_loop_gap_ms;  // the longest time the main loop went without a 5 ms tick
};

// One secret_set started from the main loop, as a command would be, with a 5 ms timer beside it.
Save save_from_main_loop(Vault& store, int round) {
  struct Run {
    Vault& vault;
    int round;
    GMainLoop* loop;
    std::vector<Clock::time_point> ticks;
    Clock::time_point start, end;
    bool ok = false;
  } run{store, round, g_main_loop_new(nullptr, FALSE), {}, {}, {}};

  const guint timer = g_timeout_add(
      5,
      [](gpointer data) -> gboolean {
        static_cast<Run*>(data)->ticks.push_back(Clock::now());
        return G_SOURCE_CONTINUE;
      },
      &run);
  g_idle_add(
      [](gpointer data) -> gboolean {
        auto& run = *static_cast<Run*>(data);
        run.start = Clock::now();
        auto status = run.vault.set(secret_name(run.round % kSecrets), secret_value(run.round));
        run.end = Clock::now();
        run.ok = status.ok();
        if (!status.ok()) std::fprintf(stderr, "secret_set failed: %s\n", status.error().c_str());
        g_main_loop_quit(run.loop);
        return G_SOURCE_REMOVE;
      },
      &run);
  g_main_loop_run(run.loop);
  g_source_remove(timer);
  g_main_loop_unref(run.loop);
  if (!run.ok) std::exit(1);

  double longest = 0;
  auto previous = run.start;
  for (auto tick : run.ticks) {
    if (tick <= run.start) continue;
    if (tick > run.end) break;
    longest = std::max(longest, milliseconds(tick - previous));
    previous = tick;
  }
  longest = std::max(longest, milliseconds(run.end - previous));
  return {milliseconds(run.end - run.start), longest};
}

// The peer: the calls of a save made one after the other, as the vault made them before they
// ran together: a read, 110 chunk writes, a header write and 110 deletions, on entries of their
// own beside the vault.
double sequential_peer(vault::CredentialStore& credentials, int round) {
  const std::string chunk = secret_value(round).substr(0, 600);
  const auto start = Clock::now();
  (void)credentials.read("bench.peer");
  for (int i = 0; i < 110; ++i) (void)credentials.write("bench.peer." + std::to_string(i), chunk);
  (void)credentials.write("bench.peer", std::to_string(round) + ":110");
  for (int i = 0; i < 110; ++i) (void)credentials.erase("bench.peer." + std::to_string(i));
  const double elapsed = milliseconds(Clock::now() - start);
  (void)credentials.erase("bench.peer");
  return elapsed;
}

struct Rounds {
  std::vector<Save> saves;
  std::vector<double> peers;
};

// Saves and peers taken in turn, so that both see the same load on the machine.
Rounds save_rounds(Vault& vault, vault::CredentialStore& credentials, int first_round) {
  Rounds rounds;
  for (int round = first_round; round < first_round + kSaves; ++round) {
    rounds.saves.push_back(save_from_main_loop(vault, round));
    rounds.peers.push_back(sequential_peer(credentials, round));
  }
  return rounds;
}

std::vector<double> save_times(const Rounds& rounds) {
  std::vector<double> totals;
  for (const auto& save : rounds.saves) totals.push_back(save.total_ms);
  return totals;
}

void print_rounds(const char* label, const Rounds& rounds) {
  const auto totals = save_times(rounds);
  std::vector<double> gaps;
  for (const auto& save : rounds.saves) gaps.push_back(save.longest_loop_gap_ms);
  std::printf("%s: median %.0f ms (", label, median(totals));
  for (std::size_t i = 0; i < totals.size(); ++i) std::printf(i ? ", %.0f" : "%.0f", totals[i]);
  std::printf(" ms)\n  the same calls one after the other: median %.0f ms; ratio %.2f\n",
              median(rounds.peers), median(totals) / median(rounds.peers));
  std::printf("  longest main-loop gap during a save: median %.0f ms, max %.0f ms\n", median(gaps),
              *std::max_element(gaps.begin(), gaps.end()));
}

int save_once(int round) {
  auto vault = open_vault();
  if (!vault->get(secret_name(0))) return 1;
  std::printf("ready\n");
  std::fflush(stdout);
  return vault->set(secret_name(round % kSecrets), secret_value(round)).ok() ? 0 : 1;
}

// Starts a child that saves, and kills it a random moment into the save.
bool interrupt_one_save(int round, double save_ms, std::mt19937& random) {
  int pipe_fds[2];
  if (pipe(pipe_fds) != 0) return false;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, pipe_fds[0]);
  const std::string round_text = std::to_string(round);
  char* argv[] = {const_cast<char*>("vault_bench"), const_cast<char*>("--save-once"),
                  const_cast<char*>(round_text.c_str()), nullptr};
  pid_t child = 0;
  const int spawned = posix_spawn(&child, "/proc/self/exe", &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  close(pipe_fds[1]);
  if (spawned != 0) {
    close(pipe_fds[0]);
    return false;
  }
  char ready[8] = {};
  const bool loaded = read(pipe_fds[0], ready, 6) == 6 && std::strncmp(ready, "ready\n", 6) == 0;
  close(pipe_fds[0]);
  if (loaded) {
    std::uniform_real_distribution<double> moment{0, save_ms};
    std::this_thread::sleep_for(std::chrono::duration<double, std::milli>(moment(random)));
  }
  kill(child, SIGKILL);
  int status = 0;
  waitpid(child, &status, 0);
  return loaded;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--save-once") == 0) return save_once(std::atoi(argv[2]));
  std::setvbuf(stdout, nullptr, _IOLBF, 0);  // figures as they come

  auto credentials = vault::open_system_credential_store(quillmoor::manifest::kIdentifier);
  if (!plant_vault(*credentials)) {
    std::fprintf(stderr, "could not store the vault\n");
    return 1;
  }
  if (argc == 2 && std::strcmp(argv[1], "--plant") == 0) return 0;

  auto vault = open_vault();
  const auto load_start = Clock::now();
  if (!vault->get(secret_name(0))) {
    std::fprintf(stderr, "the planted vault did not load\n");
    return 1;
  }
  std::printf("first load: %.0f ms\n", milliseconds(Clock::now() - load_start));

  const auto fresh = save_rounds(*vault, *credentials, 1000);
  print_rounds("secret_set, 110 chunks", fresh);
  auto census = count_entries(*credentials);
  std::printf("chunk entries: %zu (%zu unreferenced)\n", census.chunk_entries, census.unreferenced);

  // Kills fall anywhere in a save's usual time.
  std::mt19937 random{20240601};
  const double save_ms = median(save_times(fresh));
  int interrupted = 0;
  const auto kills_start = Clock::now();
  for (int round = 0; round < kKills; ++round) {
    interrupted += interrupt_one_save(2000 + round, save_ms, random);
  }
  census = count_entries(*credentials);
  std::printf("%d of %d saves killed part-way (%.0f s); chunk entries: %zu (%zu unreferenced)\n",
              interrupted, kKills, milliseconds(Clock::now() - kills_start) / 1000,
              census.chunk_entries, census.unreferenced);

  auto reopened = open_vault();
  if (!reopened->get(secret_name(0))) {
    std::fprintf(stderr, "the vault did not load after the kills\n");
    return 1;
  }
  const auto after = save_rounds(*reopened, *credentials, 3000);
  print_rounds("secret_set after the kills", after);
  census = count_entries(*credentials);
  std::printf("chunk entries: %zu (%zu unreferenced)\n", census.chunk_entries, census.unreferenced);

  constexpr int kGets = 1'000'000;
  std::size_t found = 0;
  const auto start = Clock::now();
  for (int i = 0; i < kGets; ++i) found += reopened->get(secret_name(7)).has_value();
  std::printf("cached secret_get: %.0f ns per call (%zu found)\n",
              milliseconds(Clock::now() - start) * 1e6 / kGets, found);
  return 0;
}
