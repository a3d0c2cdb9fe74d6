// Standard Base64: the test vectors of RFC 4648, every byte value, and the
// texts a strict reading refuses.

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "QuorlatSupport/Base64.h"

using QuorlatSupport::base64Decoded;
using QuorlatSupport::base64Encoded;
using QuorlatSupport::Base64Padding;

namespace {

struct Vector {
    const char* bytes;
    const char* text;
};
constexpr Vector rfcVectors[] = {
    {"", ""},
    {"f", "Zg=="},
    {"fo", "Zm8="},
    {"foo", "Zm9v"},
    {"foob", "Zm9vYg=="},
    {"fooba", "Zm9vYmE="},
    {"foobar", "Zm9vYmFy"},
};

}  // namespace

TEST(Base64, EncodesAndDecodesTheStandardVectors) {
    for (const auto& [bytes, text] : rfcVectors) {
        EXPECT_EQ(base64Encoded(bytes), text);
        EXPECT_EQ(base64Decoded(text), std::optional<std::string>(bytes)) << text;
        EXPECT_EQ(base64Decoded(text, Base64Padding::optional), std::optional<std::string>(bytes)) << text;
    }
}

TEST(Base64, EveryByteValueAtEveryLastGroupLengthComesBack) {
    std::string all;
    for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
    for (std::size_t length : {all.size(), all.size() - 1, all.size() - 2}) {
        const std::string bytes = all.substr(0, length);
        const std::string text = base64Encoded(bytes);
        EXPECT_EQ(text.size() % 4, 0u);
        EXPECT_EQ(base64Decoded(text), bytes) << length;
    }
    // The high bit and the two characters outside the letters and digits.
    EXPECT_EQ(base64Encoded("\xfb\xff\xbf"), "+/+/");
    EXPECT_EQ(base64Decoded("+/+/"), "\xfb\xff\xbf");
}

TEST(Base64, PaddingMayBeLeftOutOnlyWhenAllowed) {
    const std::pair<const char*, const char*> unpadded[] = {{"Zg", "f"}, {"Zm8", "fo"}, {"Zm9vYg", "foob"}};
    for (const auto& [text, bytes] : unpadded) {
        EXPECT_EQ(base64Decoded(text, Base64Padding::optional), std::optional<std::string>(bytes)) << text;
        EXPECT_EQ(base64Decoded(text, Base64Padding::required), std::nullopt) << text;
    }
}

TEST(Base64, RefusesMalformedTexts) {
    const char* texts[] = {
        "Zm9v\n",        // white space
        " Zm9v",         //
        "Zm9v-_",        // the URL alphabet
        "Zg=",           // padding on a partial group
        "Z===",          // three padding characters
        "====",          //
        "Zg==Zg==",      // padding inside the text
        "Zg=a",          // data after padding
        "=Zm9",          // padding first
        "Zm9vY",         // a last group of one character
        "Zm9v\xc3\xa9",  // a character outside ASCII
    };
    for (const char* text : texts) {
        EXPECT_EQ(base64Decoded(text, Base64Padding::required), std::nullopt) << text;
        EXPECT_EQ(base64Decoded(text, Base64Padding::optional), std::nullopt) << text;
    }
    // An embedded NUL is a character outside the alphabet too.
    EXPECT_EQ(base64Decoded(std::string_view("Zm\0v", 4)), std::nullopt);
}

TEST(Base64, IgnoresTheUnusedBitsOfTheLastGroup) {
    // "Zh==" carries two low bits that "Zg==" leaves zero: both are "f".
    EXPECT_EQ(base64Decoded("Zh=="), "f");
    EXPECT_EQ(base64Decoded("Zm9="), "fo");
}
