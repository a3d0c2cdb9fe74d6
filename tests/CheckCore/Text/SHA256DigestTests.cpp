#include <algorithm>
#include <string>

#include <gtest/gtest.h>

#include "CheckCore/Text/SHA256Blocks.h"
#include "CheckCore/Text/SHA256Digest.h"

using CheckCore::SHA256Digest;

namespace {

std::string pattern(std::size_t n) {
    std::string s(n, '\0');
    for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 7 + 3) % 256);
    return s;
}

}  // namespace

// Standard results; the lengths straddle the padding boundaries (55/56 bytes
// fit the length in one block or not; 64 fills a block exactly).
TEST(SHA256Digest, StandardVectors) {
    struct Case {
        std::string input;
        const char* digest;
    } cases[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {pattern(55), "e7313d333c272e639f790978283f9eb392e843d0f29b7016828bb1daa4aac70b"},
        {pattern(56), "4324d65f3c103567f5589c710bc08f8523f929a9272e3af36fc968e52abc6c27"},
        {pattern(63), "81c80242132f230c3bd41b3e63bbcff16107339549214a99614ff26664625055"},
        {pattern(64), "39e3d7b6b5d075d37d053ad89b24b41bef4f3c29760c84447cab3f3be1882241"},
        {pattern(65), "aacca6ff74fdbb296d165a45cecfa04e5127bc008770fbbdd48006f2d2fae95e"},
        {pattern(1000), "1e9bc38cbf860b9ec31918b065f9b52476c549a782e0e7990bed8ce3868d2371"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SHA256Digest::hex(c.input), c.digest) << c.input.size() << " bytes";
        EXPECT_EQ(SHA256Digest::hexOf(SHA256Digest::hash(c.input.data(), c.input.size())), c.digest);
    }
}

// The digest is over the exact UTF-8 bytes: canonically equivalent spellings
// differ.
TEST(SHA256Digest, HashesBytesNotCanonicalText) {
    EXPECT_EQ(SHA256Digest::hex("caf\xC3\xA9"), "850f7dc43910ff890f8879c0ed26fe697c93a067ad93a7d50f466a7028a9bf4e");
    EXPECT_EQ(SHA256Digest::hex("cafe\xCC\x81"), "81ef060bcd98adc7824eb5c1ada83c32491b16018e11e79f00ab9d09e04b015a");
    EXPECT_EQ(SHA256Digest::hex(std::string("a\0b", 3)).size(), 64u);
    EXPECT_NE(SHA256Digest::hex(std::string("a\0b", 3)), SHA256Digest::hex("a"));
}

// Bytes fed in pieces give the one-shot digest, whatever the cut points:
// pieces smaller than, equal to and straddling a 64-byte block.
TEST(SHA256Digest, StreamMatchesOneShot) {
    const std::string input = pattern(1000);
    const std::string expected = SHA256Digest::hex(input);
    for (std::size_t piece : {1u, 7u, 55u, 63u, 64u, 65u, 128u, 999u, 1000u}) {
        SHA256Digest::Stream stream;
        for (std::size_t at = 0; at < input.size(); at += piece)
            stream.add(input.data() + at, std::min(piece, input.size() - at));
        EXPECT_EQ(SHA256Digest::hexOf(stream.finish()), expected) << "pieces of " << piece;
    }
    SHA256Digest::Stream empty;
    empty.add("", 0);
    EXPECT_EQ(SHA256Digest::hexOf(empty.finish()), SHA256Digest::hex(""));
}

// Where the processor has the SHA extensions, they give the portable block
// function's state, over one block and over many in one call.
TEST(SHA256Digest, ProcessorExtensionsMatchPortableBlocks) {
    const std::string input = pattern(64 * 37);
    const auto* blocks = reinterpret_cast<const std::uint8_t*>(input.data());
    for (std::size_t count : {1u, 2u, 37u}) {
        std::uint32_t portable[8] = {1, 2, 3, 4, 0x6a09e667, 0xbb67ae85, 0xffffffff, 0};
        std::uint32_t hardware[8];
        std::copy(std::begin(portable), std::end(portable), hardware);
        CheckCore::SHA256Blocks::portable(portable, blocks, count);
        if (!CheckCore::SHA256Blocks::hardware(hardware, blocks, count))
            GTEST_SKIP() << "this processor has no SHA extensions";
        EXPECT_TRUE(std::equal(std::begin(portable), std::end(portable), hardware)) << count << " blocks";
    }
}
