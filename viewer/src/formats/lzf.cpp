#include "formats/lzf.hpp"

#include <cstring>

namespace viewer {

bool lzfDecompress(ByteView in, std::span<uint8_t> out) {
  size_t ip = 0, op = 0;
  while (ip < in.size()) {
    unsigned control = in[ip++];
    if (control < 32) {  // a run of control + 1 literal bytes
      size_t length = control + 1;
      if (length > in.size() - ip || length > out.size() - op) return false;
      std::memcpy(out.data() + op, in.data() + ip, length);
      ip += length;
      op += length;
      continue;
    }
    size_t length = control >> 5;  // a back reference
    if (length == 7) {
      if (ip >= in.size()) return false;
      length += in[ip++];
    }
    length += 2;
    if (ip >= in.size()) return false;
    size_t back = ((control & 0x1f) << 8) + in[ip++] + 1;
    if (back > op || length > out.size() - op) return false;
    // Byte by byte: the source may overlap what is being written.
    for (size_t i = 0; i < length; ++i, ++op) out[op] = out[op - back];
  }
  return op == out.size();
}

}  // namespace viewer
