// The DEFLATE decoder against zlib (the reference) on real and generated
// streams, and on hand-made streams that pin down each failure and each
// leniency.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "CheckCore/Readers/Inflate.h"
#include "tests/Support/ZipFixture.h"

namespace fs = std::filesystem;
using CheckCore::Inflate;
using Failure = Inflate::Failure;

namespace {

std::string readAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::optional<Failure> failureOf(std::string_view data, std::uint64_t limit = Inflate::maxOutputSize) {
    try {
        Inflate::inflate(data, 0, limit);
    } catch (const QuorlatSupport::Error<Failure>& e) {
        return e.failure();
    }
    return std::nullopt;
}

// Bits written least significant first; Huffman codes go most significant
// bit first, as the format packs them.
class BitWriter {
public:
    BitWriter& bits(std::uint32_t value, unsigned n) {
        for (unsigned i = 0; i < n; ++i) bit((value >> i) & 1);
        return *this;
    }
    BitWriter& code(std::uint32_t value, unsigned n) {
        for (unsigned i = n; i-- > 0;) bit((value >> i) & 1);
        return *this;
    }
    // A symbol of the fixed literal/length code.
    BitWriter& fixed(unsigned symbol) {
        if (symbol < 144) return code(0x30 + symbol, 8);
        if (symbol < 256) return code(0x190 + symbol - 144, 9);
        if (symbol < 280) return code(symbol - 256, 7);
        return code(0xC0 + symbol - 280, 8);
    }
    BitWriter& bytes(std::string_view s) {
        for (char c : s) bits(static_cast<unsigned char>(c), 8);
        return *this;
    }
    std::string done() const { return out_; }

private:
    void bit(unsigned b) {
        if (used_ % 8 == 0) out_.push_back('\0');
        if (b) out_.back() = static_cast<char>(out_.back() | (1 << (used_ % 8)));
        ++used_;
    }
    std::string out_;
    unsigned used_ = 0;
};

}  // namespace

// Every gzip file Debian installs under /usr/share/doc, each member's
// DEFLATE data decoded by us and by zlib: the bytes must be identical.
TEST(Inflate, SameBytesAsZlibOnEveryGzipMemberUnderUsrShareDoc) {
    std::size_t members = 0, bytes = 0;
    std::error_code ec;
    for (auto it =
             fs::recursive_directory_iterator("/usr/share/doc", fs::directory_options::skip_permission_denied, ec);
         it != fs::recursive_directory_iterator(); it.increment(ec)) {
        if (ec) break;
        if (!it->is_regular_file(ec) || it->path().extension() != ".gz") continue;
        const std::string gz = readAll(it->path());
        std::size_t at = 0;
        while (at + 18 <= gz.size() && gz[at] == '\x1f' && gz[at + 1] == '\x8b' && gz[at + 2] == 8) {
            // The member header: fixed part, then the optional fields its flags name.
            const unsigned flags = static_cast<unsigned char>(gz[at + 3]);
            std::size_t p = at + 10;
            if (flags & 4) p += 2 + (static_cast<unsigned char>(gz[p]) | (static_cast<unsigned char>(gz[p + 1]) << 8));
            if (flags & 8) p = gz.find('\0', p) + 1;
            if (flags & 16) p = gz.find('\0', p) + 1;
            if (flags & 2) p += 2;
            ASSERT_LT(p, gz.size()) << it->path();
            const std::string_view stream = std::string_view(gz).substr(p);
            z_stream z{};
            ASSERT_EQ(inflateInit2(&z, -15), Z_OK);
            std::string expected(1 << 20, '\0');
            z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(stream.data()));
            z.avail_in = static_cast<uInt>(stream.size());
            int status = Z_OK;
            while (status == Z_OK) {
                if (z.total_out == expected.size()) expected.resize(expected.size() * 2);
                z.next_out = reinterpret_cast<Bytef*>(expected.data() + z.total_out);
                z.avail_out = static_cast<uInt>(expected.size() - z.total_out);
                status = inflate(&z, Z_NO_FLUSH);
            }
            const std::size_t consumed = z.total_in;
            expected.resize(z.total_out);
            inflateEnd(&z);
            ASSERT_EQ(status, Z_STREAM_END) << it->path();
            // Our decoder is given everything after the header: what follows
            // the final block (trailer, further members) is ignored.
            const std::string ours = Inflate::inflate(stream, 0, Inflate::maxOutputSize);
            ASSERT_EQ(ours.size(), expected.size()) << it->path();
            ASSERT_TRUE(ours == expected) << it->path();
            ++members;
            bytes += ours.size();
            at = p + consumed + 8;
        }
    }
    if (members == 0) GTEST_SKIP() << "no gzip files under /usr/share/doc";
    RecordProperty("members", static_cast<int>(members));
    RecordProperty("bytes", static_cast<int>(bytes));
}

