// Hedge detection: the fixed tables, the phrase test, the excerpt window
// and the dropped-hedge signal.

#include <gtest/gtest.h>

#include "CheckCore/Retrieval/Hedges.h"

using namespace CheckCore;
using Kind = HedgeSignal::Kind;

TEST(Hedges, TablesHaveTheirFixedSizesAndOrder) {
    const auto& table = Hedges::table();
    // The table holds 122 rows; each row's kind is used as an index into counts, so every kind
    // must lie in 0..3.
    ASSERT_EQ(table.size(), 122u);
    std::size_t counts[4] = {0, 0, 0, 0};
    for (const auto& row : table) ++counts[static_cast<int>(row.kind)];
    // 29 + 43 + 15 + 35 = 122, so every row falls into one of the four kinds.
    EXPECT_EQ(counts[0], 29u);
    EXPECT_EQ(counts[1], 43u);
    EXPECT_EQ(counts[2], 15u);
    EXPECT_EQ(counts[3], 35u);
    // Kinds come in table order, and "可能性" stands twice among the modal rows.
    for (std::size_t i = 1; i < table.size(); ++i) EXPECT_LE(table[i - 1].kind, table[i].kind);
    // Both copies of this phrase sit below row 29, inside the first kind's block.
    EXPECT_EQ(table[16].phrase, "可能性");
    EXPECT_EQ(table[26].phrase, "可能性");
    EXPECT_EQ(table[0].phrase, "may");
    // Row 29 is the first row of the second kind, right after the 29 rows of the first.
    EXPECT_EQ(table[29].phrase, "suggest");
    EXPECT_EQ(table[121].phrase, "有时");
    EXPECT_EQ(Hedges::assertiveTerms().size(), 70u);
    EXPECT_EQ(Hedges::assertiveTerms().front(), "demonstrate");
    EXPECT_EQ(Hedges::assertiveTerms().back(), "充分说明");
    // The tentative list is exactly these two terms, in this order.
    EXPECT_EQ(Hedges::tentativeTerms(), (std::vector<std::string_view>{"can", "arguably"}));
}

TEST(Hedges, LatinPhrasesMatchWholeTokensAndCJKPhrasesAnywhere) {
    struct Case {
        const char* phrase;
        const char* text;
        bool occurs;
    };
    // Latin phrases match case-insensitively as whole, contiguous tokens, so "Mayhem",
    // "impossible" and "may not be" miss while "(suggests)" hits; CJK phrases match as plain
    // substrings.
    const Case cases[] = {
        {"may", "It May work.", true},
        {"may", "Mayhem ensued.", false},
        {"may be", "This may be so.", true},
        {"may be", "This may not be so.", false},
        {"suggests", "Data (suggests) this.", true},
        {"可能性", "その可能性がある", true},
        {"傾向", "この傾向は", true},
        {"in our experiments", "In our experiments, it held.", true},
        {"possible", "impossible", false},
    };
    for (const auto& c : cases) {
        auto prepared = Hedges::prepare(c.text);
        EXPECT_EQ(Hedges::occurs(c.phrase, prepared), c.occurs) << c.phrase << " in " << c.text;
    }
    // Prepared tokens are lower-cased and joined by single spaces, with one space at each end;
    // empty text still gets both end spaces.
    EXPECT_EQ(Hedges::prepare("").tokens, "  ");
    EXPECT_EQ(Hedges::prepare("A b").tokens, " a b ");
}

