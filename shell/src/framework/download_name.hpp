#pragma once

// Where a download is saved: a name of its own in the downloads folder. A file already there is
// never replaced; the new one is numbered as browsers do ("intro (1).mp4", "intro (2).mp4", ...).
#include <filesystem>
#include <string>
#include <string_view>

#include "framework/result.hpp"

namespace quillmoor::framework {

// The name a page suggested, reduced to a plain file name: no folders, no control characters,
// never empty, ".", or "..".
std::string plain_download_name(std::string_view suggested);

// `name` with " (n)" before its extension; the name itself for n = 0. A leading dot does not start
// an extension (".profile" becomes ".profile (1)").
std::string numbered_download_name(std::string_view name, unsigned n);

// Creates the first free numbered file for `suggested` in `folder` (made when missing),
// exclusively, so two downloads never take one name. The caller's download then writes over this
// empty file.
Result<std::filesystem::path> reserve_download(const std::filesystem::path& folder,
                                               std::string_view suggested);

}  // namespace quillmoor::framework
