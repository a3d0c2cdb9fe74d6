// Matching keys of reference items and author-year resolution.
#include <gtest/gtest.h>

#include "CheckCore/PDFManuscript/PDFManuscript.h"
#include "QuorlatSupport/Unicode.h"

using CheckCore::PDFManuscript;
using ReferenceHealth::ReferenceItem;

namespace {

PDFManuscript::ItemKeys keys(std::string key, std::string raw) {
    ReferenceItem i;
    i.key = std::move(key);
    i.raw = std::move(raw);
    return PDFManuscript::ItemKeys(i);
}

TEST(PDFItemKeys, NumbersAuthorWordsYearsAndAuthorCount) {
    auto seven = keys("[7]", "[7] Lovelace, A., Babbage, C., and Somerville, M. Notes on engines. Proc. 2, 1843.");
    EXPECT_EQ(seven.number, 7);
    EXPECT_EQ(seven.authorCount, 3);  // five commas give 2, one "and" 1: the larger plus 1
    ASSERT_FALSE(seven.authorWords.empty());
    EXPECT_TRUE(PDFManuscript::namesContain(seven.authorWords, "lovelace", 12));
    EXPECT_EQ(seven.years, (std::vector<PDFManuscript::Year>{{1843, std::nullopt}}));

    EXPECT_FALSE(keys("[Lov43]", "Lovelace, A. Notes. 1843.").number);
    EXPECT_FALSE(keys("[x]", "Lovelace, A. Notes. 1843.").number);

    auto suffixed = keys("b", "Baez, J. and Lauda, A. 2004b. Higher algebra. Theory 12.");
    EXPECT_EQ(suffixed.years, (std::vector<PDFManuscript::Year>{{2004, 'b'}}));
    EXPECT_EQ(suffixed.authorCount, 2);

    // No raw text: the authors, year and title stand in for it.
    ReferenceItem structured;
    structured.key = "s";
    structured.authors = {"Noether, Emmy"};
    structured.year = 1918;
    structured.title = "Invariante Variationsprobleme";
    auto fromFields = PDFManuscript::ItemKeys(structured);
    EXPECT_TRUE(PDFManuscript::namesContain(fromFields.authorWords, "noether", 12));
    EXPECT_EQ(fromFields.years, (std::vector<PDFManuscript::Year>{{1918, std::nullopt}}));

    // Nothing at all: no words, no years, one author.
    ReferenceItem empty;
    empty.key = "e";
    auto nothing = PDFManuscript::ItemKeys(empty);
    EXPECT_TRUE(nothing.years.empty());
    EXPECT_EQ(nothing.authorCount, 1);
}

TEST(PDFItemKeys, YearsSkipNumbersThatAreNotYears) {
    EXPECT_EQ(PDFManuscript::years(std::string_view("In 1999a, doi 10.1000/2020 and 12019; 2001.")),
              (std::vector<PDFManuscript::Year>{{1999, 'a'}, {2001, std::nullopt}}));
}

TEST(PDFAuthorPhrases, SurnamesParticlesAndEtAl) {
    struct Case {
        std::string phrase;
        std::vector<std::string> surnames;
        bool etAl;
    } cases[] = {
        {"Smith and Jones", {"smith", "jones"}, false},
        {"Smith & Jones", {"smith", "jones"}, false},
        {"van der Waals et al.", {"waals"}, true},
        {"Müller, Schmidt, and Ng", {"muller", "schmidt", "ng"}, false},
        {"", {}, false},
    };
    for (const Case& c : cases) {
        auto [names, etAl] = PDFManuscript::surnames(c.phrase);
        EXPECT_EQ(names, c.surnames) << c.phrase;
        EXPECT_EQ(etAl, c.etAl) << c.phrase;
    }
}

TEST(PDFAuthorPhrases, OnlyTheLast80UnitsAreSearched) {
    const icu::UnicodeString near = QuorlatSupport::toUnicode("As shown by Garcia and Lee ");
    auto phrase = PDFManuscript::authorPhrase(near.length(), near);
    ASSERT_TRUE(phrase);
    EXPECT_EQ(phrase->surnames, (std::vector<std::string>{"garcia", "lee"}));
    EXPECT_EQ(phrase->start, 12);

    const icu::UnicodeString far = QuorlatSupport::toUnicode("Garcia" + std::string(80, ' '));
    EXPECT_FALSE(PDFManuscript::authorPhrase(far.length(), far));
    EXPECT_TRUE(PDFManuscript::authorPhrase(80, far));
}

TEST(PDFAuthorYear, EtAlSuffixesAndTies) {
    std::vector<PDFManuscript::ItemKeys> items{
        keys("three", "Okafor, N., Lind, P., and Wu, Q. 2015. A study. J 1."),
        keys("single", "Okafor, N. 2015. Another study. J 2."),
    };
    auto resolve = [&](std::vector<std::string> names, bool etAl, std::int64_t year, std::optional<char> suffix,
                       const std::vector<PDFManuscript::ItemKeys>& in) {
        return PDFManuscript::resolveAuthorYear(names, etAl, year, suffix, in);
    };
    EXPECT_EQ(resolve({"okafor"}, true, 2015, std::nullopt, items), "three");
    EXPECT_EQ(resolve({"okafor"}, false, 2015, std::nullopt, items), "single");
    EXPECT_EQ(resolve({"okafor", "lind"}, false, 2015, std::nullopt, items), "three");
    EXPECT_EQ(resolve({"okafor"}, false, 2016, std::nullopt, items), std::nullopt);
    EXPECT_EQ(resolve({}, false, 2015, std::nullopt, items), std::nullopt);

    std::vector<PDFManuscript::ItemKeys> suffixed{
        keys("k-a", "Tanaka, H. and Sato, Y. 2011a. First. J 1."),
        keys("k-b", "Tanaka, H. and Sato, Y. 2011b. Second. J 2."),
    };
    EXPECT_EQ(resolve({"tanaka"}, false, 2011, 'b', suffixed), "k-b");
    EXPECT_EQ(resolve({"tanaka"}, false, 2011, 'a', suffixed), "k-a");
    // Same scores: the key that sorts first.
    std::vector<PDFManuscript::ItemKeys> tied{
        keys("zeta", "Tanaka, H. and Sato, Y. 2011. First. J 1."),
        keys("alpha", "Tanaka, H. and Sato, Y. 2011. Second. J 2."),
    };
    EXPECT_EQ(resolve({"tanaka"}, false, 2011, std::nullopt, tied), "alpha");
}

TEST(PDFAuthorYear, NameListsAndAuthorListCheck) {
    std::vector<std::string> words{"hoffmann", "brandt", "von"};
    EXPECT_TRUE(PDFManuscript::namesContain(words, "brandt"));
    EXPECT_FALSE(PDFManuscript::namesContain(words, "brandt", 1));
    EXPECT_TRUE(PDFManuscript::namesContain({"schmidhuber"}, "huber"));  // longer by more than one, ends with it
    EXPECT_FALSE(PDFManuscript::namesContain({"shuber"}, "huber"));
    EXPECT_FALSE(PDFManuscript::namesContain({"xli"}, "li"));  // short surnames match only exactly

    EXPECT_TRUE(PDFManuscript::looksLikeAuthors("see Smith"));
    EXPECT_FALSE(PDFManuscript::looksLikeAuthors("only lower case words"));
    EXPECT_FALSE(PDFManuscript::looksLikeAuthors("A B C D E F G H I J K L M"));
    EXPECT_FALSE(PDFManuscript::looksLikeAuthors(""));
}

}  // namespace
