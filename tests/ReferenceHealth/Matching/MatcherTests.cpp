// Record matching: thresholds, decisions at and around every threshold,
// DOI-points-elsewhere, ranking, and the scores of titled and untitled
// references.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "QuorlatSupport/Characters.h"
#include "ReferenceHealth/Matching/JSONForms.h"
#include "ReferenceHealth/Matching/Matcher.h"
#include "ReferenceHealth/ReferenceHealthJSON.h"

using namespace ReferenceHealth;
using Matcher::Decision;
using Via = MatchScore::Via;

namespace {

// Every comparison with NaN is false, so the NaN cases show whether a score that fails each >=
// test falls to the bottom decision, and whether an author and year verdict can still outweigh it.
const double NaN = std::numeric_limits<double>::quiet_NaN();

// The next representable double toward zero, i.e. just below a positive x. For example below(0.9)
// is the largest double under 0.9, so the paired cases show that each threshold is compared with
// >= and has no rounding slack.
double below(double x) { return std::nextafter(x, 0.0); }

// Builds a Crossref record with the given author strings. Passing std::nullopt as the title gives
// an untitled record, and every other field, such as year, type and subtitle, keeps its default.
WorkRecord recordWith(std::vector<std::string> authors, std::optional<std::string> title = "A study of things") {
    WorkRecord r;
    r.source = RecordSource::crossref;
    r.title = std::move(title);
    r.authors = std::move(authors);
    return r;
}

// A search-path score: author nullopt means no author verdict, and yearDelta nullopt means there
// was no year pair to compare.
MatchScore scoreOf(double title, std::optional<bool> author = std::nullopt,
                   std::optional<std::int64_t> yearDelta = std::nullopt) {
    return MatchScore{Via::crossrefSearch, title, author, yearDelta};
}

}  // namespace

// The JSON holds the default values, so it must read back equal to a default MatchThresholds and
// hash the same. The unknown key "other" is ignored on reading, and writing yields exactly seven
// keys, with yearTolerance as an integer.
TEST(MatchThresholds, DefaultsAndJSON) {
    const MatchThresholds defaults;
    const QuorlatSupport::Json j = QuorlatSupport::parseJson(
        R"({"confidentTitle":0.9,"uncertainTitle":0.75,"confidentCoverage":0.9,"uncertainCoverage":0.7,)"
        R"("titleDiffers":0.9,"pointsElsewhere":0.5,"yearTolerance":1,"other":true})");
    EXPECT_EQ(QuorlatSupport::fromJSON<MatchThresholds>(j), defaults);
    EXPECT_EQ(QuorlatSupport::fromJSON<MatchThresholds>(j).hash(), defaults.hash());
    EXPECT_EQ(toJSON(defaults).size(), 7u);
    EXPECT_TRUE(toJSON(defaults).at("yearTolerance").is_number_integer());

    // For both keys, either removing the key or setting it to null must throw JsonError; the key
    // is streamed so a failure names its case.
    for (const char* key : {"yearTolerance", "pointsElsewhere"}) {
        QuorlatSupport::Json missing = j;
        missing.erase(key);
        EXPECT_THROW(QuorlatSupport::fromJSON<MatchThresholds>(missing), QuorlatSupport::JsonError) << key;
        QuorlatSupport::Json null = j;
        null[key] = nullptr;
        EXPECT_THROW(QuorlatSupport::fromJSON<MatchThresholds>(null), QuorlatSupport::JsonError) << key;
    }
    // A fractional tolerance is rejected rather than being truncated to 1.
    QuorlatSupport::Json fraction = j;
    fraction["yearTolerance"] = 1.5;
    EXPECT_THROW(QuorlatSupport::fromJSON<MatchThresholds>(fraction), QuorlatSupport::JsonError);
}

// Raw values 0 to 3 each round-trip through decisionFromRawValue and rawValue, and -1 and 4 give
// an empty optional. The two EXPECT_LT lines pin only these two orderings.
TEST(MatcherDecision, RawValues) {
    for (int raw = 0; raw <= 3; ++raw) EXPECT_EQ(Matcher::rawValue(*Matcher::decisionFromRawValue(raw)), raw);
    EXPECT_FALSE(Matcher::decisionFromRawValue(-1));
    EXPECT_FALSE(Matcher::decisionFromRawValue(4));
    EXPECT_LT(Decision::none, Decision::uncertain);
    EXPECT_LT(Decision::partial, Decision::confident);
}

