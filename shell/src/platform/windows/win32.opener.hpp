#pragma once

#include <memory>
#include <string>

#include "framework/opener.hpp"

// The opener on Windows: a link goes to the program that the system has registered for its scheme,
// and an item is shown selected in its folder. The framework has applied the link scope before.
namespace quillmoor::platform::win32 {

std::unique_ptr<framework::OpenerFacility> make_opener(framework::OpenerOptions options);

// How an item is shown where the shell has no folder view to select it in (wine has none): the
// folder that holds it is opened, and only a folder, so that an executable is never run in its
// place.
framework::Result<void> open_folder_of(const std::string& path);

}  // namespace quillmoor::platform::win32
