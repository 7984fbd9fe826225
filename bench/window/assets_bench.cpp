// Serving every embedded asset through the asset protocol (lookup, Brotli decompression, policy
// header), against copying the same files from memory uncompressed (the floor of any server).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "asset_table.hpp"
#include "context.hpp"

using Clock = std::chrono::steady_clock;

// Decompresses the whole table once up front to get the plain bodies, then times serving against
// copying over the same files and prints the medians and their ratio. Building the context also
// stays outside the timed part.
int main() {
  const auto table = quillmoor::manifest::embedded_asset_table();
  std::vector<std::string> paths;
  std::vector<std::string> plain;
  std::size_t compressed = 0;
  for (const auto& entry : table.entries()) {
    paths.emplace_back(entry.path);
    plain.push_back(*table.get(entry.path));
    compressed += entry.body.size();
  }
  std::size_t bytes = 0;
  for (const auto& body : plain) bytes += body.size();
  const auto context =
      quillmoor::manifest::build_context(quillmoor::manifest::embedded_asset_table());

  constexpr int kRounds = 20;
  std::vector<double> served, copied;
  // Collects the sizes of both loops and is printed at the end, so the compiler cannot drop the
  // work as unused.
  std::size_t sink = 0;
  // Serving and copying alternate within a round, so a change in machine load touches both.
  for (int round = 0; round < kRounds; ++round) {
    auto start = Clock::now();
    for (const auto& path : paths) sink += context.assets->serve(path).body.size();
    served.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    start = Clock::now();
    for (const auto& body : plain) {
      std::string copy = body;
      sink += copy.size();
    }
    copied.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
  }
  std::sort(served.begin(), served.end());
  std::sort(copied.begin(), copied.end());
  // With 20 sorted rounds this takes index 10, the upper of the two middle values, not their mean.
  const double serve_ms = served[kRounds / 2], copy_ms = copied[kRounds / 2];
  std::printf("assets: %zu files, %zu bytes in %zu bytes of Brotli streams\n", paths.size(), bytes,
              compressed);
  // Bytes per millisecond divided by 1000 is MB/s: 5,000,000 bytes in 10 ms give 500.
  std::printf("serve all assets (median of %d): %.2f ms (%.0f MB/s)\n", kRounds, serve_ms,
              bytes / serve_ms / 1e3);
  std::printf("copy all files uncompressed (median): %.2f ms\n", copy_ms);
  std::printf("ratio serve / copy: %.1fx   (checksum %zu)\n", serve_ms / copy_ms, sink % 7);
  return 0;
}