TEST(MatcherDecision, AtAndAroundEveryThreshold) {
    const MatchThresholds t;
    const WorkRecord withAuthors = recordWith({"Anna Author"});
    const WorkRecord noAuthors = recordWith({});
    struct Case {
        const char* name;
        MatchScore score;
        bool hasTitle;
        const WorkRecord* record;
        Decision expected;
    };
    // Titled scores use confidentTitle/uncertainTitle and untitled ones use the coverage pair.
    // With record authors present, author false turns 0.95 into partial, but with no record
    // authors it gives uncertain. A year delta of 2, beyond tolerance 1, still allows partial at T
    // 0.97 and 0.98, while 0.92 and anything below 0.97 fall to uncertain.
    const Case cases[] = {
        // Titled: confident 0.9, uncertain 0.75.
        {"title at confident", scoreOf(0.9), true, &withAuthors, Decision::confident},
        {"title just below confident", scoreOf(below(0.9)), true, &withAuthors, Decision::uncertain},
        {"title at uncertain", scoreOf(0.75), true, &withAuthors, Decision::uncertain},
        {"title just below uncertain", scoreOf(below(0.75)), true, &withAuthors, Decision::none},
        {"title 0.8", scoreOf(0.8), true, &withAuthors, Decision::uncertain},
        {"title 0.7", scoreOf(0.7), true, &withAuthors, Decision::none},
        // Untitled: confident 0.9, uncertain 0.7.
        {"coverage at confident", scoreOf(0.9), false, &withAuthors, Decision::confident},
        {"coverage just below confident", scoreOf(below(0.9)), false, &withAuthors, Decision::uncertain},
        {"coverage at uncertain", scoreOf(0.7), false, &withAuthors, Decision::uncertain},
        {"coverage 0.72", scoreOf(0.72), false, &withAuthors, Decision::uncertain},
        {"coverage 0.69", scoreOf(0.69), false, &withAuthors, Decision::none},
        {"coverage 0.75 is enough without a title", scoreOf(0.74), false, &withAuthors, Decision::uncertain},
        // Author and year.
        {"author true, year within tolerance", scoreOf(0.95, true, 1), true, &withAuthors, Decision::confident},
        {"author absent, no year delta", scoreOf(0.95), true, &withAuthors, Decision::confident},
        {"author false, year agrees", scoreOf(0.95, false, 0), true, &withAuthors, Decision::partial},
        {"author false, year agrees, no record authors", scoreOf(0.95, false, 0), true, &noAuthors,
         Decision::uncertain},
        {"author false, year disagrees", scoreOf(0.99, false, 2), true, &withAuthors, Decision::uncertain},
        {"year just outside tolerance, T at 0.97", scoreOf(0.97, true, 2), true, &withAuthors, Decision::partial},
        {"year outside, T just below 0.97", scoreOf(below(0.97), true, 2), true, &withAuthors, Decision::uncertain},
        {"T 0.98, author true, delta 3", scoreOf(0.98, true, 3), true, &withAuthors, Decision::partial},
        {"T 0.92, author true, delta 3", scoreOf(0.92, true, 3), true, &withAuthors, Decision::uncertain},
        {"T 0.98, no author, no record authors, delta 3", scoreOf(0.98, std::nullopt, 3), true, &noAuthors,
         Decision::uncertain},
        // Not a number is below every threshold.
        {"NaN titled", scoreOf(NaN, true, 0), true, &withAuthors, Decision::none},
        {"NaN untitled", scoreOf(NaN), false, &withAuthors, Decision::none},
    };
    // The case name is streamed so a failing row identifies itself.
    for (const Case& c : cases) EXPECT_EQ(Matcher::decision(c.score, *c.record, c.hasTitle, t), c.expected) << c.name;
}

