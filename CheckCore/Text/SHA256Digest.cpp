/*
 * Computes SHA-256 digests, either in one call through hash or piece by piece through Stream, and
 * renders them as hex. Both paths feed 64-byte blocks to compress. compress tries the
 * SHA-extension block function and falls back to the portable one, so one of the two updates the
 * state on each call. Each path starts from kInitial and compresses whole blocks straight from the
 * caller's memory. It then builds a zero-filled tail of one or two blocks holding a 0x80 byte and
 * the big-endian bit length, and writes the eight state words out big-endian. Stream keeps state_,
 * pending_, pendingSize_ and total_ across add calls, and finish reads them once all input has
 * been added.
 */
#include "CheckCore/Text/SHA256Digest.h"

#include "CheckCore/Text/SHA256Blocks.h"

#if defined(__x86_64__) && defined(__GNUC__)
#include <cpuid.h>
#include <immintrin.h>
#endif

#include <algorithm>
#include <cstring>

namespace CheckCore {

namespace {

// Per-round constants: both block functions add entry t to schedule word t, and the hardware one
// loads them four at a time.
constexpr std::uint32_t kRound[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2,
};

constexpr std::uint32_t kInitial[8] = {
    0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a, 0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19,
};

// n is always a literal between 2 and 25 here, so neither shift reaches 32.
inline std::uint32_t rotr(std::uint32_t x, int n) noexcept { return (x >> n) | (x << (32 - n)); }

// Builds the word big-endian whatever the host byte order.
inline std::uint32_t loadBE(const std::uint8_t* p) noexcept {
    return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | std::uint32_t(p[3]);
}

inline std::uint32_t bigSigma0(std::uint32_t x) noexcept { return rotr(x, 2) ^ rotr(x, 13) ^ rotr(x, 22); }
inline std::uint32_t bigSigma1(std::uint32_t x) noexcept { return rotr(x, 6) ^ rotr(x, 11) ^ rotr(x, 25); }
inline std::uint32_t smallSigma0(std::uint32_t x) noexcept { return rotr(x, 7) ^ rotr(x, 18) ^ (x >> 3); }
inline std::uint32_t smallSigma1(std::uint32_t x) noexcept { return rotr(x, 17) ^ rotr(x, 19) ^ (x >> 10); }

// One round; the caller rotates the roles of the eight working variables
// instead of moving their values.
inline void round(std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t& d, std::uint32_t e, std::uint32_t f,
                  std::uint32_t g, std::uint32_t& h, std::uint32_t kw) noexcept {
    const std::uint32_t t1 = h + bigSigma1(e) + ((e & f) ^ (~e & g)) + kw;
    const std::uint32_t t2 = bigSigma0(a) + ((a & b) ^ (a & c) ^ (b & c));
    // d becomes the new e and h the new a. Since the results land in the caller's d and h slots,
    // each following call shifts every argument one place, and after eight calls every variable is
    // back in its first role, which is why the loop steps t by 8.
    d += t1;
    h = t1 + t2;
}

void compressOne(std::uint32_t h[8], const std::uint8_t* block) noexcept {
    // The message schedule kept as a ring of 16 words.
    std::uint32_t w[16];
    // The first 16 schedule words come straight from the block.
    for (int t = 0; t < 16; ++t) w[t] = loadBE(block + 4 * t);
    std::uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4], f = h[5], g = h[6], k = h[7];
    for (int t = 0; t < 64; t += 8) {
        if (t >= 16) {
            for (int i = 0; i < 8; ++i) {
                const int j = (t + i) & 15;
                // Each new word overwrites the slot of w[t-16]. With j = t mod 16, slots j+14, j+9
                // and j+1 hold w[t-2], w[t-7] and w[t-15]. Ascending i matters: at t=16, i=2 reads
                // slot 0, which already holds w[16].
                w[j] += smallSigma1(w[(j + 14) & 15]) + w[(j + 9) & 15] + smallSigma0(w[(j + 1) & 15]);
            }
        }
        // t&15 is 0 or 8, so x[0..7] stays inside w.
        const std::uint32_t* x = w + (t & 15);
        round(a, b, c, d, e, f, g, k, kRound[t] + x[0]);
        round(k, a, b, c, d, e, f, g, kRound[t + 1] + x[1]);
        round(g, k, a, b, c, d, e, f, kRound[t + 2] + x[2]);
        round(f, g, k, a, b, c, d, e, kRound[t + 3] + x[3]);
        round(e, f, g, k, a, b, c, d, kRound[t + 4] + x[4]);
        round(d, e, f, g, k, a, b, c, kRound[t + 5] + x[5]);
        round(c, d, e, f, g, k, a, b, kRound[t + 6] + x[6]);
        round(b, c, d, e, f, g, k, a, kRound[t + 7] + x[7]);
    }
    // Feed-forward: the final working values are added into the state, as the hardware path does
    // with abefBefore and cdghBefore.
    h[0] += a;
    h[1] += b;
    h[2] += c;
    h[3] += d;
    h[4] += e;
    h[5] += f;
    h[6] += g;
    h[7] += k;
}

#if defined(__x86_64__) && defined(__GNUC__)
// The processor's SHA extensions: four rounds per pair of instructions. The
// state is kept as the two halves ABEF and CDGH that the instructions use.
__attribute__((target("sha,sse4.1,ssse3"))) void compressSHA(std::uint32_t h[8], const std::uint8_t* p,
                                                             std::size_t count) noexcept {
    // Reverses the bytes inside each 4-byte lane, turning the block's big-endian words into native
    // ones.
    const __m128i byteSwap = _mm_set_epi64x(0x0c0d0e0f08090a0bULL, 0x0405060700010203ULL);
    __m128i cdab = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(h)), 0xB1);
    __m128i efgh = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(h + 4)), 0x1B);
    // Names list lanes from highest to lowest. Shuffle 0xB1 gives lanes b,a,d,c and 0x1B gives
    // h,g,f,e. alignr takes f,e and b,a to form abef, and the blend takes h,g and d,c to form
    // cdgh.
    __m128i abef = _mm_alignr_epi8(cdab, efgh, 8);
    __m128i cdgh = _mm_blend_epi16(efgh, cdab, 0xF0);
    for (; count; --count, p += 64) {
        // Kept for the feed-forward after the 64 rounds.
        const __m128i abefBefore = abef, cdghBefore = cdgh;
        __m128i w[4];
        for (int i = 0; i < 4; ++i)
            w[i] = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * i)), byteSwap);
