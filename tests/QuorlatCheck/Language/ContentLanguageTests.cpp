#include "QuorlatCheck/Language/ContentLanguage.h"

#include <gtest/gtest.h>
#include <atomic>
#include <thread>

using namespace QuorlatCheck;

namespace {

// clang-format off (it splits right-to-left text anew on every run)
const char* const persianSentence =
    "یک فضای توپولوژیک جزئاً مرتب (یا به طور خلاصه، فضای مرتب)، "
    "از دیدگاه آبرامسکی، مجموعه‌ای مانند X همراه با "
    "یک توپولوژی و یک ترتیب است به طوری که گراف ترتیب در X بسته باشد.";
// clang-format on
const char* const englishSentence =
    "Sleep deprivation reduced recall accuracy by a third in adults, compared with rested controls, across all "
    "three memory tasks that the study measured.";
const char* const germanSentence =
    "Schlafentzug verringerte die Genauigkeit des Erinnerns bei Erwachsenen um ein Drittel, verglichen mit "
    "ausgeruhten Kontrollgruppen, in allen drei Gedächtnisaufgaben der Studie.";

}  // namespace

TEST(ContentLanguage, DirectionFollowsTheFirstLetter) {
    using D = TextDirection;
    struct Case {
        const char* name;
        std::string text;
        std::optional<D> expected;
    };
    const Case cases[] = {
        {"digits then Hebrew", "2024 «שלום» עולם", D::rightToLeft},
        {"brackets and quotes then Hebrew", "[12] \"(שלום", D::rightToLeft},
        {"Arabic presentation form U+FEFB", "\xEF\xBB\xBB", D::rightToLeft},
        {"Hebrew presentation form U+FB1D", "\xEF\xAC\x9D", D::rightToLeft},
        {"Syriac", "ܫܠܡܐ", D::rightToLeft},
        {"Thaana", "ދިވެހި", D::rightToLeft},
        {"Phoenician (historic plane)", "\xF0\x90\xA4\x80", D::rightToLeft},
        {"Adlam", "\xF0\x9E\xA4\x80", D::rightToLeft},
        {"English, then Arabic", "Hello مرحبا", D::leftToRight},
        {"Greek", "Γεια σου", D::leftToRight},
        {"Japanese", "日本語の文", D::leftToRight},
        {"digits only", "12 345,67 %", std::nullopt},
        {"empty", "", std::nullopt},
        {"spaces and punctuation", "  ... !? ", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ContentLanguage::direction(c.text), c.expected);
        EXPECT_EQ(ContentLanguage::hasLetter(c.text), c.expected.has_value());
    }
}

TEST(ContentLanguage, GuessesTheLanguageOfAClearSentence) {
    struct Case {
        std::string text;
        std::optional<std::string> expected;
    };
    const Case cases[] = {
        {persianSentence, "fa"},
        {englishSentence, "en"},
        {germanSentence, "de"},
        {"\n   " + std::string(englishSentence) + "  \n", "en"},
        {"睡眠不足使成年人的回忆准确率降低了三分之一。", "zh-Hans"},
        {"睡眠不足は記憶の正確さを下げた。", "ja"},
        // A few letters leave the guess unsure.
        {"ok", std::nullopt},
        {"  ,;: -- 12 ", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ContentLanguage::guess(c.text), c.expected);
    }
}

TEST(ContentLanguage, OnlyTheFirst400CharactersAreRead) {
    std::string text;
    while (text.size() < 3000) text += std::string(germanSentence) + " ";
    std::string mixed = text;
    for (int i = 0; i < 20; ++i) mixed += std::string(englishSentence) + " ";
    EXPECT_EQ(ContentLanguage::guess(mixed), "de");
    std::string english;
    while (english.size() < 3000) english += std::string(englishSentence) + " ";
    for (int i = 0; i < 20; ++i) english += std::string(germanSentence) + " ";
    EXPECT_EQ(ContentLanguage::guess(english), "en");
}

TEST(ContentLanguage, TheCacheGuessesEachTextOnce) {
    std::atomic<int> guesses = 0;
    ContentLanguage::Cache cache(3, [&](std::string_view text) {
        ++guesses;
        return ContentLanguage::guess(text);
    });
    EXPECT_EQ(cache.language(persianSentence), "fa");
    EXPECT_EQ(cache.language(persianSentence), "fa");
    EXPECT_EQ(cache.language("ok"), std::nullopt);
    EXPECT_EQ(cache.language("ok"), std::nullopt);  // an absent answer is kept too
    EXPECT_EQ(guesses, 2);

    // Past the limit the least recently used answer goes and is guessed again.
    EXPECT_EQ(cache.language(englishSentence), "en");
    EXPECT_EQ(cache.language(persianSentence), "fa");  // used: now the most recent
    EXPECT_EQ(cache.language(germanSentence), "de");   // evicts "ok"
    EXPECT_EQ(cache.size(), 3u);
    EXPECT_EQ(guesses, 4);
    EXPECT_EQ(cache.language(persianSentence), "fa");
    EXPECT_EQ(guesses, 4);
    EXPECT_EQ(cache.language("ok"), std::nullopt);
    EXPECT_EQ(guesses, 5);
}

TEST(ContentLanguage, TheSharedCacheAnswersFromManyThreads) {
    std::vector<std::thread> threads;
    std::atomic<int> wrong = 0;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 200; ++i) {
                const std::string text = std::string(englishSentence) + " " + std::to_string((i + t) % 50);
                if (ContentLanguage::language(text) != "en") ++wrong;
            }
        });
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(wrong, 0);
    EXPECT_LE(ContentLanguage::sharedCache().size(), ContentLanguage::cacheLimit);
}