TEST(Hedges, SignalNeedsAHedgedExcerptAnUnhedgedClaimAndAnAssertiveTerm) {
    struct Case {
        const char* name;
        const char* claim;
        const char* evidence;
        std::optional<HedgeSignal> expected;
    };
    const std::string fiveSentences =
        "Sleep loss reduces recall in adults. Sleep loss reduces recall strongly. The weather was mild. "
        "Participants arrived early. Results suggest tea helps.";
    // A signal needs three things: a hedge in the excerpt, no hedge of any kind in the claim (a
    // scope word such as "often" is enough to block it), and an assertive claim term whose token
    // or stem does not also occur in the passage ("proves" against "prove").
    const Case cases[] = {
        {"dropped hedge", "Sleep loss demonstrates a recall deficit.", "Sleep loss suggests a recall deficit.",
         HedgeSignal{{Kind::evidential}, {"suggests"}, {"demonstrates"}, std::nullopt}},
        {"claim hedged too", "Sleep loss may demonstrate a recall deficit.", "Sleep loss suggests a recall deficit.",
         std::nullopt},
        {"claim hedged by scope only", "Sleep loss often demonstrates a recall deficit.",
         "Sleep loss suggests a recall deficit.", std::nullopt},
        {"passage without hedge", "Sleep loss demonstrates a recall deficit.", "Sleep loss causes a recall deficit.",
         std::nullopt},
        {"claim without assertive term", "Sleep loss reduces recall.", "Sleep loss suggests reduced recall.",
         std::nullopt},
        {"same assertive token in passage", "It demonstrates a deficit.",
         "It demonstrates, as results suggest, a deficit.", std::nullopt},
        {"same stem in passage", "It proves a deficit.", "We prove it, which may hold.", std::nullopt},
        {"scope hedge in passage", "The method demonstrates gains.", "In our experiments the method gains.",
         HedgeSignal{{Kind::scope}, {"in our experiments"}, {"demonstrates"}, std::nullopt}},
        {"window without the hedge decides", "Sleep loss always reduces recall in adults.", fiveSentences.c_str(),
         std::nullopt},
        {"several kinds, table order", "This clearly proves it.",
         "Preliminary data may suggest it. It might be promising.",
         HedgeSignal{{Kind::modal, Kind::evidential, Kind::evaluative},
                     {"may", "might", "might be", "suggest", "promising", "preliminary"},
                     {"proves", "clearly"},
                     std::nullopt}},
        {"CJK terms", "これは証明した。", "これは可能性を示唆する。",
         HedgeSignal{{Kind::modal, Kind::evidential}, {"可能性", "可能", "示唆"}, {"証明"}, std::nullopt}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto signal = Hedges::signal(c.claim, c.evidence);
        ASSERT_EQ(signal.has_value(), c.expected.has_value());
        if (signal) {
            EXPECT_EQ(signal->kinds, c.expected->kinds);
            EXPECT_EQ(signal->evidenceTerms, c.expected->evidenceTerms);
            EXPECT_EQ(signal->claimTerms, c.expected->claimTerms);
            // No case here ever fills in foundBy.
            EXPECT_FALSE(signal->foundBy.has_value());
        }
    }
}

TEST(Hedges, ExcerptIsTheWindowSharingMostClaimTerms) {
    // Text of at most two sentences is returned whole.
    EXPECT_EQ(Hedges::excerpt("One sentence. Two sentences.", "anything"), "One sentence. Two sentences.");
    std::string evidence = "Cats purr. Dogs bark loudly. Birds sing. Fish swim.";
    EXPECT_EQ(Hedges::excerpt(evidence, "birds sing and fish swim"), "Birds sing. Fish swim.");
    // Windows are two sentences long; "dogs bark" shares two terms with both [Cats, Dogs] and
    // [Dogs, Birds], and the tie goes to the earlier window.
    EXPECT_EQ(Hedges::excerpt(evidence, "dogs bark"), "Cats purr. Dogs bark loudly.");  // tie: earlier window
    // With no shared terms at all, the first window is returned.
    EXPECT_EQ(Hedges::excerpt(evidence, "nothing shared"), "Cats purr. Dogs bark loudly.");
    // Extra whitespace is dropped and sentences are rejoined with a single space; only the [Beta,
    // Gamma] window shares "gamma".
    EXPECT_EQ(Hedges::excerpt("  Alpha one.   Beta two.  Gamma three.", "gamma"), "Beta two. Gamma three.");
}

TEST(Hedges, TextTests) {
    struct Case {
        const char* text;
        bool hedged, tentative;
        std::vector<std::string> terms;
        std::vector<Kind> kinds;
    };
    // Scope phrases count in kinds() but not in isHedged() or terms(): "sometimes" yields {scope}
    // with no terms, and "often" adds scope without adding a term.
    const Case cases[] = {
        {"This sometimes happens.", false, false, {}, {Kind::scope}},
        {"Nothing special here.", false, false, {}, {Kind::modal}},
        {"", false, false, {}, {Kind::modal}},
        {"It can happen.", false, true, {"can"}, {Kind::modal}},
        {"It may be true, arguably.", true, true, {"may be", "arguably"}, {Kind::modal}},
        {"その可能性がある。", true, true, {"可能性", "可能性"}, {Kind::modal}},
        {"Results suggest it is often so.", true, true, {"suggest"}, {Kind::evidential, Kind::scope}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Hedges::isHedged(c.text), c.hedged);
        EXPECT_EQ(Hedges::isTentative(c.text), c.tentative);
        EXPECT_EQ(Hedges::terms(c.text), c.terms);
        EXPECT_EQ(Hedges::kinds(c.text), c.kinds);
    }
}
