/*
 * Reads a release feed and decides whether it offers something newer than the running version.
 * read_update_feed parses the JSON, compares versions, and only for a newer one picks the target's
 * entry, requires an HTTPS address and decodes the signature. The signature is only decoded here,
 * not verified against a download. The version helpers give no answer for text they cannot read,
 * which becomes an error for the caller.
 */
#include "framework/update_feed.hpp"

#include <fmt/format.h>
#include <sodium.h>

#include <nlohmann/json.hpp>
#include <vector>

namespace quillmoor::framework {
namespace {

struct Version {
  std::vector<unsigned long> core;      // major, minor, patch
  std::vector<std::string> prerelease;  // empty for a release
};

bool is_number(std::string_view text) {
  // "0" is a number, "01" is not.
  if (text.empty() || (text.size() > 1 && text[0] == '0')) return false;
  for (char c : text)
    if (c < '0' || c > '9') return false;
  // Nine digits stay below 2^32, so std::stoul cannot overflow even where unsigned long has 32
  // bits.
  return text.size() <= 9;
}

// Gives at least one part and keeps empty ones: "1..2" yields "1", "" and "2", so the callers can
// reject the gap. The parts are views into `text`.
std::vector<std::string_view> split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  while (true) {
    auto at = text.find(separator);
    parts.push_back(text.substr(0, at));
    if (at == std::string_view::npos) return parts;
    text.remove_prefix(at + 1);
  }
}

std::optional<Version> parse_version(std::string_view text) {
  // Cut before the dash is looked for, or the dash in "1.2.3+a-b" would start a pre-release.
  text = text.substr(0, text.find('+'));  // build metadata does not order
  Version version;
  // Only the first dash separates: "1.0.0-rc-1.2" has the pre-release parts "rc-1" and "2".
  auto dash = text.find('-');
  for (auto part : split(text.substr(0, dash), '.')) {
    if (!is_number(part)) return std::nullopt;
    version.core.push_back(std::stoul(std::string(part)));
  }
  // compare_versions indexes three numbers without checking, so no other count may pass.
  if (version.core.size() != 3) return std::nullopt;
  if (dash != std::string_view::npos) {
    for (auto part : split(text.substr(dash + 1), '.')) {
      if (part.empty()) return std::nullopt;
      for (char c : part)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-') return std::nullopt;
      version.prerelease.emplace_back(part);
    }
  }
  return version;
}

// Returns -1, 0 or 1. Two numbers compare by value, so 2 comes before 11; a number comes before a
// word, and words compare byte by byte.
int compare_identifiers(const std::string& left, const std::string& right) {
  const bool left_number = is_number(left), right_number = is_number(right);
  if (left_number && right_number)
    return std::stoul(left) < std::stoul(right) ? -1 : std::stoul(left) > std::stoul(right);
  if (left_number != right_number) return left_number ? -1 : 1;
  return left.compare(right) < 0 ? -1 : left.compare(right) > 0;
}

// A missing member and one that is not a string both read as empty text.
std::string text_member(const nlohmann::json& object, const char* key) {
  auto found = object.find(key);
  return found != object.end() && found->is_string() ? found->get<std::string>() : std::string();
}

}  // namespace

// Returns -1, 0 or 1, or nothing when either side is unreadable. The first difference decides: the
// numbers, then having a pre-release or not, then its parts in turn.
std::optional<int> compare_versions(std::string_view left, std::string_view right) {
  auto a = parse_version(left), b = parse_version(right);
  if (!a || !b) return std::nullopt;
  for (std::size_t i = 0; i < 3; ++i)
    if (a->core[i] != b->core[i]) return a->core[i] < b->core[i] ? -1 : 1;
  // A pre-release comes before its release.
  if (a->prerelease.empty() != b->prerelease.empty()) return a->prerelease.empty() ? 1 : -1;
  for (std::size_t i = 0; i < a->prerelease.size() && i < b->prerelease.size(); ++i)
    if (int order = compare_identifiers(a->prerelease[i], b->prerelease[i]); order != 0)
      return order;
  // All shared parts are equal, so the longer list is later: 1.2.0-beta comes before 1.2.0-beta.2.
  if (a->prerelease.size() == b->prerelease.size()) return 0;
  return a->prerelease.size() < b->prerelease.size() ? -1 : 1;
}

// Three outcomes: an error, success with an empty optional when there is nothing newer, or the
// release.
Result<std::optional<UpdateRelease>> read_update_feed(std::string_view body,
                                                      std::string_view current_version,
                                                      std::string_view target) {
  if (body.size() > kFeedLimit) return make_error("the release feed is larger than 1 MiB");
  // With exceptions switched off, malformed JSON comes back as a discarded value.
  auto feed = nlohmann::json::parse(body, nullptr, false);
  if (feed.is_discarded() || !feed.is_object())
    return make_error("the release feed is not a JSON object");
  UpdateRelease release;
  release.version = text_member(feed, "version");
  // A feed without a version gives empty text, which does not parse and ends in the error below.
  auto order = compare_versions(release.version, current_version);
  if (!order)
    return make_error(
        fmt::format("the release feed's version \"{}\" is not a version", release.version));
  // Decided before the downloads are read, so a feed that is not newer is no error even when it
  // lacks this target.
  if (*order <= 0) return std::optional<UpdateRelease>();  // never a downgrade

  // `entry` points into this local copy, which must live as long as it is used.
  const auto platforms = feed.value("platforms", nlohmann::json::object());
  auto entry = platforms.is_object() ? platforms.find(target) : platforms.end();
  if (!platforms.is_object() || entry == platforms.end() || !entry->is_object())
    return make_error(fmt::format("the release feed has no download for {}", target));
  release.url = text_member(*entry, "url");
  if (!release.url.starts_with("https://"))
    return make_error("the release feed's download address is not HTTPS");
  // The feed carries the signature file as Base64.
  const auto encoded = text_member(*entry, "signature");
  // Base64 turns four characters into at most three bytes, so the encoded size is room enough.
  std::string decoded(encoded.size(), '\0');
  std::size_t length = 0;
  // Line breaks and spaces inside the text are skipped. With no end pointer passed, leftover
  // characters make the call fail.
  if (encoded.empty() || sodium_base642bin(reinterpret_cast<unsigned char*>(decoded.data()),
                                           decoded.size(), encoded.data(), encoded.size(), "\r\n ",
                                           &length, nullptr, sodium_base64_VARIANT_ORIGINAL) != 0)
    return make_error("the release feed's signature is not Base64");
  decoded.resize(length);
  release.signature = std::move(decoded);
  // Notes and date are optional and stay empty when absent.
  release.notes = text_member(feed, "notes");
  release.date = text_member(feed, "pub_date");
  return std::optional<UpdateRelease>(std::move(release));
}

}  // namespace quillmoor::framework
