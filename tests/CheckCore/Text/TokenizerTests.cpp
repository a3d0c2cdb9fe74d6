#include "CheckCore/Text/Tokenizer.h"

#include <random>
#include <thread>

#include <gtest/gtest.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/uscript.h>

#include "QuorlatSupport/Characters.h"
#include "QuorlatSupport/Unicode.h"

using CheckCore::Tokenizer;
using Strings = std::vector<std::string>;

namespace {

struct TokenCase {
    std::string text;
    Strings tokens;
    Strings terms;
};

const std::vector<TokenCase> kTokenCases = {
    {"State-of-the-art models reduced errors by 3.5% (e.g., in COVID-19 studies).",
     {"state", "of", "the", "art", "stateoftheart", "models", "reduced", "errors", "by", "3.5", "e", "g", "in", "covid",
      "19", "covid19", "studies"},
     {"stat", "art", "stateoftheart", "model", "reduc", "error", "3.5", "covid", "19", "covid19", "study"}},
    {"機械学習の研究",
     {"機械", "械学", "学習", "習の", "の研", "研究"},
     {"機械", "械学", "学習", "習の", "の研", "研究"}},
    {"GPT模型", {"gpt", "模型"}, {"gpt", "模型"}},
    {"第3章", {"第", "3", "章"}, {"第", "章"}},
    {"Naïve Bayes classifiers", {"naive", "bayes", "classifiers"}, {"naiv", "baye", "classifier"}},
    {"1,000 patients; p<0.05", {"1,000", "patients", "p", "0.05"}, {"1,000", "patient", "0.05"}},
    {"well-known", {"well", "known", "wellknown"}, {"known", "wellknown"}},
    {"pages 3–5", {"pages", "3", "5", "35"}, {"page", "35"}},
    {"don't", {"don", "t"}, {"don"}},
    {"Smith et al. (2019)", {"smith", "et", "al", "2019"}, {"smith", "2019"}},
    {" ... , ; -- !? ()", {}, {}},
    {"", {}, {}},
    // A hyphen at either end of a word, or before a space, separates
    // without joining; so does a point after a letter or a bare point.
    {"-x x- y -", {"x", "x", "y"}, {}},
    {"e.g. 3. 4.x", {"e", "g", "3", "4", "x"}, {}},
    // A separator joins numbers only between numeric characters.
    {"1,000,000 3.14 v1.2 a,1", {"1,000,000", "3.14", "v1.2", "a", "1"}, {"1,000,000", "3.14", "v1.2"}},
    {"1.2.3", {"1.2.3"}, {"1.2.3"}},
    // The non-breaking hyphen (U+2011) folds to U+2010 and joins; so do the
    // en dash and the ASCII hyphen; other dashes separate.
    {"non\u2011linear x\u2010y a\u2014b",
     {"non", "linear", "nonlinear", "x", "y", "xy", "a", "b"},
     {"non", "linear", "nonlinear", "xy"}},
    {"covid19 h1n1-like", {"covid19", "h1n1", "like", "h1n1like"}, {"covid19", "h1n1", "h1n1like"}},
    // A hyphen before a CJK letter ends the part; the CJK run stands alone.
    {"gpt-模型", {"gpt", "模型"}, {"gpt", "模型"}},
    // Hangul syllables and kana are CJK; a single CJK character is kept as
    // a term.
    {"한국어 の", {"한국", "국어", "の"}, {"한국", "국어", "の"}},
    // Letters, digits and other numeric characters mix in one word.
    {"x²+y³ 5万人", {"x2", "y3", "5", "万人"}, {"x2", "y3", "万人"}},
};

}  // namespace

TEST(Tokenizer, ExampleTextsGiveTheirTokensAndTerms) {
    for (const auto& c : kTokenCases) {
        EXPECT_EQ(Tokenizer::words(c.text), c.tokens) << c.text;
        EXPECT_EQ(Tokenizer::terms(c.text), c.terms) << c.text;
    }
}

TEST(Tokenizer, CJKRunsAfterNumbersAndLatinLetters) {
    // "5万人": 5 is a word, 万人 a CJK run of two.
    EXPECT_EQ(Tokenizer::words("5万人"), (Strings{"5", "万人"}));
    EXPECT_EQ(Tokenizer::words("a日b"), (Strings{"a", "日", "b"}));
}

