#pragma once
// The files handed to the viewer: the main model file and the resources it names, each under the
// relative path by which it is named. Readers never reach a file system, only this list.
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "model/bytes.hpp"

namespace viewer {

class FileList {
 public:
  // A file without a name fails with "a file needs a path"; of two files of one name the first is
  // kept.
  void add(std::string name, std::vector<uint8_t> bytes);

  // The file named `name` as given, else under its URI-decoded name; nullptr when neither is here.
  const std::vector<uint8_t>* find(std::string_view name) const;

  // As find, failing with "<name> not loaded".
  ByteView require(std::string_view name) const;

 private:
  std::map<std::string, std::vector<uint8_t>, std::less<>> files_;
};

// Percent-escapes decoded; a "%" not followed by two hex digits stays as it is.
std::string uriDecode(std::string_view text);

// The text up to and including the last "/", empty for a name without one.
std::string_view folderOf(std::string_view path);

// The text after the last "." of the last path segment, in lower case; empty when there is none.
std::string extensionOf(std::string_view path);

}  // namespace viewer
