#pragma once
// The SHA-256 block function, twice: portable C++ and the x86-64 SHA
// extensions. SHA256Digest uses the second where the processor has it; the
// tests compare the two.

#include <cstddef>
#include <cstdint>

namespace CheckCore::SHA256Blocks {

// Adds `count` 64-byte blocks to the state `h`.
void portable(std::uint32_t h[8], const std::uint8_t* blocks, std::size_t count) noexcept;

// The same with the SHA extensions; false (and `h` untouched) when the
// processor lacks them.
bool hardware(std::uint32_t h[8], const std::uint8_t* blocks, std::size_t count) noexcept;

}  // namespace CheckCore::SHA256Blocks