TEST(Tokenizer, StemsFollowTheThreeStages) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"studies", "study"},
        {"classes", "class"},
        {"cats", "cat"},
        {"bus", "bus"},
        {"analysis", "analysis"},
        {"ties", "tie"},
        {"passes", "pass"},
        {"abilities", "ability"},
        {"organization", "organiz"},
        {"information", "informat"},
        {"happiness", "happi"},
        {"surprisingly", "surpris"},
        {"reportedly", "report"},
        {"running", "runn"},
        {"sing", "sing"},
        {"walked", "walk"},
        {"quickly", "quick"},
        {"made", "made"},
        {"cause", "caus"},
        {"national", "national"},
        {"nation", "nation"},
        {"3.5", "3.5"},
        {"covid19", "covid19"},
        // Stage 3 after a stage-2 replacement ending in "e".
        {"relational", "relat"},
        // A failed length condition lets the next rule of the stage try.
        {"dies", "die"},
        {"ring", "ring"},
        {"bed", "bed"},
        {"fled", "fled"},
        {"freed", "freed"},
        // Only tokens of ASCII letters are stemmed; case is kept.
        {"naïves", "naïves"},
        {"well-s", "well-s"},
        {"Cats", "Cat"},
        {"RUNNING", "RUNNING"},
        {"status", "status"},
        {"basis", "basis"},
        {"glass", "glass"},
        {"uses", "use"},
        {"houses", "hous"},
        {"", ""},
        {"abc", "abc"},
    };
    for (const auto& [word, stem] : cases) EXPECT_EQ(Tokenizer::stem(word), stem) << word;
}

TEST(Tokenizer, StopWordsAreTheFixedSetComparedBeforeStemming) {
    const auto& stops = Tokenizer::stopWords();
    EXPECT_EQ(stops.size(), 192u);
    EXPECT_NE(stops.find(std::string_view("al")), stops.end());
    for (const char* w : {"a", "et", "al", "etc", "eg", "ie", "vs", "cf", "s", "t", "results", "authors", "cited",
                          "however", "whereas", "demonstrated"})
        EXPECT_TRUE(Tokenizer::isStopWord(w)) << w;
    for (const char* w : {"resulting", "model", "", "The", "stud"}) EXPECT_FALSE(Tokenizer::isStopWord(w)) << w;
    // "resulting" is no stop word, though its stem "result" is one.
    EXPECT_EQ(Tokenizer::terms("results resulting RESULTS Resulted"), (Strings{"result", "result"}));
}

// Folding: compatibility forms, case, diacritics of Latin, Greek and
// Cyrillic letters, width, soft hyphens. Marks that carry meaning in other
// scripts stay.
TEST(Tokenizer, FoldNormalisesCompatibilityFormsCaseDiacriticsAndWidth) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"Naïve CAFÉ Übermaß", "naive cafe ubermass"},
        {"e\u0301t\u00e9", "ete"},                      // decomposed and precomposed alike
        {"\ufb01nal \ufb00", "final ff"},               // ligatures
        {"\uff21\uff22\uff23\uff11\uff12", "abc12"},    // full-width forms
        {"x\u00b2 10\u207b\u2075", "x2 10\u22125"},     // superscripts; superscript minus is U+2212
        {"a\u00a0b\u2009c\u202fd", "a b c d"},          // special spaces
        {"non\u2011linear", "non\u2010linear"},         // non-breaking hyphen
        {"co\u00adop\u00ad", "coop"},                   // soft hyphens
        {"\u0386\u03b8\u03ae\u03bd\u03b1", "αθηνα"},    // Greek
        {"\u0401\u043b\u043a\u0430 \u0419", "елка и"},  // Cyrillic
        {"\u0130stanbul", "istanbul"},                  // dotted capital I
        {"Đ Ø Ł", "đ ø ł"},                             // letters without a decomposition stay letters
        {"\u304c\u30d1", "\u304c\u30d1"},               // dakuten and handakuten kept
        {"\u304b\u3099", "\u304c"},                     // ... and composed
        {"\uff8a\uff9f", "\u30d1"},                     // half-width katakana with handakuten
        {"\u0915\u094d\u0937 \u0915\u093f", "\u0915\u094d\u0937 \u0915\u093f"},  // Devanagari virama, vowel sign
        {"\u1100\u1161", "\uac00"},  // conjoining jamo compose to a syllable
        {"\xff"
         "a\xc3",
         "\ufffd"
         "a\ufffd"},  // malformed UTF-8 replaced
        {"", ""},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(Tokenizer::fold(in), out) << in;
}