// The strict values replace the defaults, so 0.96 counts only as uncertain (0.95 ≤ 0.96 < 0.99)
// and 0.94 counts as none. With tolerance 0, a delta of 1 at 0.995 drops to partial, while a delta
// of 0 stays confident.
TEST(MatcherDecision, ReadsTheGivenThresholds) {
    MatchThresholds strict;
    strict.confidentTitle = 0.99;
    strict.uncertainTitle = 0.95;
    strict.yearTolerance = 0;
    const WorkRecord r = recordWith({"A"});
    EXPECT_EQ(Matcher::decision(scoreOf(0.96), r, true, strict), Decision::uncertain);
    EXPECT_EQ(Matcher::decision(scoreOf(0.94), r, true, strict), Decision::none);
    EXPECT_EQ(Matcher::decision(scoreOf(0.995, true, 1), r, true, strict), Decision::partial);
    EXPECT_EQ(Matcher::decision(scoreOf(0.995, true, 0), r, true, strict), Decision::confident);
}

// With pointsElsewhere 0.5, a title under 0.5 points elsewhere unless the author agrees and the
// delta is within tolerance. So (0.3, true, 1) does not point elsewhere, while a delta of 2, no
// delta, author false or no author verdict all do. A title of 0.5 or more never points elsewhere,
// even with author false and delta 10. A lone NaN points elsewhere, but NaN with author true and
// delta 0 does not.
TEST(MatcherDOIPointsElsewhere, Table) {
    const MatchThresholds t;
    struct Case {
        MatchScore score;
        bool expected;
    };
    const Case cases[] = {
        {scoreOf(0.3, true, 1), false}, {scoreOf(0.3, true, 2), true},         {scoreOf(0.3, true, std::nullopt), true},
        {scoreOf(0.3, false, 1), true}, {scoreOf(0.3, std::nullopt, 0), true}, {scoreOf(0.5), false},
        {scoreOf(below(0.5)), true},    {scoreOf(1.0, false, 10), false},      {scoreOf(NaN), true},
        {scoreOf(NaN, true, 0), false},
    };
    // The bool and -1 promote to int, so the message prints 1, 0 or -1 when there is no verdict.
    for (const Case& c : cases)
        EXPECT_EQ(Matcher::doiPointsElsewhere(c.score, t), c.expected)
            << c.score.title << " " << (c.score.author ? *c.score.author : -1);
}

TEST(MatcherDOIPointsElsewhere, ADOIThatLeadsToAnotherWork) {
    ReferenceItem item;
    item.key = "k";
    item.doi = "10.1000/wrong";
    item.title = "Protein folding dynamics in crowded cellular environments";
    item.authors = {"Author, Anna"};
    item.year = 2019;
    WorkRecord other = recordWith({"Zed Builder"}, "A survey of medieval trade routes in the Baltic");
    other.year = 2011;
    // The item has its own title, so no parsed raw reference is passed.
    const MatchScore elsewhere = Matcher::score(item, std::nullopt, other, Via::doi);
    EXPECT_LT(elsewhere.title, 0.5);
    EXPECT_EQ(elsewhere.author, false);
    EXPECT_EQ(elsewhere.yearDelta, 8);
    EXPECT_TRUE(Matcher::doiPointsElsewhere(elsewhere, MatchThresholds()));

    WorkRecord same = recordWith({"Anna Author"}, "Protein Folding Dynamics in Crowded Cellular Environments");
    same.year = 2019;
    const MatchScore right = Matcher::score(item, std::nullopt, same, Via::doi);
    EXPECT_EQ(right.title, 1.0);
    EXPECT_EQ(right.author, true);
    EXPECT_FALSE(Matcher::doiPointsElsewhere(right, MatchThresholds()));
    EXPECT_EQ(Matcher::decision(right, same, true, MatchThresholds()), Decision::confident);
}

namespace {

// Builds a ranking candidate of type journal-article. The decision is supplied directly rather
// than computed from the score, so each ranking key can be varied on its own.
Matcher::Scored scored(Decision decision, double title, RecordSource source = RecordSource::crossref,
                       std::vector<std::string> authors = {"A"}, std::optional<bool> author = true,
                       std::optional<std::int64_t> yearDelta = 0) {
    WorkRecord r = recordWith(std::move(authors));
    r.source = source;
    r.type = "journal-article";
    return Matcher::Scored{r, MatchScore{Via::crossrefSearch, title, author, yearDelta}, decision};
}

}  // namespace

