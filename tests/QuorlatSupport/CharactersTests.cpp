#include <algorithm>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "QuorlatSupport/Characters.h"
#include "QuorlatSupport/UTF8.h"
#include "QuorlatSupport/Unicode.h"

using Strings = std::vector<std::string>;

namespace {

Strings piecesOf(const QuorlatSupport::Characters& chars) {
    Strings out;
    for (std::size_t i = 0; i < chars.size(); ++i) out.push_back(chars.utf8(i, i + 1));
    return out;
}

Strings piecesOf(const std::vector<QuorlatSupport::CharacterView>& views) {
    Strings out;
    for (const auto& v : views) out.emplace_back(v.text);
    return out;
}

Strings piecesOf(const QuorlatSupport::UTF16Characters& chars) {
    Strings out;
    for (std::size_t i = 0; i < chars.size(); ++i) out.push_back(QuorlatSupport::toUTF8(chars.at(i)));
    return out;
}

}  // namespace

TEST(UTF8, DecodingTellsScalarLengthAndMalformedSequences) {
    struct Case {
        std::string bytes;
        char32_t scalar;
        int length;
        bool malformed;
        int maximalPrefix;  // what sequenceLength() replaces instead
    };
    const std::vector<Case> cases = {
        {"A", 'A', 1, false, 1},
        {"\xC3\xA9", 0xE9, 2, false, 2},
        {"\xEF\xBF\xBD", 0xFFFD, 3, false, 3},  // a real U+FFFD is no error
        {"\xF0\x9F\x91\xA9", 0x1F469, 4, false, 4},
        {"\x80", 0xFFFD, 1, true, 1},      // a lone continuation byte
        {"\xC0\xAF", 0xFFFD, 1, true, 1},  // C0 never starts a sequence
        {"\xF8\x88\x80\x80\x80", 0xFFFD, 1, true, 1},
        {"\xC3"
         "A",
         0xFFFD, 1, true, 1},                      // cut short by a new character
        {"\xE4\xB8", 0xFFFD, 2, true, 2},          // cut short by the end
        {"\xE0\x80\x80", 0xFFFD, 3, true, 1},      // overlong
        {"\xED\xA0\x80", 0xFFFD, 3, true, 1},      // a surrogate
        {"\xF4\x90\x80\x80", 0xFFFD, 4, true, 1},  // above U+10FFFF
    };
    for (const Case& c : cases) {
        const QuorlatSupport::UTF8::Decoded d = QuorlatSupport::UTF8::decode(c.bytes, 0);
        EXPECT_EQ(d.scalar, c.scalar) << c.bytes;
        EXPECT_EQ(d.length, c.length) << c.bytes;
        EXPECT_EQ(d.malformed, c.malformed) << c.bytes;
        // The byte-by-byte form takes one byte of every malformed sequence.
        std::size_t length = 0;
        EXPECT_EQ(QuorlatSupport::UTF8::scalarAt(c.bytes.data(), c.bytes.size(), 0, length), c.scalar);
        EXPECT_EQ(length, c.malformed ? 1u : static_cast<std::size_t>(c.length)) << c.bytes;
        EXPECT_EQ(QuorlatSupport::isValidUTF8(c.bytes), !c.malformed) << c.bytes;
        if (c.bytes[0] & 0x80) {
            std::size_t prefix = 0;
            const std::size_t whole = QuorlatSupport::UTF8::sequenceLength(c.bytes, prefix);
            EXPECT_EQ(whole, c.malformed ? 0u : static_cast<std::size_t>(c.length)) << c.bytes;
            if (c.malformed) {
                EXPECT_EQ(prefix, static_cast<std::size_t>(c.maximalPrefix)) << c.bytes;
            }
        }
    }
}

