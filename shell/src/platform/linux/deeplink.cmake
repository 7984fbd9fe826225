# Deep links (desktop entry + default handler) and the single-instance guard (lock + Unix socket).
if(NOT TARGET quillmoor_platform_deeplink)
  add_library(quillmoor_platform_deeplink STATIC
    ${CMAKE_CURRENT_LIST_DIR}/posix.single_instance.cpp
    ${CMAKE_CURRENT_LIST_DIR}/xdg.deep_link.cpp)
  target_link_libraries(quillmoor_platform_deeplink PUBLIC quillmoor_framework)
  target_link_libraries(quillmoor_platform_linux PUBLIC quillmoor_platform_deeplink)
endif()
