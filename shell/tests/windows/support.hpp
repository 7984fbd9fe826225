#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "framework/child_process.hpp"

namespace quillmoor::wine_tests {

// A program built beside the test executable.
std::filesystem::path beside_tests(const std::string& name);

// Everything a child said until it ended and its output closed.
struct Finished {
  std::vector<std::string> out;  // lines without their terminators
  std::vector<std::string> err;
  std::optional<int> code;
};
Finished collect(framework::CommandEvents& events);

// Starts a helper beside the tests with these arguments and added environment.
framework::SpawnedChild start_helper(const std::string& name, std::vector<std::string> args,
                                     std::vector<std::pair<std::string, std::string>> env);

// Every process below `root` by the parent links of a snapshot of the system's processes (the
// root itself may have ended: its children still name it). The console hosts that the system
// starts beside console programs, which end with them, are left out.
std::set<std::uint32_t> process_tree(std::uint32_t root);

// A name no other run of the tests uses at the same time.
std::string unique_name(const std::string& prefix);

}  // namespace quillmoor::wine_tests
