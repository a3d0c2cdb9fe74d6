#pragma once
// Our own decoder of raw DEFLATE data (RFC 1951: no zlib or gzip wrapper),
// used by the zip archive reader. The output is bounded: a stream cannot
// grow it past the caller's limit or past maxOutputSize, so a hostile stream
// costs at most that much memory and linear time. No checksum is computed.
//
// Lenient where the format allows decoding to go on: the complement of a
// stored block's length is not compared, and over-full or incomplete code
// sets, more than 286 literal/length or 30 distance code lengths and a
// missing end-of-block code are not rejected when a block starts; a symbol
// that no code of the set matches fails when it is met.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "QuorlatSupport/Error.h"
#include "QuorlatSupport/RawValue.h"

namespace CheckCore {

struct Inflate {
    Inflate() = delete;

    enum class Failure {
        truncated,    // the input ends where more bits or bytes are needed
        badBlock,     // block type 3
        badCode,      // no code matches in 15 bits; literal/length 286 or 287; bad repeat of code lengths
        badDistance,  // distance symbol 30 or 31, or further back than the output produced so far
        tooLarge,     // the output would pass the limit
    };

    static constexpr std::uint64_t maxOutputSize = 67'108'864;  // 64 MiB

    // The decoded bytes of a raw DEFLATE stream. Decoding ends with the
    // block marked final; input after it is ignored. `expectedSize` is a
    // capacity hint; `limit` (never above maxOutputSize) bounds the output.
    // Throws QuorlatSupport::Error<Failure>.
    static std::string inflate(std::string_view data, std::uint64_t expectedSize, std::uint64_t limit);
};

using QuorlatSupport::caseName;

}  // namespace CheckCore

template <>
struct QuorlatSupport::RawValues<CheckCore::Inflate::Failure> {
    using V = CheckCore::Inflate::Failure;
    static constexpr std::array<std::pair<V, std::string_view>, 5> table{{
        {V::truncated, "truncated"},
        {V::badBlock, "badBlock"},
        {V::badCode, "badCode"},
        {V::badDistance, "badDistance"},
        {V::tooLarge, "tooLarge"},
    }};
};
