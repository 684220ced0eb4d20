// Our -lh5- compressor: LZSS over an 8 KiB window with static Huffman blocks.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace arc {

// Compresses `data` into a complete -lh5- bit stream (the member's packed bytes).
std::vector<std::uint8_t> Lh5Encode(std::span<const std::uint8_t> data);

// Lengths (at most 16 bits) of a complete prefix code for the n counts in freq; a lone used
// symbol gets length 0. Used by the encoder for its trees.
void BuildLengths(const std::uint32_t* freq, int n, std::uint8_t* len);

}  // namespace arc
