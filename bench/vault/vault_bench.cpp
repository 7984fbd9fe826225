// Vault timings against the running Secret Service: a secret_set on a vault of about 10 KiB
// (a whole new generation of chunks, the header and the deletion of the old chunks), compared
// with writing the same JSON text as one entry; and a secret_get served from the cache.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "manifest/identity.hpp"
#include "vault/credential_store.hpp"
#include "vault/vault.hpp"

namespace {

using Clock = std::chrono::steady_clock;
using quillmoor::vault::Vault;

double milliseconds(Clock::duration duration) {
  return std::chrono::duration<double, std::milli>(duration).count();
}

struct Figures {
  double median;
  double p95;
};

Figures summarise(std::vector<double> samples) {
  std::sort(samples.begin(), samples.end());
  const auto at = [&](double quantile) {
    return samples[static_cast<std::size_t>(quantile * static_cast<double>(samples.size() - 1))];
  };
  return {at(0.5), at(0.95)};
}

}  // namespace

int main() {
  constexpr int kRounds = 40;
  Vault vault{
      quillmoor::vault::make_keychain_store(), [](std::string_view, std::string_view message) {
        std::fprintf(stderr, "warning: %.*s\n", static_cast<int>(message.size()), message.data());
      }};

  // About 10 KiB of JSON: 20 secrets of 500 characters.
  for (int i = 0; i < 20; ++i) {
    auto status = vault.set("account." + std::to_string(i) + ".key", std::string(500, 'k'));
    if (!status.ok()) {
      std::fprintf(stderr, "setup failed: %s\n", status.error().c_str());
      return 1;
    }
  }

  std::vector<double> set_samples;
  for (int round = 0; round < kRounds; ++round) {
    std::string value(500, static_cast<char>('a' + round % 26));
    value += std::to_string(round);
    const auto start = Clock::now();
    if (auto status = vault.set("account.0.key", value); !status.ok()) {
      std::fprintf(stderr, "secret_set failed: %s\n", status.error().c_str());
      return 1;
    }
    set_samples.push_back(milliseconds(Clock::now() - start));
  }

  // The peer: the same text written as one entry.
  auto credentials =
      quillmoor::vault::open_system_credential_store(quillmoor::manifest::kIdentifier);
  const std::string single(10 * 1024, 's');
  std::vector<double> single_samples;
  for (int round = 0; round < kRounds; ++round) {
    const auto start = Clock::now();
    if (auto status = credentials->write("bench.single", single); !status.ok()) {
      std::fprintf(stderr, "single write failed: %s\n", status.error().c_str());
      return 1;
    }
    single_samples.push_back(milliseconds(Clock::now() - start));
  }
  (void)credentials->erase("bench.single");

  constexpr int kGets = 1'000'000;
  std::size_t found = 0;
  const auto start = Clock::now();
  for (int i = 0; i < kGets; ++i) found += vault.get("account.7.key").has_value();
  const double get_ns = milliseconds(Clock::now() - start) * 1e6 / kGets;

  const auto set = summarise(set_samples);
  const auto peer = summarise(single_samples);
  std::printf("secret_set, 10 KiB vault:            median %.2f ms, p95 %.2f ms\n", set.median,
              set.p95);
  std::printf("one 10 KiB entry write (peer):        median %.2f ms, p95 %.2f ms\n", peer.median,
              peer.p95);
  std::printf("ratio secret_set / one-entry write:   median %.1fx\n", set.median / peer.median);
  std::printf("cached secret_get: %.0f ns per call (%zu found)\n", get_ns, found);
  return 0;
}
