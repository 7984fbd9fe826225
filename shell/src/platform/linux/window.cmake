# The GTK 3 + WebKitGTK 4.1 window backend (included by this folder's CMakeLists).
pkg_check_modules(WINDOW_BACKEND REQUIRED IMPORTED_TARGET gtk+-3.0 webkit2gtk-4.1 libsoup-3.0)
target_sources(quillmoor_platform_linux PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/gtk.runtime.cpp
  ${CMAKE_CURRENT_LIST_DIR}/gtk.window.cpp
  ${CMAKE_CURRENT_LIST_DIR}/gtk.dialog.cpp
  ${CMAKE_CURRENT_LIST_DIR}/gtk.opener.cpp
  ${CMAKE_CURRENT_LIST_DIR}/gtk.platform.cpp
  ${CMAKE_CURRENT_LIST_DIR}/webkit.scheme.cpp
  ${CMAKE_CURRENT_LIST_DIR}/webkit.bridge.cpp
  ${CMAKE_CURRENT_LIST_DIR}/webkit.policy.cpp
  ${CMAKE_CURRENT_LIST_DIR}/webkit.automation.cpp)
target_link_libraries(quillmoor_platform_linux PUBLIC PkgConfig::WINDOW_BACKEND quillmoor_manifest)
set(QUILLMOOR_WINDOW_BACKEND ON)
