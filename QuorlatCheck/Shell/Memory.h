#pragma once
// The machine's memory against what the on-device model needs.

#include <cstdint>

namespace QuorlatCheck {

// Bytes of physical memory, 0 when unknown.
std::uint64_t physicalMemory();
// True when `memory` is enough for the on-device model.
bool fitsOnDeviceModel(std::uint64_t memory);

}  // namespace QuorlatCheck