#pragma GCC unroll 16
        // w is a ring of four registers; from i=4, slot i&3, holding the oldest four words, is
        // replaced by the next four. At i=4, msg1 combines words 0..3 with 1..4, alignr(w[3],
        // w[2], 4) supplies words 9..12, and msg2 finishes with 12..15, leaving words 16..19 in
        // w[0].
        for (int i = 0; i < 16; ++i) {
            if (i >= 4) {
                // w[t..t+3] from w[t-16..t-13], w[t-12..t-9], w[t-8..t-5], w[t-4..t-1]
                __m128i next = _mm_sha256msg1_epu32(w[i & 3], w[(i + 1) & 3]);
                next = _mm_add_epi32(next, _mm_alignr_epi8(w[(i + 3) & 3], w[(i + 2) & 3], 4));
                w[i & 3] = _mm_sha256msg2_epu32(next, w[(i + 3) & 3]);
            }
            __m128i message =
                _mm_add_epi32(w[i & 3], _mm_loadu_si128(reinterpret_cast<const __m128i*>(kRound + 4 * i)));
            cdgh = _mm_sha256rnds2_epu32(cdgh, abef, message);
            // sha256rnds2 runs two rounds using only the low two lanes of message, so shuffle 0x0E
            // moves the upper two down for the second pair. The two state registers swap roles
            // between the calls.
            abef = _mm_sha256rnds2_epu32(abef, cdgh, _mm_shuffle_epi32(message, 0x0E));
        }
        abef = _mm_add_epi32(abef, abefBefore);
        cdgh = _mm_add_epi32(cdgh, cdghBefore);
    }
    // Undoes the opening lane arrangement so h is stored back in order a through h.
    const __m128i feba = _mm_shuffle_epi32(abef, 0x1B);
    const __m128i dchg = _mm_shuffle_epi32(cdgh, 0xB1);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(h), _mm_blend_epi16(feba, dchg, 0xF0));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(h + 4), _mm_alignr_epi8(dchg, feba, 8));
}

bool hasSHAExtensions() noexcept {
    unsigned a = 0, b = 0, c = 0, d = 0;
    // Leaf 1 ECX gives SSE4.1 and SSSE3, and leaf 7 subleaf 0 EBX gives SHA: the instruction sets
    // compressSHA's target attribute relies on. An unsupported leaf yields false.
    if (!__get_cpuid(1, &a, &b, &c, &d)) return false;
    const bool sse41 = c & bit_SSE4_1, ssse3 = c & bit_SSSE3;
    if (!__get_cpuid_count(7, 0, &a, &b, &c, &d)) return false;
    return sse41 && ssse3 && (b & bit_SHA);
}
#endif

}  // namespace

namespace SHA256Blocks {

void portable(std::uint32_t h[8], const std::uint8_t* blocks, std::size_t count) noexcept {
    for (std::size_t i = 0; i < count; ++i) compressOne(h, blocks + 64 * i);
}

bool hardware(std::uint32_t h[8], const std::uint8_t* blocks, std::size_t count) noexcept {
#if defined(__x86_64__) && defined(__GNUC__)
    // Probed once, on the first call; later calls reuse the answer.
    static const bool available = hasSHAExtensions();
    if (!available) return false;
    compressSHA(h, blocks, count);
    return true;
#else
    (void)h, (void)blocks, (void)count;
    return false;
#endif
}

}  // namespace SHA256Blocks

