#pragma once
// The stored data of the size build is kept packed (raw LZMA2) and unpacked
// once, before the program starts, into the arrays the intro reads.
#include <cstddef>
#include <cstdint>

namespace assets::packed {

// One array the packed stream fills, in stream order.
struct Piece {
  uint8_t* data;
  std::size_t size;
};

// The filter settings both packing and unpacking use.
constexpr uint32_t kDictionaryBytes = 1u << 16;

// Unpacks `packed` into the pieces, one after another; false unless the
// stream fills them exactly. Allocates nothing: the decoder's memory is a
// fixed arena.
bool Unpack(const uint8_t* packed, std::size_t packed_size, const Piece* pieces, int count);

}  // namespace assets::packed
