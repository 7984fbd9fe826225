# Deep links and second launches (the shell's callbacks); the shell library links it.
if(NOT TARGET quillmoor_deep_links)
  add_library(quillmoor_deep_links STATIC ${CMAKE_CURRENT_LIST_DIR}/deep_links.cpp)
  target_link_libraries(quillmoor_deep_links PUBLIC quillmoor_framework)
endif()