// Decision outranks title: a partial candidate at 0.80 comes before an uncertain one at 0.99.
TEST(MatcherRanking, Precedes) {
    using Matcher::Scored;
    const Scored partialLow = scored(Decision::partial, 0.80);
    const Scored uncertainHigh = scored(Decision::uncertain, 0.99);
    EXPECT_TRUE(Scored::precedes(partialLow, uncertainHigh));
    EXPECT_FALSE(Scored::precedes(uncertainHigh, partialLow));

    // Confident without an author verdict and without record authors weighs 1.5.
    const Scored weakConfident = scored(Decision::confident, 0.99, RecordSource::crossref, {}, std::nullopt);
    // Taken together, the two checks place the weak confident candidate after partial but before
    // uncertain.
    EXPECT_TRUE(Scored::precedes(partialLow, weakConfident));
    EXPECT_TRUE(Scored::precedes(weakConfident, uncertainHigh));

    // Titles within 0.02 fall through to the source.
    const Scored openAlex95 = scored(Decision::confident, 0.95, RecordSource::openAlex);
    const Scored crossref94 = scored(Decision::confident, 0.94, RecordSource::crossref);
    // 0.95 and 0.94 are only 0.01 apart, so the source decides and Crossref comes first, whichever
    // order the arguments are in.
    EXPECT_TRUE(Scored::precedes(crossref94, openAlex95));
    EXPECT_FALSE(Scored::precedes(openAlex95, crossref94));
    const Scored crossref92 = scored(Decision::confident, 0.92, RecordSource::crossref);
    EXPECT_TRUE(Scored::precedes(openAlex95, crossref92));  // 0.03 apart: the title decides

    // Notices last, then type rank, then year delta (absent counts as 99).
    Scored notice = scored(Decision::confident, 0.95);
    // A notice list with entries puts the record after an otherwise equal plain one.
    notice.record.noticeFor = std::vector<std::string>{"10.1000/x"};
    Scored plain = scored(Decision::confident, 0.95);
    EXPECT_TRUE(Scored::precedes(plain, notice));
    Scored emptyNotice = notice;
    // An engaged but empty list does not count as a notice, so neither candidate precedes the
    // other.
    emptyNotice.record.noticeFor = std::vector<std::string>{};
    EXPECT_FALSE(Scored::precedes(plain, emptyNotice));

    Scored preprint = scored(Decision::confident, 0.95);
    // Everything else being equal, journal-article comes before posted-content.
    preprint.record.type = "posted-content";
    EXPECT_TRUE(Scored::precedes(plain, preprint));

    Scored noDelta = scored(Decision::confident, 0.95, RecordSource::crossref, {"A"}, true, std::nullopt);
    Scored delta50 = scored(Decision::confident, 0.95, RecordSource::crossref, {"A"}, true, 50);
    // A delta of 50 beats an absent delta, and a candidate never precedes itself.
    EXPECT_TRUE(Scored::precedes(delta50, noDelta));
    EXPECT_FALSE(Scored::precedes(plain, plain));
}

TEST(MatcherRanking, BestFollowsTheKeepFirstLoop) {
    // a and b tie (titles 0.015 apart, same source); c beats b on source but
    // loses to a on title: precedes is not a strict weak order, so the
    // result depends on the order the candidates come in, as the loop says.
    const Matcher::Scored a = scored(Decision::confident, 0.950, RecordSource::openAlex);
    const Matcher::Scored b = scored(Decision::confident, 0.935, RecordSource::openAlex);
    const Matcher::Scored c = scored(Decision::confident, 0.920, RecordSource::crossref);
    // Traces that fit all three results: best keeps the current winner and swaps only when a later
    // candidate precedes it. In {a,b,c}, a stays because neither b nor c precedes it, giving 0. In
    // {b,a,c}, a ties b and c beats b on source, giving 2. In {c,b,a}, b loses to c on source but
    // a beats c by 0.03, giving 2. An empty list gives nullopt.
    EXPECT_EQ(Matcher::best({a, b, c}), 0u);
    EXPECT_EQ(Matcher::best({b, a, c}), 2u);
    EXPECT_EQ(Matcher::best({c, b, a}), 2u);
    EXPECT_EQ(Matcher::best({}), std::nullopt);

    // Among candidates that do not precede each other the earliest wins.
    const Matcher::Scored twin = scored(Decision::partial, 0.9);
    // Identical candidates never precede each other, so the first index is kept.
    EXPECT_EQ(Matcher::best({twin, twin, twin}), 0u);
}

