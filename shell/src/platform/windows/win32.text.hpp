#pragma once

#include <windows.h>

#include <string>
#include <string_view>

namespace quillmoor::platform::win32 {

// UTF-8 to the system's wide text; empty for empty or unconvertible text.
inline std::wstring widen(std::string_view text) {
  if (text.empty()) return {};
  const int length =
      MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  if (length <= 0) return {};
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), length);
  return wide;
}

}  // namespace quillmoor::platform::win32
