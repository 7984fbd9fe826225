#include "project_files.hpp"

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <system_error>

namespace usd::runtime {

std::string ProjectFiles::checked(std::string_view path) {
  if (path.empty() || path.front() == '/' || path.front() == '\\')
    throw RequestError(400, "The path must be inside the project.");
  std::string out;
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    std::string_view part = path.substr(start, end - start);
    for (char c : part)
      if (static_cast<unsigned char>(c) < 32 || c == '\\')
        throw RequestError(400, "The path holds characters a project file cannot have.");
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
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void ProjectFiles::writeAtomically(std::string_view relative, std::string_view bytes) const {
  auto file = onDisk(relative);
  std::filesystem::create_directories(file.parent_path());
  auto temporary = file;
  temporary += ".partial-" + std::to_string(::getpid());
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.flush();
    if (!out) {
      std::error_code ignored;
      std::filesystem::remove(temporary, ignored);
      throw RequestError(500, "The output could not be written.");
    }
  }
  std::filesystem::rename(temporary, file);
}

uint64_t hashMix(uint64_t seed, std::string_view bytes) {
  for (unsigned char c : bytes) {
    seed ^= c;
    seed *= 1099511628211ull;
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