TEST(UTF8, AppendingWritesScalarsAndReplacesEverythingElse) {
    struct Case {
        char32_t value;
        std::string bytes;
    };
    const std::vector<Case> cases = {
        {0x41, "A"},
        {0x7F, "\x7F"},
        {0x80, "\xC2\x80"},
        {0x7FF, "\xDF\xBF"},
        {0x800, "\xE0\xA0\x80"},
        {0xFFFF, "\xEF\xBF\xBF"},
        {0x10000, "\xF0\x90\x80\x80"},
        {0x10FFFF, "\xF4\x8F\xBF\xBF"},
        {0xD800, "\xEF\xBF\xBD"},
        {0xDFFF, "\xEF\xBF\xBD"},
        {0x110000, "\xEF\xBF\xBD"},
        {static_cast<char32_t>(-1), "\xEF\xBF\xBD"},  // a negative glyph code from the PDF library
    };
    for (const Case& c : cases) {
        std::string out = "x";
        QuorlatSupport::UTF8::append(out, c.value);
        EXPECT_EQ(out, "x" + c.bytes) << std::hex << static_cast<std::uint32_t>(c.value);
        const QuorlatSupport::UTF8::Decoded d = QuorlatSupport::UTF8::decode(c.bytes, 0);
        EXPECT_FALSE(d.malformed);
        EXPECT_EQ(d.length, c.bytes.size());
    }
}

TEST(UTF8, StepsBackAndCountsUTF16Units) {
    const std::string text = "a\xC3\xA9\xE4\xB8\x87\xF0\x9F\x91\xA9";  // a é 万 👩
    EXPECT_EQ(QuorlatSupport::UTF8::previousStart(text, text.size()), 6u);
    EXPECT_EQ(QuorlatSupport::UTF8::previousStart(text, 6), 3u);
    EXPECT_EQ(QuorlatSupport::UTF8::previousStart(text, 3), 1u);
    EXPECT_EQ(QuorlatSupport::UTF8::previousStart(text, 1), 0u);
    EXPECT_EQ(QuorlatSupport::UTF8::previousStart(text, 0), 0u);
    EXPECT_EQ(QuorlatSupport::UTF8::utf16Length(text), 5u);
    EXPECT_EQ(QuorlatSupport::UTF8::firstScalar(""), 0u);
}

