#pragma once

#include <string>
#include <vector>

#include "framework/app.hpp"

// Deep links and second launches: what the shell itself does when a link of its scheme arrives or
// the user starts the application again. Both run on the main thread.
namespace app_lib {

// Listener of "deep-link://new-url". `payload` is the event's JSON text: an array of URL texts.
// Logs each link's scheme, host and path (never its query or fragment), flushes the log, and brings
// the window `main` to the front. A payload that is not such an array changes nothing.
void on_deep_link(const quillmoor::framework::AppHandle& app, const std::string& payload);

// The single-instance guard's callback for a later launch. The deep-link facility has already
// looked at the arguments; this only brings the window `main` to the front.
void on_second_instance(const quillmoor::framework::AppHandle& app,
                        const std::vector<std::string>& args, const std::string& cwd);

}  // namespace app_lib
