#pragma once
// Files of one project folder: project-relative paths are checked before any disk access so that
// no request reaches outside the folder, and outputs are written whole or not at all.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace usd::runtime {

// A request that cannot be answered as asked; `status` is the HTTP status the agent answers.
struct RequestError : std::runtime_error {
  int status;
  RequestError(int s, const std::string& message) : std::runtime_error(message), status(s) {}
};

// A file's identity, size and change times as the file system reports them. Any write changes the
// change time (which no tool can set back). `trusted`: the times were already in the past when the
// stamp was taken, so a write in the same clock tick cannot hide behind them.
struct FileStamp {
  uint64_t device = 0, inode = 0, size = 0;
  int64_t modified_ns = 0, changed_ns = 0;
  bool trusted = false;
  bool same(const FileStamp& other) const {
    return device == other.device && inode == other.inode && size == other.size &&
           modified_ns == other.modified_ns && changed_ns == other.changed_ns;
  }
};

class ProjectFiles {
 public:
  explicit ProjectFiles(std::filesystem::path root) : root_(std::move(root)) {}

  // The normalised project-relative form of `path` ("a/b.usda"); throws RequestError 400 for an
  // absolute path, one leaving the folder, or one holding control characters.
  static std::string checked(std::string_view path);
  std::filesystem::path onDisk(std::string_view relative) const;
  // The bytes of a file; nothing when it does not exist or is not a regular file.
  std::optional<std::string> read(std::string_view relative) const;
  // What the file system says of a file now; nothing when it cannot be looked at.
  std::optional<FileStamp> stamp(std::string_view relative) const;
  // Replaces the file through a temporary file beside it and a rename.
  void writeAtomically(std::string_view relative, std::string_view bytes) const;

 private:
  std::filesystem::path root_;
};

// A content hash as hexadecimal text (64-bit FNV-1a): stable across runs.
std::string contentHash(std::string_view bytes);
std::string hashText(uint64_t hash);
inline constexpr uint64_t kHashSeed = 14695981039346656037ull;
uint64_t hashMix(uint64_t seed, std::string_view bytes);

}  // namespace usd::runtime