namespace {

// The folding pipeline written plainly over the whole text with ICU, as a
// reference for the tokenizer's piecewise folding.
std::string referenceFold(const std::string& text) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfkc = icu::Normalizer2::getNFKCInstance(status);
    const icu::Normalizer2* nfd = icu::Normalizer2::getNFDInstance(status);
    const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
    icu::UnicodeString u = nfkc->normalize(QuorlatSupport::toUnicode(text), status);
    u.foldCase();
    u = nfd->normalize(u, status);
    icu::UnicodeString kept;
    bool strip = false;
    for (int32_t i = 0; i < u.length(); i += U16_LENGTH(u.char32At(i))) {
        UChar32 c = u.char32At(i);
        auto type = u_charType(c);
        if (type == U_NON_SPACING_MARK || type == U_ENCLOSING_MARK) {
            if (strip) continue;
        } else if (type != U_COMBINING_SPACING_MARK) {
            UScriptCode script = uscript_getScript(c, &status);
            strip = script == USCRIPT_LATIN || script == USCRIPT_GREEK || script == USCRIPT_CYRILLIC;
        }
        kept.append(c);
    }
    kept = nfc->normalize(kept, status);
    kept.findAndReplace(icu::UnicodeString(static_cast<UChar32>(0xAD)), icu::UnicodeString());
    return QuorlatSupport::toUTF8(kept);
}

// Random texts mixing ASCII with scalars that stress the piecewise paths:
// combining marks of several scripts, ligatures, precomposed letters, CJK,
// Hangul jamo, special spaces, soft hyphens, emoji and regional indicators.
std::string randomMixedText(std::mt19937& random, int length) {
    static const std::vector<char32_t> pool = {
        'a',    'E',    'z',     '1',     '0',     '-',     '.',    ',',    ' ',    '\n',   '\r',   'x',    'I',
        0x00e9, 0x00c5, 0x0301,  0x0308,  0x0323,  0x0345,  0x034f, 0x0316, 0x00ad, 0x00df, 0x1e9e, 0xfb01, 0xff21,
        0xff8a, 0xff9f, 0x3099,  0x309a,  0x304b,  0x30cf,  0x0915, 0x094d, 0x093f, 0x0937, 0x1100, 0x1161, 0x11a8,
        0xac00, 0x4e07, 0x0130,  0x03a3,  0x03c2,  0x0386,  0x0401, 0x0483, 0x00b2, 0x2075, 0x207b, 0x00a0, 0x2011,
        0x2013, 0x200d, 0x1f600, 0x1f1e9, 0x1f1ea, 0x1d400, 0x0600, 0x0661, 0xfdfa, 0x2460, 0x00bd, 0x0e33, 0x0f73,
    };
    std::string s;
    for (int i = 0; i < length; ++i) {
        char32_t c = pool[random() % pool.size()];
        icu::UnicodeString u(static_cast<UChar32>(c));
        s += QuorlatSupport::toUTF8(u);
    }
    return s;
}

}  // namespace

TEST(Tokenizer, PiecewiseFoldEqualsFoldingTheWholeText) {
    std::mt19937 random(7);
    for (int round = 0; round < 3000; ++round) {
        std::string text = randomMixedText(random, 1 + static_cast<int>(random() % 24));
        ASSERT_EQ(Tokenizer::fold(text), referenceFold(text)) << text;
    }
}

TEST(Tokenizer, CharactersAreICUGraphemeClustersWithTheirClasses) {
    std::mt19937 random(11);
    for (int round = 0; round < 3000; ++round) {
        std::string text = randomMixedText(random, static_cast<int>(random() % 24));
        std::vector<std::string> expected = QuorlatSupport::graphemes(text);
        auto chars = QuorlatSupport::characterViews(text);
        ASSERT_EQ(chars.size(), expected.size()) << text;
        for (std::size_t i = 0; i < chars.size(); ++i) {
            ASSERT_EQ(chars[i].text, expected[i]) << text;
            const char32_t first = QuorlatSupport::UTF8::firstScalar(expected[i]);
            EXPECT_EQ(chars[i].letter, QuorlatSupport::isLetter(first));
            EXPECT_EQ(chars[i].numeric, QuorlatSupport::isNumber(first));
            EXPECT_EQ(chars[i].cjk, QuorlatSupport::containsCJK(expected[i]));
        }
    }
}

