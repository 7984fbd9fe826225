#pragma once

// The application's identity, compiled in. The identifier names the credential-store service of
// the vault and is the base of the single-instance names.
namespace quillmoor::manifest {

inline constexpr const char* kProductName = "Quillmoor";
// The executable is named after the product.
inline constexpr const char* kMainBinaryName = "Quillmoor";
inline constexpr const char* kVersion = "0.21.4";
inline constexpr const char* kIdentifier = "com.quillmoor.desktop";
inline constexpr const char* kDeepLinkScheme = "quillmoor";

// The origin the page is served from (a custom scheme of the web view). The security policy and
// the agent's CORS allow-list name it.
inline constexpr const char* kAppScheme = "quillmoor-app";
inline constexpr const char* kAppOrigin = "quillmoor-app://localhost";

// The one window, and the page it opens.
inline constexpr const char* kMainWindowLabel = "main";
inline constexpr const char* kStartPage = "index.html";

}  // namespace quillmoor::manifest
