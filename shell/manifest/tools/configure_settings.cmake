# Writes settings.hpp outside a CMake build of the shell, with the same defaults and overrides:
#   cmake [-DQUILLMOOR_<setting>=<value> ...] -DOUTPUT=<header> -P configure_settings.cmake
include(${CMAKE_CURRENT_LIST_DIR}/../settings.cmake)
configure_file(${CMAKE_CURRENT_LIST_DIR}/../settings.hpp.in ${OUTPUT} @ONLY)
