/*
 * Splits an absolute URL into scheme, host, path, query and fragment by cutting at its delimiters,
 * and checks scheme names. Nothing is percent-decoded.
 */
#include "framework/url.hpp"

#include <algorithm>
#include <cctype>

namespace quillmoor::framework {

std::optional<Url> parse_url(std::string_view text) {
  // Leading and trailing C0 controls and spaces are stripped, as browsers do.
  while (!text.empty() && static_cast<unsigned char>(text.front()) <= 0x20) text.remove_prefix(1);
  while (!text.empty() && static_cast<unsigned char>(text.back()) <= 0x20) text.remove_suffix(1);
  auto colon = text.find(':');
  if (colon == std::string_view::npos || colon == 0) return std::nullopt;
  if (!std::isalpha(static_cast<unsigned char>(text[0]))) return std::nullopt;
  Url url;
  for (char c : text.substr(0, colon)) {
    auto byte = static_cast<unsigned char>(c);
    if (!std::isalnum(byte) && c != '+' && c != '-' && c != '.') return std::nullopt;
    url.scheme.push_back(static_cast<char>(std::tolower(byte)));
  }
  std::string_view rest = text.substr(colon + 1);
  if (std::any_of(rest.begin(), rest.end(),
                  [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == ' '; }))
    return std::nullopt;
  // The fragment goes first because a "?" after "#" belongs to it: "x:y#a?b" has no query.
  if (auto hash = rest.find('#'); hash != std::string_view::npos) {
    url.fragment = std::string(rest.substr(hash + 1));
    rest = rest.substr(0, hash);
  }
  if (auto question = rest.find('?'); question != std::string_view::npos) {
    url.query = std::string(rest.substr(question + 1));
    rest = rest.substr(0, question);
  }
  if (rest.substr(0, 2) == "//") {
    rest.remove_prefix(2);
    auto end = rest.find('/');
    std::string_view authority = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end);
    if (auto at = authority.rfind('@'); at != std::string_view::npos)
      authority = authority.substr(at + 1);
    std::string_view host = authority;
    // A colon with a "]" after it is inside an IPv6 address, not before a port: "[::1]" has no
    // port, "[::1]:80" has port 80.
    if (auto port_colon = authority.rfind(':');
        port_colon != std::string_view::npos &&
        authority.find(']', port_colon) == std::string_view::npos) {
      std::string_view port = authority.substr(port_colon + 1);
      if (!std::all_of(port.begin(), port.end(),
                       [](char c) { return std::isdigit(static_cast<unsigned char>(c)); }))
        return std::nullopt;
      // The length test comes first, so `stoul` cannot overflow. 65535 passes, 65536 is refused,
      // and an empty port ("host:") is accepted.
      if (port.size() > 5 || (!port.empty() && std::stoul(std::string(port)) > 65535))
        return std::nullopt;
      host = authority.substr(0, port_colon);
    }
    if (!host.empty()) {
      std::string lowered;
      for (char c : host)
        lowered.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
      url.host = lowered;
    }
  }
  url.path = std::string(rest);
  return url;
}

bool valid_scheme(std::string_view scheme) {
  // The empty test must come first, as `front()` needs a character.
  return !scheme.empty() && std::isalpha(static_cast<unsigned char>(scheme.front())) &&
         std::all_of(scheme.begin(), scheme.end(), [](char c) {
           return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.';
         });
}

}  // namespace quillmoor::framework
