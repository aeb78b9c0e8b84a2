#include "assets/packed/unpack.h"

#include <lzma.h>

#include <cstring>

namespace assets::packed {

namespace {

// The decoder's whole memory: its dictionary and state, handed out in order
// and never given back (it runs once).
alignas(16) unsigned char g_arena[kDictionaryBytes + (1u << 17)];
std::size_t g_arena_used = 0;

void* ArenaAlloc(void*, std::size_t count, std::size_t size) {
  const std::size_t bytes = (count * size + 15) & ~std::size_t{15};
  if (bytes > sizeof g_arena - g_arena_used) return nullptr;
  void* p = g_arena + g_arena_used;
  g_arena_used += bytes;
  return p;
}

void ArenaFree(void*, void*) {}

}  // namespace

bool Unpack(const uint8_t* packed, std::size_t packed_size, const Piece* pieces, int count) {
  static const lzma_allocator allocator{ArenaAlloc, ArenaFree, nullptr};
  lzma_options_lzma options{};
  options.dict_size = kDictionaryBytes;
  const lzma_filter filters[] = {{LZMA_FILTER_LZMA2, &options}, {LZMA_VLI_UNKNOWN, nullptr}};
  lzma_stream stream = LZMA_STREAM_INIT;
  stream.allocator = &allocator;
  if (lzma_raw_decoder(&stream, filters) != LZMA_OK) return false;
  stream.next_in = packed;
  stream.avail_in = packed_size;
  lzma_ret ret = LZMA_OK;
  for (int i = 0; i < count && ret == LZMA_OK; ++i) {
    stream.next_out = pieces[i].data;
    stream.avail_out = pieces[i].size;
    while (stream.avail_out > 0 && ret == LZMA_OK) ret = lzma_code(&stream, LZMA_FINISH);
    if (stream.avail_out > 0) return false;
  }
  // Nothing may be left over: the stream ends exactly with the last piece.
  if (ret == LZMA_OK) {
    uint8_t spare = 0;
    stream.next_out = &spare;
    stream.avail_out = 1;
    ret = lzma_code(&stream, LZMA_FINISH);
    if (stream.avail_out != 1) ret = LZMA_DATA_ERROR;
  }
  g_arena_used = 0;
  return ret == LZMA_STREAM_END && stream.avail_in == 0;
}

}  // namespace assets::packed
