/*
 * Chooses and claims the file a download is written to. The suggested name is first reduced to a
 * plain one, then tried with rising numbers until a file can be created; creating it is itself the
 * test for a free name, so no gap lies between check and claim.
 */
#include "framework/download_name.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <system_error>

namespace quillmoor::framework {

namespace {

// Enough for any real folder; past it something is wrong, and the download fails rather than
// probing for ever.
constexpr unsigned kMostNumbers = 10000;

}  // namespace

std::string plain_download_name(std::string_view suggested) {
  // Both separators count on every platform: "a/b\c.txt" becomes "c.txt", and "a/" leaves nothing
  // and ends as "download".
  if (auto slash = suggested.find_last_of("/\\"); slash != std::string_view::npos)
    suggested.remove_prefix(slash + 1);
  std::string name;
  for (char c : suggested) {
    const auto byte = static_cast<unsigned char>(c);
    // Compared unsigned, since UTF-8 bytes above 0x7f could be negative as plain char and be
    // dropped here.
    if (byte < 0x20 || byte == 0x7f) continue;
    name.push_back(c);
  }
  const auto first = name.find_first_not_of(' ');
  if (first == std::string::npos) return "download";
  name = name.substr(first, name.find_last_not_of(' ') - first + 1);
  if (name == "." || name == "..") return "download";
  return name;
}

std::string numbered_download_name(std::string_view name, unsigned n) {
  if (n == 0) return std::string(name);
  // Only the last dot counts: "a.tar.gz" becomes "a.tar (1).gz".
  auto dot = name.rfind('.');
  if (dot == 0 || dot == std::string_view::npos) dot = name.size();
  return std::string(name.substr(0, dot)) + " (" + std::to_string(n) + ")" +
         std::string(name.substr(dot));
}

Result<std::filesystem::path> reserve_download(const std::filesystem::path& folder,
                                               std::string_view suggested) {
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error) return make_error("cannot make the downloads folder: " + error.message());
  const std::string name = plain_download_name(suggested);
  for (unsigned n = 0; n < kMostNumbers; ++n) {
    auto path = folder / numbered_download_name(name, n);
    // "x": fails when the name exists (a link included), so two downloads cannot share it.
    if (std::FILE* file = std::fopen(path.c_str(), "wbx")) {
      std::fclose(file);
      return path;
    }
    // Only a taken name is worth another number; other failures end the search.
    if (errno != EEXIST)
      return make_error("cannot save " + path.string() + ": " + std::strerror(errno));
  }
  return make_error("no free name for " + name + " in " + folder.string());
}

}  // namespace quillmoor::framework
