// Record differences: which fields of a matched record differ from the
// reference, in the fixed order title, authors, year, journal.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "QuorlatSupport/Unicode.h"
#include "ReferenceHealth/Matching/Matcher.h"

using namespace ReferenceHealth;

namespace {

ReferenceItem titledItem() {
    ReferenceItem item;
    item.key = "k";
    item.title = "Caf{\\'e} culture and {\\\"U}ber \\emph{things}";
    item.authors = {"Author, {\\'A}nna", "Beta, B.", "Gamma, G.", "Delta, D."};
    item.year = 2019;
    item.journal = "J. Biol. Chem.";
    return item;
}

WorkRecord matchedRecord() {
    WorkRecord r;
    r.source = RecordSource::crossref;
    r.title = "Café Culture and Über Things: Revisited";
    r.authors = {"Zed Other", "Yan Next", "Xu Third", "Wu Fourth"};
    r.years = {2021, 2020, 2021};
    r.journal = "Journal of Biological Chemistry";
    r.type = "journal-article";
    return r;
}

MatchScore scoreOf(double title, std::optional<bool> author = std::nullopt,
                   std::optional<std::int64_t> yearDelta = std::nullopt) {
    return MatchScore{MatchScore::Via::doi, title, author, yearDelta};
}

std::vector<BibField> fieldsOf(const std::vector<FieldDifference>& differences) {
    std::vector<BibField> out;
    for (const FieldDifference& d : differences) out.push_back(d.field);
    return out;
}

}  // namespace

TEST(RecordDifferences, Title) {
    const MatchThresholds t;
    const ReferenceItem item = titledItem();
    const WorkRecord record = matchedRecord();
    const auto at89 = Matcher::differences(item, record, scoreOf(0.89), t, true, false);
    ASSERT_EQ(at89.size(), 1u);
    EXPECT_EQ(at89[0], (FieldDifference{BibField::title, "Café culture and Über things", record.title.value()}));
    EXPECT_TRUE(Matcher::differences(item, record, scoreOf(0.9), t, true, false).empty());
    EXPECT_TRUE(Matcher::differences(item, record, scoreOf(0.3), t, false, false).empty());
    EXPECT_EQ(
        Matcher::differences(item, record, scoreOf(std::numeric_limits<double>::quiet_NaN()), t, true, false).size(),
        1u);
    WorkRecord untitledRecord = record;
    untitledRecord.title.reset();
    EXPECT_TRUE(Matcher::differences(item, untitledRecord, scoreOf(0.1), t, true, false).empty());
}

TEST(RecordDifferences, Authors) {
    const MatchThresholds t;
    const ReferenceItem item = titledItem();
    const WorkRecord record = matchedRecord();
    for (std::optional<bool> verdict : {std::optional<bool>(true), std::optional<bool>()})
        EXPECT_TRUE(Matcher::differences(item, record, scoreOf(1.0, verdict), t, false, false).empty());
    const auto d = Matcher::differences(item, record, scoreOf(1.0, false), t, false, false);
    ASSERT_EQ(d.size(), 1u);
    EXPECT_EQ(d[0], (FieldDifference{BibField::authors, "Author, Ánna; Beta, B.; Gamma, G.",
                                     "Zed Other; Yan Next; Xu Third"}));
}

TEST(RecordDifferences, Year) {
    const MatchThresholds t;
    const ReferenceItem item = titledItem();
    WorkRecord record = matchedRecord();
    EXPECT_TRUE(Matcher::differences(item, record, scoreOf(1.0, true, 1), t, false, false).empty());
    const auto d = Matcher::differences(item, record, scoreOf(1.0, true, 2), t, false, false);
    ASSERT_EQ(d.size(), 1u);
    EXPECT_EQ(d[0], (FieldDifference{BibField::year, "2019", "2020, 2021"}));
    for (const char* type : {"book", "edited-book", "book-series"}) {
        record.type = type;
        EXPECT_TRUE(Matcher::differences(item, record, scoreOf(1.0, true, 5), t, false, false).empty()) << type;
    }
    record.type.reset();  // an absent type is not a book type
    EXPECT_EQ(Matcher::differences(item, record, scoreOf(1.0, true, 5), t, false, false).size(), 1u);
    ReferenceItem noYear = item;
    noYear.year.reset();
    EXPECT_TRUE(Matcher::differences(noYear, record, scoreOf(1.0, true, 5), t, false, false).empty());
}

