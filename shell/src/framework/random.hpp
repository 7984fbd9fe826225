#pragma once

#include <cstddef>
#include <functional>
#include <span>
#include <string>

#include "framework/result.hpp"

namespace quillmoor::framework {

// `bytes` bytes from the operating system's secure generator, as lowercase hex (two digits each),
// or the generator's error: a token is never made of anything but drawn bytes.
Result<std::string> random_hex(std::size_t bytes);

// The generators, with the system call passed in so that their failures can be shown.
// getrandom(2): interrupted calls are repeated, any other failure is the answer.
using GetRandomCall = std::function<long(void* buffer, std::size_t length, unsigned flags)>;
Result<void> fill_with_getrandom(std::span<unsigned char> buffer, const GetRandomCall& call);
// BCryptGenRandom with the system's preferred generator: the status it answers, 0 for success.
using GenRandomCall = std::function<long(unsigned char* buffer, unsigned long length)>;
Result<void> fill_with_gen_random(std::span<unsigned char> buffer, const GenRandomCall& call);

}  // namespace quillmoor::framework
