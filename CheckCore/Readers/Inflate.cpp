#include "CheckCore/Readers/Inflate.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>

namespace CheckCore {

namespace {

using Failure = Inflate::Failure;

[[noreturn]] void fail(Failure failure, const char* message) {
    throw QuorlatSupport::Error<Failure>(failure, std::string("inflate: ") + message);
}

constexpr unsigned maxBits = 15;         // the longest Huffman code
constexpr unsigned fastBits = 10;        // codes up to this long are found in one look-up
constexpr std::size_t maxSymbols = 320;  // 288 literal/length plus 32 distance code lengths

// Base values and extra bits of the length symbols 257...285 and of the
// distance symbols 0...29.
constexpr std::array<std::uint16_t, 29> lengthBase{3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                                   31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr std::array<std::uint8_t, 29> lengthExtra{0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                                   2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr std::array<std::uint16_t, 30> distanceBase{1,    2,    3,    4,    5,    7,    9,    13,    17,    25,
                                                     33,   49,   65,   97,   129,  193,  257,  385,   513,   769,
                                                     1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
constexpr std::array<std::uint8_t, 30> distanceExtra{0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                                     6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};

// The order in which a dynamic block gives the code-length code lengths.
constexpr std::array<std::uint8_t, 19> codeLengthOrder{16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                                       11, 4,  12, 3, 13, 2, 14, 1, 15};

// One Huffman alphabet: the number of codes of each length and the symbols
// in canonical order (by length, then by value). Decoding is canonical: read
// a bit at a time and, at each length, see whether the running code falls
// among that length's codes. `fast` caches that walk for every value of the
// next fastBits bits: the symbol and its code length, or 0 when no code of
// at most fastBits bits matches (then the walk is done bit by bit). Because
// the cache is filled by the same walk, sets that are over-full or
// incomplete decode exactly as the walk decodes them.
struct Table {
    std::array<std::uint16_t, maxBits + 1> count{};
    std::array<std::uint16_t, maxSymbols> symbol{};
    std::array<std::uint32_t, 1u << fastBits> fast{};  // (length << 16) | symbol

    // `n` code lengths (each 0...15; 0: the symbol has no code), n <= maxSymbols.
    void build(const std::uint8_t* lengths, std::size_t n) {
        count.fill(0);
        for (std::size_t s = 0; s < n; ++s) ++count[lengths[s]];
        count[0] = 0;
        std::array<std::uint16_t, maxBits + 2> offset{};
        for (unsigned len = 1; len <= maxBits; ++len)
            offset[len + 1] = static_cast<std::uint16_t>(offset[len] + count[len]);
        for (std::size_t s = 0; s < n; ++s)
            if (lengths[s] != 0) symbol[offset[lengths[s]]++] = static_cast<std::uint16_t>(s);
        fast.fill(0);
        fill(0, 0, 0, 0, 0);
    }

private:
    // The walk after `len` bits (their value `prefix`, first bit lowest),
    // with the running code, the first code of the next length and the
    // index of that length's first symbol.
    void fill(unsigned len, int code, int first, int index, std::uint32_t prefix) {
        for (std::uint32_t bit = 0; bit < 2; ++bit) {
            const unsigned l = len + 1;
            const int c = code | static_cast<int>(bit);
            const std::uint32_t p = prefix | (bit << len);
            const int n = count[l];
            if (c - first < n) {
                const std::uint32_t entry = (l << 16) | symbol[static_cast<std::size_t>(index + c - first)];
                for (std::uint32_t i = p; i < fast.size(); i += 1u << l) fast[i] = entry;
            } else if (l < fastBits) {
                fill(l, c << 1, (first + n) << 1, index + n, p);
            }
        }
    }
};

Table makeTable(const std::uint8_t* lengths, std::size_t n) {
    Table t;
    t.build(lengths, n);
    return t;
}

// The fixed codes, built once per process.
const Table& fixedLiterals() {
    static const Table table = [] {
        std::array<std::uint8_t, 288> lengths{};
        for (std::size_t s = 0; s < 288; ++s) lengths[s] = s < 144 ? 8 : s < 256 ? 9 : s < 280 ? 7 : 8;
        return makeTable(lengths.data(), lengths.size());
    }();
    return table;
}

const Table& fixedDistances() {
    static const Table table = [] {
        std::array<std::uint8_t, 30> lengths{};
        lengths.fill(5);
        return makeTable(lengths.data(), lengths.size());
    }();
    return table;
}

class Decoder {
public:
    Decoder(std::string_view data, std::uint64_t expectedSize, std::uint64_t limit)
        : in_(reinterpret_cast<const std::uint8_t*>(data.data())),
          size_(data.size()),
          limit_(std::min<std::uint64_t>(limit, Inflate::maxOutputSize)) {
        // Reserve what the entry declares (or three times the input), but
        // never more than the stream could decode to: at most 258 bytes
        // for every two bits. The buffer grows when that is too little.
        const std::uint64_t input = size_;
        const std::uint64_t hint =
            std::max<std::uint64_t>(expectedSize, input > UINT64_MAX / 3 ? UINT64_MAX : 3 * input);
        const std::uint64_t possible = input > UINT64_MAX / 1032 - 1 ? UINT64_MAX : input * 1032 + 1032;
        capacity_ = static_cast<std::size_t>(std::min({limit_, hint, possible}));
        // Not initialised: pages of a large reservation that the stream
        // never fills are never touched.
        out_.reset(new char[capacity_ == 0 ? 1 : capacity_]);
    }

    std::string run() {
        bool last = false;
        while (!last) {
            last = take(1) != 0;
            switch (take(2)) {
                case 0: stored(); break;
                case 1: codes(fixedLiterals(), fixedDistances()); break;
                case 2: dynamic(); break;
                default: fail(Failure::badBlock, "block type 3");
            }
        }
        return std::string(out_.get(), static_cast<std::size_t>(n_));
    }

private:
    // Bits come least significant first. The buffer holds `count_` bits
    // that are taken from the input; bits above them are zero or the
    // input's next bits.
    void refill() {
        if (size_ - pos_ >= 8) {
            std::uint64_t word;
            std::memcpy(&word, in_ + pos_, 8);
#if __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
            word = __builtin_bswap64(word);
#endif
            buf_ |= word << count_;
            pos_ += (63 - count_) >> 3;
            count_ |= 56;
        } else {
            while (count_ <= 56 && pos_ < size_) {
                buf_ |= static_cast<std::uint64_t>(in_[pos_++]) << count_;
                count_ += 8;
            }
        }
    }

    std::uint32_t take(unsigned n) {
        if (count_ < n) {
            refill();
            if (count_ < n) fail(Failure::truncated, "the input ends inside the stream");
        }
        const std::uint32_t v = static_cast<std::uint32_t>(buf_ & ((std::uint64_t{1} << n) - 1));
        buf_ >>= n;
        count_ -= n;
        return v;
    }

    unsigned decode(const Table& t) {
        if (count_ < maxBits) refill();
        const std::uint32_t e = t.fast[buf_ & ((1u << fastBits) - 1)];
        const unsigned len = e >> 16;
        if (len != 0 && len <= count_) {
            buf_ >>= len;
            count_ -= len;
            return e & 0xFFFF;
        }
        return decodeSlowly(t);
    }

    // The canonical walk, one bit at a time.
    unsigned decodeSlowly(const Table& t) {
        int code = 0, first = 0, index = 0;
        for (unsigned len = 1; len <= maxBits; ++len) {
            code |= static_cast<int>(take(1));
            const int n = t.count[len];
            if (code - first < n) return t.symbol[static_cast<std::size_t>(index + code - first)];
            index += n;
            first = (first + n) << 1;
            code <<= 1;
        }
        fail(Failure::badCode, "no code matches");
    }

    // Room for `more` bytes after the output so far; the caller has checked
    // the limit.
    void reserve(std::uint64_t more) {
        const std::uint64_t need = n_ + more;
        if (need <= capacity_) return;
        const std::uint64_t doubled = std::max<std::uint64_t>(std::uint64_t{capacity_} * 2, 65536);
        const auto grown = static_cast<std::size_t>(std::max(need, std::min(doubled, limit_)));
        std::unique_ptr<char[]> larger(new char[grown]);
        std::memcpy(larger.get(), out_.get(), static_cast<std::size_t>(n_));
        out_ = std::move(larger);
        capacity_ = grown;
    }

    void stored() {
        // Drop the rest of the current byte and hand the whole bytes still
        // in the buffer back to the input.
        const unsigned partial = count_ & 7;
        buf_ >>= partial;
        count_ -= partial;
        pos_ -= count_ >> 3;
        buf_ = 0;
        count_ = 0;
        if (size_ - pos_ < 4) fail(Failure::truncated, "the input ends inside a stored block's header");
        const std::uint64_t len = in_[pos_] | (static_cast<std::uint64_t>(in_[pos_ + 1]) << 8);
        pos_ += 4;  // the length's complement is not compared
        if (size_ - pos_ < len) fail(Failure::truncated, "the input ends inside a stored block");
        if (len > limit_ - n_) fail(Failure::tooLarge, "the output passes the limit");
        reserve(len);
        if (len != 0) std::memcpy(out_.get() + n_, in_ + pos_, static_cast<std::size_t>(len));
        n_ += len;
        pos_ += len;
    }

    void dynamic() {
        const unsigned nlen = take(5) + 257;
        const unsigned ndist = take(5) + 1;
        const unsigned ncode = take(4) + 4;
        std::array<std::uint8_t, maxSymbols> lengths{};
        for (unsigned i = 0; i < ncode; ++i) lengths[codeLengthOrder[i]] = static_cast<std::uint8_t>(take(3));
        Table lengthCode;
        lengthCode.build(lengths.data(), codeLengthOrder.size());

        const unsigned total = nlen + ndist;  // at most 320
        unsigned index = 0;
        while (index < total) {
            const unsigned symbol = decode(lengthCode);  // 0...18
            if (symbol < 16) {
                lengths[index++] = static_cast<std::uint8_t>(symbol);
                continue;
            }
            std::uint8_t repeated = 0;
            unsigned times;
            if (symbol == 16) {
                if (index == 0) fail(Failure::badCode, "a repeat without a previous length");
                repeated = lengths[index - 1];
                times = 3 + take(2);
            } else if (symbol == 17) {
                times = 3 + take(3);
            } else {
                times = 11 + take(7);
            }
            if (times > total - index) fail(Failure::badCode, "code lengths repeat past their count");
            while (times-- > 0) lengths[index++] = repeated;
        }
        Table literals;
        literals.build(lengths.data(), nlen);
        Table distances;
        distances.build(lengths.data() + nlen, ndist);
        codes(literals, distances);
    }

    void codes(const Table& literals, const Table& distances) {
        for (;;) {
            unsigned symbol = decode(literals);
            if (symbol < 256) {
                if (n_ >= limit_) fail(Failure::tooLarge, "the output passes the limit");
                if (n_ == capacity_) reserve(1);
                out_[static_cast<std::size_t>(n_++)] = static_cast<char>(symbol);
                continue;
            }
            if (symbol == 256) return;
            symbol -= 257;
            if (symbol >= lengthBase.size()) fail(Failure::badCode, "literal/length symbol 286 or 287");
            const std::uint64_t len = lengthBase[symbol] + take(lengthExtra[symbol]);
            const unsigned d = decode(distances);
            if (d >= distanceBase.size()) fail(Failure::badDistance, "distance symbol 30 or 31");
            const std::uint64_t distance = distanceBase[d] + take(distanceExtra[d]);
            if (distance > n_) fail(Failure::badDistance, "a distance before the start of the output");
            if (len > limit_ - n_) fail(Failure::tooLarge, "the output passes the limit");
            reserve(len);
            char* to = out_.get() + n_;
            const char* from = to - distance;
            if (distance >= len) {
                std::memcpy(to, from, static_cast<std::size_t>(len));
            } else if (distance == 1) {
                std::memset(to, *from, static_cast<std::size_t>(len));
            } else {
                for (std::uint64_t i = 0; i < len; ++i) to[i] = from[i];  // overlapping: repeats bytes
            }
            n_ += len;
        }
    }

    const std::uint8_t* in_;
    std::size_t size_;
    std::size_t pos_ = 0;
    std::uint64_t buf_ = 0;
    unsigned count_ = 0;
    std::uint64_t limit_;
    std::unique_ptr<char[]> out_;
    std::size_t capacity_ = 0;
    std::uint64_t n_ = 0;
};

}  // namespace

std::string Inflate::inflate(std::string_view data, std::uint64_t expectedSize, std::uint64_t limit) {
    return Decoder(data, expectedSize, limit).run();
}

}  // namespace CheckCore