TEST(Inflate, SameBytesAsZlibForEveryLevelAndStrategy) {
    std::mt19937 random(7);
    std::string text;
    const std::vector<std::string> words{"claim", "citation", "the", "of", "reference", "paper", "  ", "\n", "2019"};
    while (text.size() < 300'000) text += words[random() % words.size()] + (random() % 5 ? " " : ". ");
    std::string noise(100000, '\0');
    for (char& c : noise) c = static_cast<char>(random());
    const std::string runs = std::string(70000, 'a') + "b" + std::string(70000, 'a');
    for (const std::string* input : std::vector<const std::string*>{&text, &noise, &runs}) {
        for (int level : {0, 1, 6, 9}) {
            for (int strategy : {Z_DEFAULT_STRATEGY, Z_FILTERED, Z_HUFFMAN_ONLY, Z_RLE, Z_FIXED}) {
                const std::string stream = ZipFixture::deflateRaw(*input, level, strategy);
                EXPECT_TRUE(Inflate::inflate(stream, input->size(), Inflate::maxOutputSize) == *input)
                    << "level " << level << " strategy " << strategy;
            }
        }
    }
}

// Damaged streams: wherever zlib still decodes one, we decode the same
// bytes (zlib is the stricter reader); anywhere else we fail with one of
// our failures and never crash.
TEST(Inflate, DamagedStreamsNeverDisagreeWithZlib) {
    std::mt19937 random(11);
    std::string text;
    for (int i = 0; i < 4000; ++i) text += "word" + std::to_string(random() % 300) + (i % 7 ? " " : ".\n");
    const std::vector<std::string> streams{ZipFixture::deflateRaw(text, 9), ZipFixture::deflateRaw(text, 1, Z_FIXED),
                                           ZipFixture::deflateRaw(text.substr(0, 500), 6, Z_HUFFMAN_ONLY)};
    int agreed = 0;
    for (const std::string& original : streams) {
        for (int round = 0; round < 1500; ++round) {
            std::string damaged = original;
            const int flips = 1 + static_cast<int>(random() % 3);
            for (int f = 0; f < flips; ++f)
                damaged[random() % damaged.size()] ^= static_cast<char>(1u << (random() % 8));
            const auto reference = ZipFixture::inflateRawWithZlib(damaged, text.size());
            try {
                const std::string ours = Inflate::inflate(damaged, text.size(), Inflate::maxOutputSize);
                if (reference) {
                    EXPECT_TRUE(ours == *reference);
                    ++agreed;
                }
            } catch (const QuorlatSupport::Error<Failure>&) {
                EXPECT_FALSE(reference) << "zlib decodes a stream we refuse (round " << round << ")";
            }
        }
    }
    EXPECT_GT(agreed, 0);
}

TEST(Inflate, StoredBlockWithWrongLengthComplementIsRead) {
    // Final stored block, LEN 3, NLEN 0 (should be 0xFFFC), then the bytes.
    const std::string stream = std::string("\x01\x03\x00\x00\x00", 5) + "abc";
    EXPECT_EQ(Inflate::inflate(stream, 3, 100), "abc");
}

TEST(Inflate, OverlappingMatchRepeatsTheByte) {
    // 'x', then length 258 (symbol 285) at distance 1 (distance symbol 0).
    const std::string stream = BitWriter().bits(1, 1).bits(1, 2).fixed('x').fixed(285).code(0, 5).fixed(256).done();
    EXPECT_EQ(Inflate::inflate(stream, 0, 1000), std::string(259, 'x'));
    // Distance 2 over "ab" repeats the pair (length 5: symbol 259).
    const std::string pairs =
        BitWriter().bits(1, 1).bits(1, 2).fixed('a').fixed('b').fixed(259).code(1, 5).fixed(256).done();
    EXPECT_EQ(Inflate::inflate(pairs, 0, 1000), "abababa");
}

TEST(Inflate, InputAfterTheFinalBlockIsIgnored) {
    const std::string stream = ZipFixture::deflateRaw("hello, hello, hello") + "trailing bytes";
    EXPECT_EQ(Inflate::inflate(stream, 0, 100), "hello, hello, hello");
}

// A dynamic block whose only distance code is symbol 30: HLIT 258, HDIST
// 31; the code-length code gives symbols 1, 17 and 18 two bits each (00, 01,
// 10); lengths: 256 zeros, 1 for the symbols 256 and 257, 30 zeros, 1 for
// distance symbol 30. Then length symbol 257 (code 1) and distance code 0.
std::string dynamicDistance30() {
    BitWriter w;
    w.bits(1, 1).bits(2, 2).bits(1, 5).bits(30, 5).bits(14, 4);
    const unsigned lengths[18] = {0, 2, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2};
    for (unsigned l : lengths) w.bits(l, 3);
    w.code(2, 2).bits(127, 7).code(2, 2).bits(107, 7);  // 138 + 118 zeros
    w.code(0, 2).code(0, 2);                            // 256 and 257: length 1
    w.code(2, 2).bits(19, 7);                           // 30 zeros
    w.code(0, 2);                                       // distance 30: length 1
    return w.code(1, 1).code(0, 1).bits(0, 16).done();
}

TEST(Inflate, FailuresOfDamagedStreams) {
    const std::string good = ZipFixture::deflateRaw(std::string(5000, 'q') + "end");
    // A non-final stored block and nothing after it.
    const std::string nonFinal = std::string("\x00\x01\x00\xfe\xff", 5) + "z";
    // Dynamic blocks: HLIT 257, HDIST 1, HCLEN 4 (lengths of the code-length
    // symbols 16, 17, 18, 0).
    auto dynamicHeader = [](unsigned len16, unsigned len17, unsigned len18, unsigned len0) {
        BitWriter w;
        w.bits(1, 1).bits(2, 2).bits(0, 5).bits(0, 5).bits(0, 4);
        w.bits(len16, 3).bits(len17, 3).bits(len18, 3).bits(len0, 3);
        return w;
    };
    struct Case {
        const char* name;
        std::string stream;
        Failure failure;
    };
    const std::vector<Case> cases{
        {"empty input", "", Failure::truncated},
        {"cut short", good.substr(0, good.size() - 2), Failure::truncated},
        {"no final block", nonFinal, Failure::truncated},
        {"stored block longer than the input", std::string("\x01\x09\x00\xf6\xff", 5) + "abc", Failure::truncated},
        {"block type 3", BitWriter().bits(1, 1).bits(3, 2).bits(0, 8).done(), Failure::badBlock},
        {"literal/length 286", BitWriter().bits(1, 1).bits(1, 2).fixed(286).bits(0, 16).done(), Failure::badCode},
        {"literal/length 287", BitWriter().bits(1, 1).bits(1, 2).fixed(287).bits(0, 16).done(), Failure::badCode},
        // The fixed distance code has 30 codes: 11110 begins none of them.
        {"fixed distance code 30",
         BitWriter().bits(1, 1).bits(1, 2).fixed('a').fixed(257).code(30, 5).bits(0, 16).done(), Failure::badCode},
        {"distance symbol 30", dynamicDistance30(), Failure::badDistance},
        {"distance before the output",
         BitWriter().bits(1, 1).bits(1, 2).fixed('a').fixed(257).code(1, 5).bits(0, 16).done(), Failure::badDistance},
        {"distance into an empty output", BitWriter().bits(1, 1).bits(1, 2).fixed(257).code(0, 5).bits(0, 16).done(),
         Failure::badDistance},
        // Symbol 0 has code 0 and symbol 16 code 1; 16 comes first.
        {"repeat with no previous length", dynamicHeader(1, 0, 0, 1).code(1, 1).bits(0, 16).done(), Failure::badCode},
        // Symbol 0 has code 0 and symbol 18 code 1: two runs of 138 zeros
        // pass the 258 lengths.
        {"repeats past the lengths", dynamicHeader(0, 0, 1, 1).code(1, 1).bits(127, 7).code(1, 1).bits(127, 7).done(),
         Failure::badCode},
        // Only symbol 0 has a code (0): a run of ones matches nothing.
        {"no code in 15 bits", dynamicHeader(0, 0, 0, 1).bits(0xFFFF, 16).done(), Failure::badCode},
        {"no code before the input ends", dynamicHeader(0, 0, 0, 1).bits(0xFF, 8).done(), Failure::truncated},
    };
    for (const Case& c : cases) EXPECT_EQ(failureOf(c.stream), c.failure) << c.name;
}

TEST(Inflate, OutputStopsAtTheLimit) {
    const std::string text(1000, 'k');
    const std::string huffman = ZipFixture::deflateRaw(text, 6, Z_HUFFMAN_ONLY);  // literals only
    const std::string matches = ZipFixture::deflateRaw(text, 9);                  // one literal, then matches
    const std::string stored = ZipFixture::deflateRaw(text, 0);
    for (const std::string* stream : {&huffman, &matches, &stored}) {
        EXPECT_EQ(Inflate::inflate(*stream, 0, 1000), text);
        EXPECT_EQ(failureOf(*stream, 999), Failure::tooLarge);
    }
    // The limit never passes 64 MiB, whatever the caller asks.
    const std::string zeros = ZipFixture::deflateRaw(std::string(Inflate::maxOutputSize + 1, '\0'), 9);
    EXPECT_EQ(failureOf(zeros, UINT64_MAX), Failure::tooLarge);
}

TEST(Inflate, ExpectedSizeIsOnlyAHint) {
    const std::string text = "a modest entry of a zip archive";
    const std::string stream = ZipFixture::deflateRaw(text);
    EXPECT_EQ(Inflate::inflate(stream, 0, 1000), text);
    EXPECT_EQ(Inflate::inflate(stream, 4'000'000'000ULL, Inflate::maxOutputSize), text);
}