TEST(Characters, ScalarClasses) {
    struct Case {
        char32_t c;
        bool letter, number, white, upper, lower, spaceOrTab, cjk;
    };
    const std::vector<Case> cases = {
        {'a', true, false, false, false, true, false, false},
        {'Q', true, false, false, true, false, false, false},
        {'7', false, true, false, false, false, false, false},
        {' ', false, false, true, false, false, true, false},
        {'\t', false, false, true, false, false, true, false},
        {'\n', false, false, true, false, false, false, false},
        {0xA0, false, false, true, false, false, true, false},     // no-break space
        {0x2028, false, false, true, false, false, false, false},  // line separator
        {0x3000, false, false, true, false, false, true, false},   // ideographic space
        {0xC9, true, false, false, true, false, false, false},     // É
        {0xBD, false, true, false, false, false, false, false},    // ½
        {0x4E07, true, true, false, false, false, false, true},    // 万
        {0x3040, false, false, false, false, false, false, true},  // first of the kana block
        {0x30FF, true, false, false, false, false, false, true},
        {0x303F, false, false, false, false, false, false, false},
        {0x3100, false, false, false, false, false, false, false},
        {0x3400, true, false, false, false, false, false, true},
        {0x9FFF, true, false, false, false, false, false, true},
        {0xAC00, true, false, false, false, false, false, true},
        {0xD7AF, false, false, false, false, false, false, true},
        {0xF900, true, false, false, false, false, false, true},
        {0x20000, true, false, false, false, false, false, false},  // Extension B is outside the CJK ranges
        {0x110000, false, false, false, false, false, false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(QuorlatSupport::isLetter(c.c), c.letter) << std::hex << static_cast<std::uint32_t>(c.c);
        EXPECT_EQ(QuorlatSupport::isNumber(c.c), c.number) << std::hex << static_cast<std::uint32_t>(c.c);
        EXPECT_EQ(QuorlatSupport::isWhiteSpace(c.c), c.white) << std::hex << static_cast<std::uint32_t>(c.c);
        EXPECT_EQ(QuorlatSupport::isUppercase(c.c), c.upper) << std::hex << static_cast<std::uint32_t>(c.c);
        EXPECT_EQ(QuorlatSupport::isLowercase(c.c), c.lower) << std::hex << static_cast<std::uint32_t>(c.c);
        EXPECT_EQ(QuorlatSupport::isSpaceOrTab(c.c), c.spaceOrTab) << std::hex << static_cast<std::uint32_t>(c.c);
        EXPECT_EQ(QuorlatSupport::isCJK(c.c), c.cjk) << std::hex << static_cast<std::uint32_t>(c.c);
    }
    EXPECT_TRUE(QuorlatSupport::containsCJK("Tanaka \xE7\x94\xB0\xE4\xB8\xAD"));
    EXPECT_FALSE(QuorlatSupport::containsCJK("\xC5\x81\xC3\xB3\x64\xC5\xBA"));
    // A CJK scalar cut short is no CJK scalar.
    EXPECT_FALSE(
        QuorlatSupport::containsCJK("\xE4\xB8"
                                    "A"));
}

TEST(Characters, EveryFormCutsTextIntoTheSameCharacters) {
    const Strings texts = {
        "a\r\nb",                                            // CR LF is one character
        "\r\n\r\n\n\r",                                      //
        "\r\xCC\x81",                                        // a mark after CR stands alone
        "cafe\xCC\x81 caf\xC3\xA9",                          // e + U+0301 and é
        "\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA\xF0\x9F\x87\xAB",  // a flag and a lone regional indicator
        "\xE0\xA4\x95\xE0\xA5\x8D\xE0\xA4\xB7\xE0\xA4\xBF",  // a Devanagari conjunct with a vowel sign
        "\xE1\x84\x80\xE1\x85\xA1\xE1\x86\xA8x",             // Hangul jamo L V T
        "\xC2\xA9\xE2\x80\x8D\xC2\xA9",                      // © ZWJ ©
        "\xF3\xB0\x80\x80\xCC\x81",                          // a private-use scalar with a mark
        "",
    };
    std::mt19937 random(5);
    const std::vector<char32_t> pool = {'a',   'Z',   '1',    ' ',    '\r',   '\n',   '.',     0xE9,    0x301,   0x308,
                                        0x2DF, 0x300, 0x34F,  0xAD,   0x200D, 0xA9,   0x1F600, 0x1F1E9, 0x1F1EA, 0x915,
                                        0x94D, 0x93F, 0x1100, 0x1161, 0x11A8, 0xAC00, 0x4E07,  0x3099,  0xFFFD};
    Strings all = texts;
    for (int round = 0; round < 2000; ++round) {
        std::string t;
        for (int k = static_cast<int>(random() % 12); k > 0; --k)
            QuorlatSupport::UTF8::append(t, pool[random() % pool.size()]);
        all.push_back(t);
    }
    for (const std::string& text : all) {
        const Strings expected = QuorlatSupport::graphemes(text);
        EXPECT_EQ(piecesOf(QuorlatSupport::Characters(text)), expected) << text;
        EXPECT_EQ(piecesOf(QuorlatSupport::characterViews(text)), expected) << text;
        EXPECT_EQ(piecesOf(QuorlatSupport::UTF16Characters(QuorlatSupport::toUnicode(text))), expected) << text;
        EXPECT_EQ(QuorlatSupport::graphemeCount(text), expected.size()) << text;
        std::string prefix;
        for (std::size_t n = 0; n <= expected.size(); ++n) {
            EXPECT_EQ(QuorlatSupport::graphemePrefix(text, n), prefix) << text;
            if (n < expected.size()) prefix += expected[n];
        }
    }
}

// Characters of several scalars are stored apart from the one-scalar ones:
// copying them between arrays, mixed with single scalars, keeps every
// character's scalars, its first scalar and its single() answer.
TEST(Characters, ClustersAndScalarsKeepTheirScalarsWhenCopied) {
    const std::string text =
        "cafe\xCC\x81 \xF0\x9F\x87\xA9\xF0\x9F\x87\xAA a\r\nb \xE1\x84\x80\xE1\x85\xA1\xE1\x86\xA8.";
    const QuorlatSupport::Characters source(text);
    QuorlatSupport::Characters copy;
    std::vector<std::u32string> expected;
    for (std::size_t i = 0; i < source.size(); ++i) {
        copy.push(source, i);
        expected.emplace_back(source[i]);
        copy.push(U'|');
        expected.emplace_back(U"|");
    }
    // A value no scalar has is kept as given.
    copy.push(char32_t{0x110005});
    expected.emplace_back(1, char32_t{0x110005});
    ASSERT_EQ(copy.size(), expected.size());
    std::size_t clusters = 0;
    for (std::size_t i = 0; i < copy.size(); ++i) {
        EXPECT_EQ(std::u32string(copy[i]), expected[i]) << i;
        EXPECT_EQ(copy.first(i), expected[i][0]) << i;
        EXPECT_EQ(copy.single(i), expected[i].size() == 1 ? expected[i][0] : QuorlatSupport::Characters::none) << i;
        clusters += expected[i].size() > 1;
    }
    EXPECT_EQ(clusters, 4u);  // e + U+0301, the flag, CR LF, the Hangul syllable
    std::string joined;
    for (std::size_t i = 0; i + 1 < copy.size(); i += 2) joined += copy.utf8(i, i + 1);
    EXPECT_EQ(joined, text);
}

namespace {

// Scalars kept in one byte, scalars kept beside them, CJK scalars and a
// character of two scalars.
constexpr std::u32string_view latinScalars = U"abc\u00E9\u00FE ";
constexpr std::u32string_view wideScalars = U"\u00FF\u2029\U000F0005\u201C\U0001F600";
constexpr std::u32string_view cjkScalars = U"\u65E5\u672C\u8A9E\u3002";
constexpr std::u32string_view accentedE = U"e\u0301";

}  // namespace

// Characters below U+00FF are kept as bytes and the others beside them,
// until most characters are of the second kind. Every mix, built by
// decoding, by pushing scalars and clusters, or by copying from another
// array, gives back each character as it was put in, also around the
// 64-character blocks that locate the wider ones.
TEST(Characters, EveryMixOfNarrowAndWideCharactersKeepsEachCharacter) {
    // The piece at index k of a text.
    using Pattern = std::u32string (*)(std::size_t k);
    struct Case {
        const char* name;
        std::size_t length;
        Pattern piece;
    };
    const Case cases[] = {
        {"narrow only", 300, [](std::size_t k) { return std::u32string(1, latinScalars[k % latinScalars.size()]); }},
        {"a few wide ones, around block edges", 300,
         [](std::size_t k) {
             for (std::size_t at : {0u, 15u, 16u, 63u, 64u, 65u, 127u, 128u, 191u, 299u})
                 if (k == at) return std::u32string(1, wideScalars[k % wideScalars.size()]);
             if (k == 100 || k == 250) return std::u32string(accentedE);
             return std::u32string(1, latinScalars[k % latinScalars.size()]);
         }},
        {"mostly wide from the start", 300,
         [](std::size_t k) {
             if (k % 7 == 3) return std::u32string(1, latinScalars[k % latinScalars.size()]);
             if (k == 150) return std::u32string(accentedE);
             return std::u32string(1, cjkScalars[k % cjkScalars.size()]);
         }},
        {"narrow, then mostly wide", 700,
         [](std::size_t k) {
             if (k == 5 || k == 70 || k == 500) return std::u32string(accentedE);
             if (k < 200) return std::u32string(1, latinScalars[k % latinScalars.size()]);
             return std::u32string(1, cjkScalars[k % cjkScalars.size()]);
         }},
        {"short and wide", 20, [](std::size_t k) { return std::u32string(1, cjkScalars[k % cjkScalars.size()]); }},
    };
    for (const Case& c : cases) {
        std::vector<std::u32string> expected;
        std::string utf8;
        QuorlatSupport::Characters pushed;
        for (std::size_t k = 0; k < c.length; ++k) {
            expected.push_back(c.piece(k));
            for (char32_t scalar : expected.back()) QuorlatSupport::UTF8::append(utf8, scalar);
            if (expected.back().size() == 1)
                pushed.push(expected.back()[0]);
            else
                pushed.push(std::u32string_view(expected.back()));
        }
        const QuorlatSupport::Characters decoded(utf8);
        QuorlatSupport::Characters copied;
        for (std::size_t i = 0; i < decoded.size(); ++i) copied.push(decoded, i);
        for (const QuorlatSupport::Characters* chars : {&std::as_const(pushed), &decoded, &std::as_const(copied)}) {
            ASSERT_EQ(chars->size(), expected.size()) << c.name;
            for (std::size_t i = 0; i < expected.size(); ++i) {
                EXPECT_EQ(std::u32string((*chars)[i]), expected[i]) << c.name << " " << i;
                EXPECT_EQ(chars->first(i), expected[i][0]) << c.name << " " << i;
                EXPECT_EQ(chars->single(i), expected[i].size() == 1 ? expected[i][0] : QuorlatSupport::Characters::none)
                    << c.name << " " << i;
            }
            EXPECT_EQ(chars->utf8(), utf8) << c.name;
        }
    }
}

// Malformed UTF-8 is replaced the way each caller always replaced it: the
// owned array (readers) takes a malformed sequence as one U+FFFD, while the
// grapheme helpers and the cursor follow ICU, which cuts overlong forms,
// surrogates and values above U+10FFFF byte by byte.
TEST(Characters, MalformedUTF8KeepsEachFormsReplacement) {
    struct Case {
        std::string bytes;
        std::size_t arrayCharacters;  // QuorlatSupport::Characters
        std::size_t iCUCharacters;    // graphemes(), the cursor
    };
    const std::vector<Case> cases = {
        {"a\xC3", 2, 2},
        {"\xE4\xB8"
         "x",
         2, 2},
        {"\xC0\xAF", 2, 2},
        {"\xE0\x80\x80", 1, 3},
        {"\xED\xA0\x80", 1, 3},
        {"\xF4\x90\x80\x80", 1, 4},
    };
    const std::string replacement = "\xEF\xBF\xBD";
    for (const Case& c : cases) {
        const QuorlatSupport::Characters chars(c.bytes);
        EXPECT_EQ(chars.size(), c.arrayCharacters) << c.bytes;
        for (std::size_t i = 0; i < chars.size(); ++i) {
            if (chars.single(i) != 'x' && chars.single(i) != 'a') {
                EXPECT_EQ(chars.single(i), 0xFFFDu) << c.bytes;
            }
        }
        const Strings graphemes = QuorlatSupport::graphemes(c.bytes);
        EXPECT_EQ(graphemes.size(), c.iCUCharacters) << c.bytes;
        const auto views = QuorlatSupport::characterViews(c.bytes);
        EXPECT_EQ(views.size(), c.iCUCharacters) << c.bytes;
        // The cursor's views are the text's own bytes; the helpers give U+FFFD.
        std::string joined;
        for (const auto& v : views) joined += v.text;
        EXPECT_EQ(joined, c.bytes);
        EXPECT_NE(std::find(graphemes.begin(), graphemes.end(), replacement), graphemes.end()) << c.bytes;
    }
}

TEST(Characters, ClustersHaveCaseWhenBothMappingsAgree) {
    const QuorlatSupport::UTF16Characters chars(
        QuorlatSupport::toUnicode("E\xCC\x81"
                                  "e\xCC\x81"
                                  "1\xCC\x81"
                                  "A"));
    ASSERT_EQ(chars.size(), 4u);
    EXPECT_TRUE(chars.isUppercase(0));
    EXPECT_FALSE(chars.isLowercase(0));
    EXPECT_TRUE(chars.isLowercase(1));
    EXPECT_FALSE(chars.isUppercase(2));
    EXPECT_FALSE(chars.isLowercase(2));
    EXPECT_TRUE(chars.isUppercase(3));
    EXPECT_TRUE(chars.is(3, 'A'));
    EXPECT_FALSE(chars.is(0, 'E'));
}

TEST(Characters, CollapsingWhiteSpaceOfTheOwnedArray) {
    EXPECT_EQ(QuorlatSupport::Characters(" a \t\r\n b\xE2\x80\xA8 c\xC2\xA0").utf8CollapsingWhiteSpace(), "a b c");
    EXPECT_EQ(QuorlatSupport::Characters("").utf8CollapsingWhiteSpace(), "");
}
