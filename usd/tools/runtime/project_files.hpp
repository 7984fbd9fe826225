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

class ProjectFiles {
 public:
  explicit ProjectFiles(std::filesystem::path root) : root_(std::move(root)) {}

  // The normalised project-relative form of `path` ("a/b.usda"); throws RequestError 400 for an
  // absolute path, one leaving the folder, or one holding control characters.
  static std::string checked(std::string_view path);
  std::filesystem::path onDisk(std::string_view relative) const;
  // The bytes of a file; nothing when it does not exist or is not a regular file.
  std::optional<std::string> read(std::string_view relative) const;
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
