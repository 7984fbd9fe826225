/*
 * Builds and queries a perfect hash over a fixed list of paths. Each path is hashed once per key
 * into three numbers: one picks a bucket, and the other two combine with the bucket's displacement
 * pair to give the slot. The builder tries keys until every bucket has a pair that avoids
 * collisions. Lookup repeats the same hash and arithmetic, so a change to either side makes
 * existing maps unusable.
 */
#include "perfect_hash.hpp"

#include <algorithm>
#include <bit>
#include <cstring>
#include <stdexcept>

namespace quillmoor::manifest {

namespace {

struct SipState {
  std::uint64_t v0, v1, v2, v3;

  // One SipHash round. The order of the steps and the rotation counts define the hash, so altering
  // them moves paths to other slots.
  void round() {
    v0 += v1;
    v1 = std::rotl(v1, 13);
    v1 ^= v0;
    v0 = std::rotl(v0, 32);
    v2 += v3;
    v3 = std::rotl(v3, 16);
    v3 ^= v2;
    v0 += v3;
    v3 = std::rotl(v3, 21);
    v3 ^= v0;
    v2 += v1;
    v1 = std::rotl(v1, 17);
    v1 ^= v2;
    v2 = std::rotl(v2, 32);
  }
  std::uint64_t fold() const { return v0 ^ v1 ^ v2 ^ v3; }
};

// Reads from the last byte down, so p[0] ends up lowest and the result is the same on hosts of
// either byte order.
std::uint64_t read_le64(const unsigned char* p) {
  std::uint64_t value = 0;
  for (int i = 7; i >= 0; --i) value = (value << 8) | p[i];
  return value;
}

struct Hashes {
  std::uint32_t g, f1, f2;
};

// g picks the bucket; f1 and f2 place the path within the map. The upper half of hash.high is not
// used.
Hashes split(const Hash128& hash) {
  return {static_cast<std::uint32_t>(hash.low >> 32), static_cast<std::uint32_t>(hash.low),
          static_cast<std::uint32_t>(hash.high)};
}

std::size_t place(const Hashes& h, const Displacement& d, std::size_t entries) {
  // The sum wraps at 32 bits before the remainder is taken. With f1 = 7, f2 = 3, pair {2, 1} and 5
  // entries it is 1 + 14 + 3 = 18, so slot 3.
  std::uint32_t slot = d.second + h.f1 * d.first + h.f2;
  return slot % entries;
}

// Advances state on each call, which gives every attempt a new key while the same seed repeats the
// same sequence.
std::uint64_t splitmix64(std::uint64_t& state) {
  std::uint64_t z = (state += 0x9e3779b97f4a7c15ULL);
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
  return z ^ (z >> 31);
}

// One attempt with one key; false when some bucket finds no free pair of slots.
bool try_key(std::uint64_t key, const std::vector<std::string>& paths, PerfectMap& out) {
  const std::size_t n = paths.size();
  // Rounds up to about five paths per bucket: 12 paths give 3 buckets and 1 path gives 1. The
  // caller rules out an empty list, which would give none.
  const std::size_t buckets_count = (n + 4) / 5;
  std::vector<Hashes> hashes;
  for (const auto& path : paths) hashes.push_back(split(siphash13_128(0, key, path)));

  std::vector<std::vector<std::size_t>> buckets(buckets_count);
  for (std::size_t i = 0; i < n; ++i) buckets[hashes[i].g % buckets_count].push_back(i);
  std::vector<std::size_t> order(buckets_count);
  for (std::size_t i = 0; i < buckets_count; ++i) order[i] = i;
  // Large buckets go first, while most slots are free, because they are the hardest to fit. The
  // stable sort keeps equal buckets in index order, so the result stays deterministic.
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    return buckets[a].size() > buckets[b].size();
  });