TEST(RecordDifferences, Journal) {
    const MatchThresholds t;
    ReferenceItem item = titledItem();
    WorkRecord record = matchedRecord();
    EXPECT_TRUE(Matcher::differences(item, record, scoreOf(1.0), t, false, true).empty());  // abbreviation matches

    record.journal = "Nature Communications";
    const auto d = Matcher::differences(item, record, scoreOf(1.0), t, false, true);
    ASSERT_EQ(d.size(), 1u);
    EXPECT_EQ(d[0], (FieldDifference{BibField::journal, "J. Biol. Chem.", "Nature Communications"}));
    EXPECT_TRUE(Matcher::differences(item, record, scoreOf(1.0), t, false, false).empty());  // not asked

    record.type = "proceedings-article";
    EXPECT_TRUE(Matcher::differences(item, record, scoreOf(1.0), t, false, true).empty());
    record.type = "journal-article";
    record.journalAbbreviations = {"J Biol Chem"};
    EXPECT_TRUE(Matcher::differences(item, record, scoreOf(1.0), t, false, true).empty());

    item.journal = "{}";  // nothing left after cleaning
    EXPECT_TRUE(Matcher::differences(item, record, scoreOf(1.0), t, false, true).empty());
}

TEST(RecordDifferences, JournalMatches) {
    WorkRecord record;
    EXPECT_TRUE(Matcher::journalMatches("Anything at all", record));  // no journal, no abbreviations
    record.journal = "Journal of Biological Chemistry";
    EXPECT_TRUE(Matcher::journalMatches("J. Biol. Chem.", record));
    EXPECT_TRUE(Matcher::journalMatches("The Journal of Biological Chemistry", record));
    EXPECT_TRUE(Matcher::journalMatches("Biological Chemistry Letters", record));  // overlap fallback: 2 of 3 words
    EXPECT_FALSE(Matcher::journalMatches("Nature Physics", record));
    EXPECT_TRUE(Matcher::journalMatches("", record));
}

TEST(RecordDifferences, YearsText) {
    WorkRecord r;
    EXPECT_EQ(Matcher::yearsText(r), "");
    r.year = 2019;
    EXPECT_EQ(Matcher::yearsText(r), "2019");
    r.years = {2021, 2020, 2021};
    EXPECT_EQ(Matcher::yearsText(r), "2020, 2021");
}

TEST(RecordDifferences, AllFourInTheirFixedOrder) {
    WorkRecord record = matchedRecord();
    record.journal = "Nature Communications";
    const auto d = Matcher::differences(titledItem(), record, scoreOf(0.5, false, 3), MatchThresholds(), true, true);
    EXPECT_EQ(fieldsOf(d),
              (std::vector<BibField>{BibField::title, BibField::authors, BibField::year, BibField::journal}));
}

TEST(RecordDifferences, UntitledItem) {
    ReferenceItem item;
    item.key = "k";
    item.raw =
        "Alpha A, Beta B, Gamma C, Delta D, Epsilon E, Zeta Z. Notes on an untitled reference that runs on and on. "
        "J Stuff 2001;1:1-2, reprinted 2003.";
    item.journal = "Something else";
    WorkRecord record = matchedRecord();
    record.journal = "Nature Communications";
    const auto d = Matcher::differences(item, record, scoreOf(0.1, false, 4), MatchThresholds(), true, true);
    ASSERT_EQ(fieldsOf(d), (std::vector<BibField>{BibField::authors, BibField::year}));
    EXPECT_EQ(d[0].ours, QuorlatSupport::graphemePrefix(*item.raw, 80));
    EXPECT_EQ(QuorlatSupport::graphemeCount(d[0].ours), 80u);
    EXPECT_EQ(d[0].theirs, "Zed Other; Yan Next; Xu Third");
    EXPECT_EQ(d[1], (FieldDifference{BibField::year, "2001, 2003", "2020, 2021"}));

    ReferenceItem noRaw;
    noRaw.key = "n";
    const auto none = Matcher::differences(noRaw, record, scoreOf(0.1, false, 4), MatchThresholds(), true, true);
    ASSERT_EQ(fieldsOf(none), std::vector<BibField>{BibField::year});
    EXPECT_EQ(none[0].ours, "");
}
