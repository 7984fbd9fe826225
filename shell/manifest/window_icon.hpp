#pragma once

#include <cstddef>
#include <cstdint>

namespace quillmoor::manifest {

// The application icon as raw RGBA pixels, compiled in (the window's default icon).
struct WindowIconPixels {
  std::uint32_t width = 0, height = 0;
  const unsigned char* rgba = nullptr;
  std::size_t size = 0;
};

WindowIconPixels window_icon_pixels();

}  // namespace quillmoor::manifest
