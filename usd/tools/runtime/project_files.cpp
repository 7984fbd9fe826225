/*
 * Reads, stamps and replaces files under one project root, and hashes bytes. onDisk() joins the
 * root with the path that checked() has normalised, and read, stamp and writeAtomically go through
 * it, so a bad path throws RequestError 400 before the file system is asked anything. A file that
 * is missing or not regular comes back as an empty optional, while a failed write throws. The
 * hashing functions use no folder: hashMix carries a running hash and hashText prints it.
 */
#include "project_files.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <system_error>

namespace usd::runtime {

std::string ProjectFiles::checked(std::string_view path) {
  if (path.empty() || path.front() == '/' || path.front() == '\\')
    throw RequestError(400, "The path must be inside the project.");
  std::string out;
  size_t start = 0;
  // For the last segment, end is the path's size, so start lands one past it and the loop stops.
  // "a//./b.usda" comes out as "a/b.usda".
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    std::string_view part = path.substr(start, end - start);
    for (char c : part)
      if (static_cast<unsigned char>(c) < 32 || c == '\\')
        throw RequestError(400, "The path holds characters a project file cannot have.");
    // Refused even where it would stay inside, as in "a/../b": segments are not resolved against
    // each other.
    if (part == "..") throw RequestError(400, "The path must be inside the project.");
    if (!part.empty() && part != ".") {
      if (!out.empty()) out += '/';
      out += part;
    }
    start = end + 1;
  }
  if (out.empty()) throw RequestError(400, "The path must be inside the project.");
  return out;
}

std::filesystem::path ProjectFiles::onDisk(std::string_view relative) const {
  return root_ / checked(relative);
}

std::optional<std::string> ProjectFiles::read(std::string_view relative) const {
  std::error_code ec;
  auto file = onDisk(relative);
  if (!std::filesystem::is_regular_file(file, ec)) return std::nullopt;
  std::ifstream in(file, std::ios::binary | std::ios::ate);
  if (!in) return std::nullopt;
  // One read of the whole file: scenes run to hundreds of megabytes.
  const std::streamoff size = in.tellg();
  if (size < 0) return std::nullopt;
  std::string bytes(static_cast<size_t>(size), '\0');
  in.seekg(0);
  in.read(bytes.data(), size);
  // A file cut short after its size was taken gives fewer bytes; the zeros that filled the rest
  // are dropped.
  bytes.resize(static_cast<size_t>(in.gcount()));
  return bytes;
}

std::optional<FileStamp> ProjectFiles::stamp(std::string_view relative) const {
  struct stat info {};
  if (::stat(onDisk(relative).c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  const auto ns = [](const timespec& t) { return int64_t{t.tv_sec} * 1'000'000'000 + t.tv_nsec; };
  FileStamp stamp{static_cast<uint64_t>(info.st_dev), static_cast<uint64_t>(info.st_ino),
                  static_cast<uint64_t>(info.st_size), ns(info.st_mtim), ns(info.st_ctim)};
  // File times come from a coarse clock: only times a second old are surely complete.
  const int64_t now = std::chrono::duration_cast<std::chrono::nanoseconds>(
                          std::chrono::system_clock::now().time_since_epoch())
                          .count();
  constexpr int64_t kSettledNs = 1'000'000'000;
  // Stamped at 11.0 s, a file written at 10.4 s is not trusted; stamped at 11.5 s it is.
  stamp.trusted = stamp.modified_ns < now - kSettledNs && stamp.changed_ns < now - kSettledNs;
  return stamp;
}

void ProjectFiles::writeAtomically(std::string_view relative, std::string_view bytes) const {
  auto file = onDisk(relative);
  std::filesystem::create_directories(file.parent_path());
  // Beside the target, so that the rename stays within one folder; the process id keeps two
  // processes from sharing a partial file.
  auto temporary = file;
  temporary += ".partial-" + std::to_string(::getpid());
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Flushed before the test, so that an error in writing out the buffer shows up ahead of the
    // rename.
    out.flush();
    if (!out) {
      std::error_code ignored;
      std::filesystem::remove(temporary, ignored);
      throw RequestError(500, "The output could not be written.");
    }
  }
  std::filesystem::rename(temporary, file);
}

// FNV-style, eight bytes a step (a byte a step hashed a large scene slower than it was read), the
// high bits folded back so that every byte reaches the low ones.
uint64_t hashMix(uint64_t seed, std::string_view bytes) {
  constexpr uint64_t kPrime = 1099511628211ull;
  size_t at = 0;
  for (; at + 8 <= bytes.size(); at += 8) {
    uint64_t word;
    std::memcpy(&word, bytes.data() + at, sizeof word);
    seed = (seed ^ word) * kPrime;
    seed ^= seed >> 29;
  }
  // The last zero to seven bytes go one at a time: 12 bytes make one word step and four byte
  // steps. Hashing in pieces is therefore sure to match hashing the joined bytes only when the
  // earlier pieces are multiples of eight long.
  for (; at < bytes.size(); ++at) {
    seed ^= static_cast<unsigned char>(bytes[at]);
    seed *= kPrime;
  }
  return seed;
}

std::string hashText(uint64_t hash) {
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
  return text;
}

std::string contentHash(std::string_view bytes) { return hashText(hashMix(kHashSeed, bytes)); }

}  // namespace usd::runtime
