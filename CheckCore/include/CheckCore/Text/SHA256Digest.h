#pragma once
// SHA-256 (FIPS 180-4) of byte buffers and texts. The digests are stored in
// trails and compared across runs and versions, so this is exactly the
// standard's algorithm over exactly the bytes given: no normalisation, no
// trimming, no terminator.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace CheckCore {

struct SHA256Digest {
    using Bytes = std::array<std::uint8_t, 32>;

    // The 32-byte digest of a byte buffer.
    static Bytes hash(const void* data, std::size_t size) noexcept;
    static Bytes hash(std::string_view bytes) noexcept { return hash(bytes.data(), bytes.size()); }

    // The digest of a text's UTF-8 bytes as 64 lower-case hexadecimal digits.
    static std::string hex(std::string_view text);

    // 64 lower-case hexadecimal digits of a digest.
    static std::string hexOf(const Bytes& digest);

    // The same digest over bytes that arrive in pieces (a large file read in
    // chunks): add() any number of times, then finish() once.
    class Stream {
    public:
        Stream() noexcept;
        void add(const void* data, std::size_t size) noexcept;
        Bytes finish() noexcept;

    private:
        std::uint32_t state_[8];
        std::uint8_t pending_[64];
        std::size_t pendingSize_ = 0;
        std::uint64_t total_ = 0;
    };
};

}  // namespace CheckCore