TEST(MatcherHelpers, TypeRank) {
    // Matching is exact and case-sensitive: "Journal-Article" ranks 0, like an absent type.
    EXPECT_EQ(Matcher::typeRank(std::string("journal-article")), 2);
    EXPECT_EQ(Matcher::typeRank(std::string("standard")), 2);
    EXPECT_EQ(Matcher::typeRank(std::string("dataset")), 1);
    EXPECT_EQ(Matcher::typeRank(std::string("component")), 1);
    EXPECT_EQ(Matcher::typeRank(std::string("Journal-Article")), 0);
    EXPECT_EQ(Matcher::typeRank(std::nullopt), 0);
}

TEST(MatcherHelpers, WordLists) {
    // These counts pin the sizes of the word lists, so adding or removing a word must update them.
    EXPECT_EQ(Matcher::collectiveWords().size(), 17u);
    EXPECT_EQ(Matcher::containerTypes().size(), 10u);
    EXPECT_TRUE(Matcher::containerTypes().count("journal-issue"));
    EXPECT_FALSE(Matcher::containerTypes().count("journal-article"));
    EXPECT_EQ(Matcher::bookTypes().size(), 6u);
}

TEST(MatcherHelpers, CollectiveAuthorsPreprintVenuesAndCJK) {
    // "WHO Consortium" matches but "Who, Anna" does not, so matching ignores case and looks only
    // at the text before the first comma.
    const std::pair<const char*, bool> collective[] = {
        {"WHO Consortium", true},
        {"Open Science Collaboration", true},
        {"World Health Organization", true},
        {"Who, Anna", false},                  // cut at the comma: "who" without the blank
        {"Smith, J., Research Group", false},  // only the part before the first comma counts
        {"Teamster, A.", true},                // plain substring test
        {"Author, Anna", false},
    };
    for (const auto& [text, expected] : collective) EXPECT_EQ(Matcher::isCollectiveAuthor(text), expected) << text;

    // The preprint venues shown are arXiv, bioRxiv and CoRR, and an absent venue is never a
    // preprint venue.
    EXPECT_TRUE(Matcher::isPreprintVenue(std::string("arXiv preprint arXiv:2101.00001")));
    EXPECT_TRUE(Matcher::isPreprintVenue(std::string("bioRxiv")));
    EXPECT_TRUE(Matcher::isPreprintVenue(std::string("CoRR")));
    EXPECT_FALSE(Matcher::isPreprintVenue(std::string("Nature")));
    EXPECT_FALSE(Matcher::isPreprintVenue(std::nullopt));

    // Han, kana and Hangul count as CJK, while Latin letters with diacritics and Greek do not.
    EXPECT_TRUE(QuorlatSupport::containsCJK("深度学习"));
    EXPECT_TRUE(QuorlatSupport::containsCJK("ひらがな"));
    EXPECT_TRUE(QuorlatSupport::containsCJK("한국어"));
    EXPECT_FALSE(QuorlatSupport::containsCJK("Łódź Ελληνικά"));
}

TEST(MatcherHelpers, YearDelta) {
    WorkRecord r;
    // A record with no year gives no delta, whatever the reference year.
    EXPECT_FALSE(Matcher::yearDelta({2020}, r));
    r.year = 2018;
    EXPECT_EQ(Matcher::yearDelta({2020}, r), 2);
    r.years = {2015, 2021};  // the list wins over `year`
    // The result 1 is the smallest gap across the pairs, 2020 against 2021, whereas 2010 against
    // 2015 is 5.
    EXPECT_EQ(Matcher::yearDelta({2020, 2010}, r), 1);
    // No reference years give no delta, even though the record has years.
    EXPECT_FALSE(Matcher::yearDelta({}, r));
}

