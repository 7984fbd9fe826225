/*
 * Decides whether a spawn or a link is admitted by a scope's rules. Both checks go through the
 * deny entries first and then the allow entries, so a matching deny wins, and a request that
 * matches nothing is refused.
 */
#include "framework/scope.hpp"

#include <regex>

namespace quillmoor::framework {

bool glob_match(std::string_view pattern, std::string_view text) {
  // `star` is the last star passed and `resume` the text position where its run currently ends.
  std::size_t p = 0, t = 0, star = std::string_view::npos, resume = 0;
  while (t < text.size()) {
    if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == text[t])) {
      ++p;
      ++t;
    } else if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      resume = t;
    } else if (star != std::string_view::npos) {
      // On a mismatch the last star takes one more character and matching restarts behind it. For
      // "a*c" on "abcc" the star first takes nothing, then "b", then "bc", and the last "c" fits.
      p = star + 1;
      t = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

namespace {

// ECMAScript's \d is ASCII digits only; regex_match anchors the validator at both ends.
bool argument_matches(const nlohmann::json& entry, const std::string& argument) {
  if (entry.is_string()) return entry.get<std::string>() == argument;
  if (!entry.is_object()) return false;
  auto validator = entry.find("validator");
  if (validator == entry.end() || !validator->is_string()) return false;
  // A pattern that does not compile matches no argument instead of throwing out of the check.
  try {
    return std::regex_match(argument, std::regex(validator->get<std::string>()));
  } catch (const std::regex_error&) {
    return false;
  }
}

bool spawn_entry_admits(const nlohmann::json& entry, const SpawnRequest& request) {
  if (!entry.is_object() || entry.value("name", "") != request.program ||
      entry.value("sidecar", false) != request.sidecar)
    return false;
  // An entry without "args" reads as an empty list, so it admits only a call without arguments.
  const auto validators = entry.value("args", nlohmann::json::array());
  if (!validators.is_array() || validators.size() != request.args.size()) return false;
  for (std::size_t i = 0; i < validators.size(); ++i)
    if (!argument_matches(validators[i], request.args[i])) return false;
  return true;
}

}  // namespace

bool spawn_in_scope(const ScopeRules& scope, const SpawnRequest& request) {
  for (const auto& entry : scope.deny)
    if (spawn_entry_admits(entry, request)) return false;
  for (const auto& entry : scope.allow)
    if (spawn_entry_admits(entry, request)) return true;
  return false;
}

bool url_in_scope(const ScopeRules& scope, const std::string& url,
                  const std::optional<std::string>& with) {
  auto entry_matches = [&](const nlohmann::json& entry) {
    return entry.is_object() && entry.contains("url") && entry["url"].is_string() &&
           glob_match(entry["url"].get<std::string>(), url);
  };
  for (const auto& entry : scope.deny)
    if (entry_matches(entry)) return false;
  // A non-empty `with` must equal the entry's "app" exactly; an entry without one reads as "" and
  // cannot admit it.
  for (const auto& entry : scope.allow)
    if (entry_matches(entry) && (!with || with->empty() || entry.value("app", "") == *with))
      return true;
  return false;
}

}  // namespace quillmoor::framework
