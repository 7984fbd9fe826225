#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "framework/result.hpp"
#include "framework/updater.hpp"

namespace quillmoor::platform::posix {

// The self-contained layout an install folder holds, and nothing else.
inline constexpr const char* kExecutableName = "Quillmoor";
inline constexpr const char* kAgentName = "quillmoor-agent";
inline constexpr const char* kResourcesName = "resources";

// A download kept in an unlinked 0600 file in the temporary folder.
framework::Result<std::unique_ptr<framework::DownloadFile>> create_download_file();

// The refusal when `folder` cannot be replaced by this user: it must hold the layout and nothing
// else, belong to the user, and it and its parent must be writable.
framework::Result<void> check_install_folder(const std::filesystem::path& folder,
                                             const std::string& version);

// Called before each install step ("unpack", "check", "sync", "swap"); an error stops the install
// there. Lets tests end an install at any step.
using InstallStepHook = std::function<framework::Result<void>(std::string_view step)>;

// Unpacks the verified .tar.gz into a staging folder beside `folder`, checks it, syncs it, swaps
// it with `folder` in one rename and deletes the old tree. Any failure before the swap deletes the
// staging folder and leaves `folder` as it was.
framework::Result<void> install_archive(std::span<const std::uint8_t> archive,
                                        const std::filesystem::path& folder,
                                        const InstallStepHook& before_step = {});

inline constexpr const char* kUpdateTarget = "linux-x86_64";

// The updater for a copy installed in `folder` (the executable's folder).
std::unique_ptr<framework::UpdaterFacility> make_updater(framework::UpdaterConfig config,
                                                         std::filesystem::path folder);

}  // namespace quillmoor::platform::posix
