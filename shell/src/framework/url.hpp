#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quillmoor::framework {

// The parts of an absolute URL that the shell uses.
struct Url {
  std::string scheme;  // lower case
  std::optional<std::string> host;
  std::string path;
  std::optional<std::string> query;
  std::optional<std::string> fragment;
};

// Parses an absolute URL ("scheme:" followed by an authority and/or a path). Nothing when the text
// is not one (no scheme, a blank or control character, an invalid port).
std::optional<Url> parse_url(std::string_view text);

// Whether `scheme` may name a URL scheme: a letter, then letters, digits, "+", "-" and ".".
bool valid_scheme(std::string_view scheme);

}  // namespace quillmoor::framework
