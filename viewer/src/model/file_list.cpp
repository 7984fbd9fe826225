/*
 * Holds a model's files in memory by path and offers helpers for taking paths apart. Lookups
 * accept names as references spell them, percent-escaped or not.
 */
#include "model/file_list.hpp"

#include <cctype>

#include "model/model_error.hpp"

namespace viewer {

void FileList::add(std::string name, std::vector<uint8_t> bytes) {
  if (name.empty()) throw ModelError("a file needs a path");
  // try_emplace keeps the first file when a path is added twice.
  files_.try_emplace(std::move(name), std::move(bytes));
}

const std::vector<uint8_t>* FileList::find(std::string_view name) const {
  // The exact name goes first, so a file really called "a%20b.bin" is found before "a b.bin".
  if (auto it = files_.find(name); it != files_.end()) return &it->second;
  std::string decoded = uriDecode(name);
  if (decoded != name) {
    if (auto it = files_.find(decoded); it != files_.end()) return &it->second;
  }
  return nullptr;
}

ByteView FileList::require(std::string_view name) const {
  // The view refers to the stored bytes without copying them.
  if (const auto* bytes = find(name)) return *bytes;
  throw ModelError(std::string(name) + " not loaded");
}

namespace {

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::string uriDecode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    // "%20" becomes 2 * 16 + 0 = 32, a space; incomplete or non-hex escapes stay as they are.
    // Decoding is a single pass, so "%2520" gives "%20".
    if (text[i] == '%' && i + 2 < text.size()) {
      int high = hexValue(text[i + 1]);
      int low = hexValue(text[i + 2]);
      if (high >= 0 && low >= 0) {
        out += static_cast<char>(high * 16 + low);
        i += 2;
        continue;
      }
    }
    out += text[i];
  }
  return out;
}

std::string_view folderOf(std::string_view path) {
  size_t slash = path.rfind('/');
  // Keeps the slash, so a file name can be appended directly.
  return slash == std::string_view::npos ? std::string_view() : path.substr(0, slash + 1);
}

std::string extensionOf(std::string_view path) {
  // Dropping the folder first keeps the dot in "v1.2/model" from counting.
  std::string_view last = path.substr(folderOf(path).size());
  size_t dot = last.rfind('.');
  if (dot == std::string_view::npos) return {};
  std::string ext(last.substr(dot + 1));
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return ext;
}

}  // namespace viewer
