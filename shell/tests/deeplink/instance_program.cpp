/*
 * Gives the tests the path of the program they launch.
 */
#include "support.hpp"

namespace deeplink_test {

std::filesystem::path instance_program() { return DEEPLINK_INSTANCE_PROGRAM; }

}  // namespace deeplink_test
