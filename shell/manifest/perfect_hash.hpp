#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// The perfect-hash maps of the asset table: SipHash-1-3 (128-bit) of a path picks a displacement
// pair, which places the path in a slot of its own.
namespace quillmoor::manifest {

struct Hash128 {
  std::uint64_t low = 0, high = 0;
};

Hash128 siphash13_128(std::uint64_t key0, std::uint64_t key1, std::string_view bytes);

using Displacement = std::pair<std::uint32_t, std::uint32_t>;

// The slot of a path in a map of `entries` slots, or nothing when the map has no displacements.
std::optional<std::size_t> perfect_slot(std::uint64_t key, std::span<const Displacement> pairs,
                                        std::size_t entries, std::string_view path);

struct PerfectMap {
  std::uint64_t key = 0;
  std::vector<Displacement> displacements;
  // For each slot, the index of the path (in the input) stored there.
  std::vector<std::size_t> slot_order;
};

// Finds a key and displacement pairs that give every path a slot of its own (paths must be
// distinct). The search is deterministic for a given seed.
PerfectMap build_perfect_map(const std::vector<std::string>& paths, std::uint64_t seed);

}  // namespace quillmoor::manifest