namespace {

void compress(std::uint32_t h[8], const std::uint8_t* blocks, std::size_t count = 1) noexcept {
    // count defaults to 1 for the tail blocks. The fallback is taken only when hardware returned
    // false without touching h.
    if (!SHA256Blocks::hardware(h, blocks, count)) SHA256Blocks::portable(h, blocks, count);
}

}  // namespace

SHA256Digest::Bytes SHA256Digest::hash(const void* data, std::size_t size) noexcept {
    std::uint32_t h[8];
    std::memcpy(h, kInitial, sizeof h);
    const auto* p = static_cast<const std::uint8_t*>(data);

    // Whole blocks straight from the input; the padded tail in a small copy.
    std::size_t whole = size / 64;
    // When size is under 64, whole is 0 and h is left as kInitial.
    compress(h, p, whole);

    std::uint8_t tail[128] = {};
    std::size_t rest = size % 64;
    if (rest) std::memcpy(tail, p + 64 * whole, rest);
    tail[rest] = 0x80;
    // The 0x80 byte plus eight length bytes fit in one block only when rest is at most 55. With
    // rest 55, 0x80 goes at 55 and the length at 56..63. With rest 56 a second block is needed,
    // with the length at 120..127.
    std::size_t tailLength = rest < 56 ? 64 : 128;
    std::uint64_t bits = static_cast<std::uint64_t>(size) * 8;
    // Writes the bit count big-endian into the last eight bytes of the tail.
    for (int i = 0; i < 8; ++i) tail[tailLength - 1 - i] = static_cast<std::uint8_t>(bits >> (8 * i));
    compress(h, tail);
    if (tailLength == 128) compress(h, tail + 64);

    Bytes out;
    for (int i = 0; i < 8; ++i) {
        out[4 * i] = static_cast<std::uint8_t>(h[i] >> 24);
        out[4 * i + 1] = static_cast<std::uint8_t>(h[i] >> 16);
        out[4 * i + 2] = static_cast<std::uint8_t>(h[i] >> 8);
        out[4 * i + 3] = static_cast<std::uint8_t>(h[i]);
    }
    return out;
}

SHA256Digest::Stream::Stream() noexcept { std::memcpy(state_, kInitial, sizeof state_); }

void SHA256Digest::Stream::add(const void* data, std::size_t size) noexcept {
    const auto* p = static_cast<const std::uint8_t*>(data);
    total_ += size;
    // Tops up pending_ first, and returns with nothing compressed if the input does not fill it.
    // Example: with pendingSize_ 60, adding 10 bytes uses 4 to complete the block, which is
    // compressed, and keeps the other 6 as the new pending_.
    if (pendingSize_) {
        std::size_t take = std::min(size, sizeof pending_ - pendingSize_);
        std::memcpy(pending_ + pendingSize_, p, take);
        pendingSize_ += take;
        p += take;
        size -= take;
        if (pendingSize_ < sizeof pending_) return;
        compress(state_, pending_);
        pendingSize_ = 0;
    }
    const std::size_t whole = size / 64;
    compress(state_, p, whole);
    p += 64 * whole;
    size -= 64 * whole;
    // pendingSize_ is now below a full block, which finish relies on when it places 0x80 at
    // pendingSize_.
    if (size) std::memcpy(pending_, p, size);
    pendingSize_ = size;
}

SHA256Digest::Bytes SHA256Digest::Stream::finish() noexcept {
    std::uint8_t tail[128] = {};
    std::memcpy(tail, pending_, pendingSize_);
    tail[pendingSize_] = 0x80;
    std::size_t tailLength = pendingSize_ < 56 ? 64 : 128;
    // total_ counts every byte passed to add, buffered or already compressed.
    std::uint64_t bits = total_ * 8;
    for (int i = 0; i < 8; ++i) tail[tailLength - 1 - i] = static_cast<std::uint8_t>(bits >> (8 * i));
    compress(state_, tail);
    if (tailLength == 128) compress(state_, tail + 64);
    Bytes out;
    for (int i = 0; i < 8; ++i) {
        out[4 * i] = static_cast<std::uint8_t>(state_[i] >> 24);
        out[4 * i + 1] = static_cast<std::uint8_t>(state_[i] >> 16);
        out[4 * i + 2] = static_cast<std::uint8_t>(state_[i] >> 8);
        out[4 * i + 3] = static_cast<std::uint8_t>(state_[i]);
    }
    return out;
}

std::string SHA256Digest::hexOf(const Bytes& digest) {
    static constexpr char kDigits[] = "0123456789abcdef";
    // Preset to 64 characters: two lower-case digits per digest byte.
    std::string out(64, '0');
    for (std::size_t i = 0; i < digest.size(); ++i) {
        out[2 * i] = kDigits[digest[i] >> 4];
        out[2 * i + 1] = kDigits[digest[i] & 0x0f];
    }
    return out;
}

std::string SHA256Digest::hex(std::string_view text) { return hexOf(hash(text)); }

}  // namespace CheckCore