TEST(MatcherHelpers, FirstAuthorAgrees) {
    using V = std::vector<std::string>;
    struct Case {
        V ours, theirs;
        std::optional<bool> expected;
    };
    // Our first author's surname is looked for among the record's first three authors. If either
    // list is empty, or either side's lead author is collective, there is no verdict rather than
    // false.
    const Case cases[] = {
        {{"Author, A."}, {"Anna Author"}, true},
        {{"Author, A."}, {"Bo Other", "Cy Third", "Anna Author"}, true},
        {{"Author, A."}, {"Bo Other", "Cy Third", "Di Fourth", "Anna Author"}, false},  // only the first three
        {{}, {"Anna Author"}, std::nullopt},
        {{"Author, A."}, {}, std::nullopt},
        {{"Author, A."}, {"WHO Consortium"}, std::nullopt},
        {{"Author, A."}, {"Open Science Collaboration"}, std::nullopt},
        {{"Open Science Collaboration"}, {"Anna Author"}, std::nullopt},
        {{"Author, A."}, {"Bo Other"}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Matcher::firstAuthorAgrees(c.ours, c.theirs), c.expected)
            << (c.ours.empty() ? "" : c.ours[0]) << " / " << (c.theirs.empty() ? "" : c.theirs[0]);
}

TEST(MatcherHelpers, SurnameInLeadingWords) {
    const std::vector<std::string> list = {"gennep", "a", "van", "smithson", "the"};
    const std::unordered_set<std::string> set(list.begin(), list.end());
    // "gennep" is a piece of more than one character, found in the set, so the surname counts.
    EXPECT_TRUE(Matcher::surnameInLeadingWords("van gennep", set, list));  // a piece of several characters
    // One-character pieces do not count on their own; the joined form does.
    EXPECT_FALSE(Matcher::surnameInLeadingWords("j k", std::unordered_set<std::string>{"j", "other"}, {"j", "other"}));
    EXPECT_TRUE(Matcher::surnameInLeadingWords("j k", std::unordered_set<std::string>{"jk"}, {"jk"}));
    EXPECT_TRUE(
        Matcher::surnameInLeadingWords("de la cruz", std::unordered_set<std::string>{"delacruz"}, {"delacruz"}));
    // No piece of "jones" is in the set.
    EXPECT_FALSE(Matcher::surnameInLeadingWords("jones", set, list));
}

TEST(MatcherScore, TitledReferenceInAnotherScript) {
    ReferenceItem item;
    item.key = "k";
    item.title = "Глубокое обучение нейронных сетей";
    const WorkRecord record = recordWith({"Anna Author"}, "Deep learning of neural networks");
    // For a Cyrillic title against an English record title, the DOI path scores 1.0 and the search
    // path scores 0.0. The returned score keeps whichever via it was given.
    EXPECT_EQ(Matcher::score(item, std::nullopt, record, Via::doi).title, 1.0);
    EXPECT_EQ(Matcher::score(item, std::nullopt, record, Via::crossrefSearch).title, 0.0);
    EXPECT_EQ(Matcher::score(item, std::nullopt, record, Via::openAlexSearch).via, Via::openAlexSearch);
}

TEST(MatcherScore, YearRuleForPreprints) {
    ReferenceItem preprint;
    preprint.key = "p";
    preprint.title = "A study of things";
    preprint.journal = "arXiv preprint";
    preprint.year = 2019;
    // Scores the item against a one-author record with the given year and type, and returns only
    // the delta.
    auto deltaOf = [](const ReferenceItem& item, std::int64_t recordYear, Via via, std::optional<std::string> type) {
        WorkRecord r = recordWith({"A"});
        r.year = recordYear;
        r.type = std::move(type);
        return Matcher::score(item, std::nullopt, r, via).yearDelta;
    };
    // For a reference at an arXiv venue in 2019, a journal record two years later counts as 0 on
    // the search path, while five years later stays 5. On the DOI path, or when the record is
    // earlier, there is no allowance.
    EXPECT_EQ(deltaOf(preprint, 2021, Via::crossrefSearch, "journal-article"), 0);
    EXPECT_EQ(deltaOf(preprint, 2024, Via::crossrefSearch, "journal-article"), 5);
    EXPECT_EQ(deltaOf(preprint, 2021, Via::doi, "journal-article"), 2);
    EXPECT_EQ(deltaOf(preprint, 2017, Via::crossrefSearch, "journal-article"), 2);  // earlier record: no allowance

    ReferenceItem arXivDOI = preprint;
    arXivDOI.journal = "Journal of Things";
    // A DOI with the arXiv prefix marks the reference as a preprint even when its venue is a
    // journal.
    arXivDOI.doi = "10.48550/arXiv.1901.00001";
    EXPECT_EQ(deltaOf(arXivDOI, 2021, Via::openAlexSearch, "journal-article"), 0);

    ReferenceItem published = preprint;
    published.journal = "Journal of Things";
    published.year = 2020;
    // Against a posted-content record from 2018, a published reference from 2020 gets 0 and one
    // from 2017 gets 1, while one from 2024 keeps its full gap of 6.
    EXPECT_EQ(deltaOf(published, 2018, Via::crossrefSearch, "posted-content"), 0);
    published.year = 2017;
    EXPECT_EQ(deltaOf(published, 2018, Via::crossrefSearch, "posted-content"), 1);
    published.year = 2024;
    EXPECT_EQ(deltaOf(published, 2018, Via::crossrefSearch, "posted-content"), 6);

    ReferenceItem noYear = preprint;
    noYear.year.reset();
    // Without a reference year there is no delta, whatever the record says.
    EXPECT_EQ(deltaOf(noYear, 2021, Via::crossrefSearch, "journal-article"), std::nullopt);
}

TEST(MatcherScore, UntitledShortRecordTitleInsideALongerTitleIsCapped) {
    ReferenceItem item;
    item.key = "k";
    item.raw = "Alpha A. Results of a long study of the many things. J Stuff 2001.";
    const RawReference raw(*item.raw);
    ASSERT_TRUE(raw.titleGuess);
    const WorkRecord results = recordWith({"Alpha"}, "Results");
    // "Results" is a single word inside the much longer guessed title, so coverage is held at 0.6.
    // That is below uncertainCoverage 0.7, so the decision is none.
    const MatchScore s = Matcher::score(item, raw, results, Via::crossrefSearch);
    EXPECT_EQ(s.title, 0.6);
    EXPECT_EQ(Matcher::decision(s, results, false, MatchThresholds()), Decision::none);

    // The whole title printed in the raw text is covered in full.
    const WorkRecord full = recordWith({"Alpha"}, "Results of a long study of the many things");
    // No parsed reference is passed here, yet the title is still found in item.raw. The record has
    // no year, so yearDelta is empty.
    const MatchScore whole = Matcher::score(item, std::nullopt, full, Via::crossrefSearch);
    EXPECT_EQ(whole.title, 1.0);
    EXPECT_EQ(whole.author, true);
    EXPECT_EQ(whole.yearDelta, std::nullopt);
}

TEST(MatcherScore, UntitledSubtitleCoverage) {
    ReferenceItem item;
    item.key = "k";
    item.raw = "Beta B. Deep things: a practical guide to the many details. Publisher 2010.";
    WorkRecord r = recordWith({"Beta"}, "Deep things");
    r.subtitle = "A practical guide to the many details";
    r.year = 2010;
    // The record title plus its subtitle spans the raw title "Deep things: a practical guide…",
    // giving 1.0, and the raw year 2010 matches the record year for a delta of 0.
    const MatchScore s = Matcher::score(item, std::nullopt, r, Via::crossrefSearch);
    EXPECT_EQ(s.title, 1.0);
    EXPECT_EQ(s.yearDelta, 0);
}

TEST(MatcherScore, UntitledLeadingWordBudget) {
    auto authorVerdict = [](const char* raw, const char* title, const char* author) {
        ReferenceItem item;
        item.key = "k";
        item.raw = raw;
        return Matcher::score(item, std::nullopt, recordWith({author}, title), Via::crossrefSearch).author;
    };
    // Title at raw word 5: the five words before it are searched.
    const char* five = "Alpha B, Gamma D, Kappa. The study of many things. J Stuff 2001.";
    // Kappa is the fifth raw word, the last one before the title, so it lies just inside the
    // budget.
    EXPECT_EQ(authorVerdict(five, "The study of many things", "Kappa, K."), true);
    // Title at raw word 1: the budget is still 3.
    const char* one = "Alpha. The study of many things. Beta Gamma 2001.";
    // "study" is the third raw word and falls inside the budget of 3, while "many" is the fifth
    // and falls outside it.
    EXPECT_EQ(authorVerdict(one, "The study of many things", "Study, S."), true);
    EXPECT_EQ(authorVerdict(one, "The study of many things", "Many, M."), false);
    // No match: 8 of 20 words, 6 of 10.
    const char* twenty =
        "Alpha Beta Gamma Delta Epsilon Zeta Eta Theta Iota Kappa Lambda Mu Nu Xi Omicron Pi Rho Sigma Tau Upsilon";
    // Theta is the 8th of twenty words and Iota the 9th. Likewise Zeta is the 6th of ten and Eta
    // the 7th.
    EXPECT_EQ(authorVerdict(twenty, "Unrelated", "Theta, T."), true);
    EXPECT_EQ(authorVerdict(twenty, "Unrelated", "Iota, I."), false);
    const char* ten = "Alpha Beta Gamma Delta Epsilon Zeta Eta Theta Iota Kappa";
    EXPECT_EQ(authorVerdict(ten, "Unrelated", "Zeta, Z."), true);
    EXPECT_EQ(authorVerdict(ten, "Unrelated", "Eta, E."), false);
}

TEST(MatcherScore, UntitledAuthorVerdictCannotTell) {
    ReferenceItem japanese;
    japanese.key = "k";
    japanese.raw = "山田太郎 (2001) 深層学習の研究. 情報処理学会論文誌 1:1-2.";
    // A raw reference in Japanese gives no author verdict against a romanised record author.
    EXPECT_EQ(Matcher::score(japanese, std::nullopt, recordWith({"Taro Yamada"}, "Deep learning"), Via::crossrefSearch)
                  .author,
              std::nullopt);

    ReferenceItem group;
    group.key = "g";
    group.raw = "WHO Consortium. Global report on things. Geneva 2015.";
    // A collective lead author in the raw text gives no verdict.
    EXPECT_EQ(
        Matcher::score(group, std::nullopt, recordWith({"Anna Author"}, "Global report on things"), Via::crossrefSearch)
            .author,
        std::nullopt);

    ReferenceItem plain;
    plain.key = "p";
    plain.raw = "Alpha A. Global report on things. Geneva 2015.";
    // A record without authors gives no verdict, but a record author who is not found gives false.
    EXPECT_EQ(
        Matcher::score(plain, std::nullopt, recordWith({}, "Global report on things"), Via::crossrefSearch).author,
        std::nullopt);
    EXPECT_EQ(
        Matcher::score(plain, std::nullopt, recordWith({"Zed Other"}, "Global report on things"), Via::crossrefSearch)
            .author,
        false);
}

TEST(MatcherScore, UntitledPreprintAllowance) {
    ReferenceItem item;
    item.key = "k";
    item.raw = "Alpha A. A study of the many things. arXiv:1901.00001, 2019.";
    WorkRecord r = recordWith({"Alpha"}, "A study of the many things");
    r.year = 2021;
    r.type = "journal-article";
    // An arXiv identifier in the raw text marks an untitled reference as a preprint, so a record
    // two years later counts as 0 on the search path and 2 on the DOI path.
    EXPECT_EQ(Matcher::score(item, std::nullopt, r, Via::crossrefSearch).yearDelta, 0);
    EXPECT_EQ(Matcher::score(item, std::nullopt, r, Via::doi).yearDelta, 2);
}