TEST(Tokenizer, CharacterClasses) {
    struct Case {
        std::string character;
        bool letter, numeric, cjk;
    };
    const std::vector<Case> cases = {
        {"a", true, false, false},          {"7", false, true, false},      {"-", false, false, false},
        {"é", true, false, false},          {"\u4e07", true, true, true},   {"\u00bd", false, true, false},
        {"\u2460", false, true, false},     {"\u0661", false, true, false}, {"\u3042", true, false, true},
        {"\uac00", true, false, true},      {"\uf900", true, false, true},  {"\u3400", true, false, true},
        {"a\u3099", true, false, true},     {"\u30fc", true, false, true},  {"\u3000", false, false, false},
        {"\U00020000", true, false, false},  // Extension B lies outside the CJK ranges
        {"", false, false, false},
    };
    for (const auto& c : cases) {
        const auto views = QuorlatSupport::characterViews(c.character);
        ASSERT_EQ(views.size(), c.character.empty() ? 0u : 1u) << c.character;
        const char32_t first = QuorlatSupport::UTF8::firstScalar(c.character);
        EXPECT_EQ(QuorlatSupport::isLetter(first), c.letter) << c.character;
        EXPECT_EQ(QuorlatSupport::isNumber(first), c.numeric) << c.character;
        EXPECT_EQ(QuorlatSupport::containsCJK(c.character), c.cjk) << c.character;
        if (!views.empty()) {
            EXPECT_EQ(views[0].letter, c.letter) << c.character;
            EXPECT_EQ(views[0].numeric, c.numeric) << c.character;
            EXPECT_EQ(views[0].cjk, c.cjk) << c.character;
        }
    }
}

TEST(Tokenizer, CombiningMarksStayInsideTheirCharacter) {
    // A Devanagari conjunct and vowel sign are one word; a mark on a digit
    // stays part of the digit's character.
    EXPECT_EQ(Tokenizer::words("\u0915\u094d\u0937\u093f x"), (Strings{"\u0915\u094d\u0937\u093f", "x"}));
    // One character: dropped as a single non-CJK character from the terms.
    EXPECT_EQ(Tokenizer::terms("\u0915\u094d\u0937 ab"), (Strings{"ab"}));
}

TEST(Tokenizer, HostileInputStaysBoundedAndWellFormed) {
    // A megabyte of hyphens, of digits, of combining marks on one letter and
    // of free-standing marks: each finishes with the expected shape.
    EXPECT_TRUE(Tokenizer::words(std::string(1 << 20, '-')).empty());
    EXPECT_EQ(Tokenizer::words(std::string(1 << 20, '7')), Strings{std::string(1 << 20, '7')});
    std::string marks = "x";
    for (int i = 0; i < (1 << 19); ++i) marks += (i % 2) ? "\u0301" : "\u0316";
    EXPECT_EQ(Tokenizer::words(marks + " y"), (Strings{"x", "y"}));
    std::string kanaMarks = "\u304b";
    for (int i = 0; i < (1 << 18); ++i) kanaMarks += (i % 2) ? "\u3099" : "\u0316";
    std::string folded = Tokenizer::fold(kanaMarks);
    EXPECT_TRUE(QuorlatSupport::isValidUTF8(folded));
    EXPECT_EQ(QuorlatSupport::graphemeCount(folded), 1u);
    // Malformed UTF-8 is replaced, never a crash.
    std::string bad;
    for (int i = 0; i < 4096; ++i) bad.push_back(static_cast<char>(0x80 + (i % 0x7f)));
    for (const auto& t : Tokenizer::words(bad + "ok")) EXPECT_TRUE(QuorlatSupport::isValidUTF8(t));
    EXPECT_EQ(Tokenizer::terms("\xe2\x82"
                               "ok\xf0\x9f"),
              (Strings{"ok"}));
}

TEST(Tokenizer, ManyThreadsGetTheSameResults) {
    // Scripts that no other test touches, so that the threads also build
    // parts of the folding table at the same time.
    const std::vector<std::string> fresh = {"\u05d0\u05b8", "\u0627\u064e", "\u10d0",       "\u0531\u0561",
                                            "\u13a0\uab70", "\u1200",       "\u0e01\u0e33", "\u1780\u17d2"};
    std::mt19937 random(3);
    std::vector<std::string> texts;
    for (int i = 0; i < 64; ++i)
        texts.push_back(randomMixedText(random, 200) + " Naïve classifiers 機械学習 " + fresh[i % fresh.size()]);
    constexpr int kThreads = 8;
    std::vector<std::vector<Strings>> results(kThreads, std::vector<Strings>(texts.size()));
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int round = 0; round < 10; ++round)
                for (std::size_t i = 0; i < texts.size(); ++i) {
                    std::size_t k = (i + static_cast<std::size_t>(t) * 7) % texts.size();
                    results[t][k] = Tokenizer::terms(texts[k]);
                }
        });
    }
    for (auto& th : threads) th.join();
    for (std::size_t k = 0; k < texts.size(); ++k) {
        Strings expected = Tokenizer::terms(texts[k]);
        for (int t = 0; t < kThreads; ++t) EXPECT_EQ(results[t][k], expected) << texts[k];
    }
}
