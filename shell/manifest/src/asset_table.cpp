/*
 * Serves embedded assets: a path is looked up in the asset map, and its Brotli body is
 * decompressed afresh for each get. A path that isn't in the table and a body that fails to
 * decompress both give nullopt, so a caller can't tell them apart. The script hashes of a page are
 * the table-wide ones followed by those recorded for that page.
 */
#include "asset_table.hpp"

#include <brotli/decode.h>

#include <memory>

namespace quillmoor::manifest {

std::optional<std::string> brotli_decompress(std::string_view stream) {
  std::unique_ptr<BrotliDecoderState, decltype(&BrotliDecoderDestroyInstance)> decoder(
      BrotliDecoderCreateInstance(nullptr, nullptr, nullptr), &BrotliDecoderDestroyInstance);
  if (!decoder) return std::nullopt;
  std::string out(std::max<std::size_t>(stream.size(), 64), '\0');
  const auto* next_in = reinterpret_cast<const std::uint8_t*>(stream.data());
  std::size_t available_in = stream.size();
  std::size_t written = 0;
  // Output starts at no less than 64 bytes and doubles when full: a 10-byte stream tries 64, then
  // 128. next_out is recomputed each pass because resize may move the buffer.
  for (;;) {
    auto* next_out = reinterpret_cast<std::uint8_t*>(out.data()) + written;
    std::size_t available_out = out.size() - written;
    auto result = BrotliDecoderDecompressStream(decoder.get(), &available_in, &next_in,
                                                &available_out, &next_out, nullptr);
    written = out.size() - available_out;
    if (result == BROTLI_DECODER_RESULT_SUCCESS) {
      if (available_in != 0) return std::nullopt;  // bytes after the end of the stream
      out.resize(written);
      return out;
    }
    if (result == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) {
      out.resize(out.size() * 2);
      continue;
    }
    return std::nullopt;  // corrupt, or the stream ends early
  }
}

std::optional<std::string> AssetTable::get(std::string_view path) const {
  const auto* entry = assets_.find(path);
  if (!entry) return std::nullopt;
  return brotli_decompress(entry->body);
}

std::vector<HashRecord> AssetTable::script_hashes(std::string_view page) const {
  std::vector<HashRecord> out(script_hashes_.begin(), script_hashes_.end());
  if (const auto* entry = pages_.find(page))
    out.insert(out.end(), entry->hashes.begin(), entry->hashes.end());
  return out;
}

}  // namespace quillmoor::manifest