  std::vector<std::optional<std::size_t>> slots(n);
  std::vector<Displacement> displacements(buckets_count, {0, 0});
  std::vector<std::size_t> taken;
  for (std::size_t bucket : order) {
    bool placed = false;
    for (std::uint32_t d1 = 0; d1 < n && !placed; ++d1) {
      for (std::uint32_t d2 = 0; d2 < n && !placed; ++d2) {
        // taken holds the slots claimed by this bucket in the current trial. It catches two paths
        // of one bucket colliding, which slots can't show because it is written only once the
        // whole bucket fits.
        taken.clear();
        bool fits = true;
        for (std::size_t entry : buckets[bucket]) {
          auto slot = place(hashes[entry], {d1, d2}, n);
          if (slots[slot] || std::find(taken.begin(), taken.end(), slot) != taken.end()) {
            fits = false;
            break;
          }
          taken.push_back(slot);
        }
        if (!fits) continue;
        // taken was filled in the order of the bucket's entries, so position i means the same path
        // in both.
        for (std::size_t i = 0; i < taken.size(); ++i) slots[taken[i]] = buckets[bucket][i];
        displacements[bucket] = {d1, d2};
        placed = true;
      }
    }
    if (!placed) return false;
  }
  out.key = key;
  out.displacements = std::move(displacements);
  out.slot_order.clear();
  // Each slot has a value here: n paths went into n slots without sharing any.
  for (const auto& slot : slots) out.slot_order.push_back(*slot);
  return true;
}

}  // namespace

Hash128 siphash13_128(std::uint64_t key0, std::uint64_t key1, std::string_view bytes) {
  SipState s{key0 ^ 0x736f6d6570736575ULL, key1 ^ 0x646f72616e646f6dULL ^ 0xee,
             key0 ^ 0x6c7967656e657261ULL, key1 ^ 0x7465646279746573ULL};
  const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::size_t whole = bytes.size() / 8 * 8;
  for (std::size_t i = 0; i < whole; i += 8) {
    std::uint64_t m = read_le64(data + i);
    s.v3 ^= m;
    s.round();
    s.v0 ^= m;
  }
  // The final word holds the length modulo 256 in its top byte and up to seven leftover bytes
  // below. For 13 bytes, 8 go through the loop and 5 land here under a top byte of 13.
  std::uint64_t last = static_cast<std::uint64_t>(bytes.size() & 0xff) << 56;
  for (std::size_t i = whole; i < bytes.size(); ++i)
    last |= static_cast<std::uint64_t>(data[i]) << (8 * (i - whole));
  s.v3 ^= last;
  s.round();
  s.v0 ^= last;

  // The 0xee here and in the initial state selects the 128-bit variant, and 0xdd below sets the
  // second half apart from the first.
  s.v2 ^= 0xee;
  for (int i = 0; i < 3; ++i) s.round();
  Hash128 out;
  out.low = s.fold();
  s.v1 ^= 0xdd;
  for (int i = 0; i < 3; ++i) s.round();
  out.high = s.fold();
  return out;
}

std::optional<std::size_t> perfect_slot(std::uint64_t key, std::span<const Displacement> pairs,
                                        std::size_t entries, std::string_view path) {
  // Stops a remainder by zero for an empty map. Any other path gets a slot even if it was never
  // stored, so the caller must compare the path kept there.
  if (pairs.empty() || entries == 0) return std::nullopt;
  auto h = split(siphash13_128(0, key, path));
  return place(h, pairs[h.g % pairs.size()], entries);
}

PerfectMap build_perfect_map(const std::vector<std::string>& paths, std::uint64_t seed) {
  PerfectMap map;
  if (paths.empty()) return map;
  std::uint64_t state = seed;
  // Two equal paths would share a bucket and a slot under every key, so a duplicate uses up all
  // attempts and ends in the throw.
  for (int attempt = 0; attempt < 100000; ++attempt)
    if (try_key(splitmix64(state), paths, map)) return map;
  throw std::runtime_error("no perfect hash found for the asset paths");
}

}  // namespace quillmoor::manifest
