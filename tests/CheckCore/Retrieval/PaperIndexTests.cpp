// Building a paper index: joining continued paragraphs, packing passages
// from sentences, term statistics, numbers and embedding identifiers.

#include <gtest/gtest.h>

#include "CheckCore/Retrieval/PaperIndex.h"
#include "CheckCore/Text/SHA256Digest.h"
#include "RetrievalFixtures.h"

using namespace CheckCore;
using namespace CheckCoreTest;

TEST(PaperIndex, AnEmptyPaperHasNoPassagesAndAverageLengthOne) {
    PaperText text = paper({});
    text.paragraphs.push_back(paragraph(0, "Introduction", 1, Paragraph::Kind::heading));
    text.paragraphs.push_back(paragraph(1, "Smith, J. (2020). A paper.", 1, Paragraph::Kind::reference));
    // An empty body paragraph.
    text.paragraphs.push_back(paragraph(2, ""));
    PaperIndex index("k", text);
    // Headings, references and empty body paragraphs yield no passages.
    EXPECT_TRUE(index.passages().empty());
    EXPECT_TRUE(index.documentFrequency().empty());
    EXPECT_TRUE(index.allNumbers().empty());
    // With no passages the average length falls back to 1.0 instead of a division by zero.
    EXPECT_EQ(index.averageLength(), 1.0);
    EXPECT_TRUE(index.search("anything at all", 5).empty());
}

TEST(PaperIndex, WordsAreCountedBetweenSpacesOnly) {
    struct Case {
        const char* text;
        std::int64_t words;
    };
    // Only the ASCII space separates words: a tab, a newline or a no-break space joins its
    // neighbours into one word.
    const Case cases[] = {
        {"", 0}, {"   ", 0}, {"one", 1}, {" one  two ", 2}, {"12 345", 2}, {"a\tb", 1}, {"a\nb", 1}, {"a\u00A0b", 1},
    };
    for (const auto& c : cases) EXPECT_EQ(PaperIndex::wordCount(c.text), c.words) << c.text;
}

TEST(PaperIndex, PacksSentencesIntoPassagesOfAtMost120Words) {
    struct Case {
        std::vector<int> sentences;              // word counts, tags A, B, C, ...
        std::vector<std::vector<int>> passages;  // which sentences (0-based) each passage holds
    };
    // Sentences are packed in order while the total stays at most 120 words; when a passage
    // closes, its last sentence also opens the next passage if it has under 40 words. E.g. 90 + 30
    // = 120 fits, adding 20 would not, and the 30-word sentence is carried, so the second passage
    // is 30 + 20.
    const Case cases[] = {
        {{50, 60, 30}, {{0, 1}, {2}}},     // S2 has 60 words: not carried
        {{90, 30, 20}, {{0, 1}, {1, 2}}},  // S2 has 30 words: carried into the next passage
        {{150, 10}, {{0}, {1}}},           // a long sentence is never cut nor carried
        {{100, 21}, {{0}, {1}}},           // 121 words: packed; 100 words is not under 40
        {{60, 39, 40}, {{0, 1}, {1, 2}}},  // 39 words is under 40: carried
        {{60, 40, 40}, {{0, 1}, {2}}},     // 40 words is not
    };
    // Each sentence starts with a distinct capitalised tag, so the splitter sees a new sentence at
    // each one.
    const std::string tags = "ABCDEFG";
    for (const auto& c : cases) {
        std::vector<std::string> sentences;
        std::string text;
        for (std::size_t i = 0; i < c.sentences.size(); ++i) {
            sentences.push_back(sentence(std::string(1, tags[i]), c.sentences[i]));
            text += (i ? " " : "") + sentences.back();
        }
        std::vector<std::string> expected;
        for (const auto& p : c.passages) {
            std::string joined;
            for (std::size_t k = 0; k < p.size(); ++k)
                joined += (k ? " " : "") + sentences[static_cast<std::size_t>(p[k])];
            expected.push_back(joined);
        }
        // The paragraph is sentences joined by single spaces, and each expected passage joins its
        // chosen sentences the same way.
        EXPECT_EQ(PaperIndex::passagesOf(text), expected) << "sentences " << c.sentences.size();
    }
}

TEST(PaperIndex, AShortParagraphIsOnePassageUnchanged) {
    // Two leading spaces, a 119-word sentence, "end" and two trailing spaces: 120 words in all.
    std::string text = "  " + sentence("Exactly", 119) + " end  ";  // 120 words with spaces around
    ASSERT_EQ(PaperIndex::wordCount(text), 120);
    // A paragraph of at most 120 words comes back as it is, outer spaces included, and an empty
    // text still yields one empty passage.
    EXPECT_EQ(PaperIndex::passagesOf(text), std::vector<std::string>{text});
    EXPECT_EQ(PaperIndex::passagesOf(""), std::vector<std::string>{""});
}

TEST(PaperIndex, SentencesAreJoinedByOneSpaceWhateverStoodBetween) {
    std::string a = sentence("Alpha", 70), b = sentence("Beta", 30), c = sentence("Gamma", 30);
    std::string text = a + "   " + b + "\t" + c;
    // Whatever whitespace stood between sentences becomes one space inside a passage; b has 30
    // words and is carried into the second passage.
    EXPECT_EQ(PaperIndex::passagesOf(text), (std::vector<std::string>{a + " " + b, b + " " + c}));
}

TEST(PaperIndex, JoinsParagraphsContinuedAcrossABreak) {
    using K = Paragraph::Kind;
    struct Case {
        Paragraph first, second;
        std::vector<std::string> texts;  // texts of the result
    };
    // A body paragraph takes the next one when it ends without ".", ";" or "。", the next starts
    // with a lower-case letter and lies on the same, an earlier or the following page, and neither
    // is a caption, footnote or highlight; a trailing hyphen after a letter is dropped with no
    // space.
    const Case cases[] = {
        // A broken word is mended across the page break.
        {paragraph(0, "the measure-", 1), paragraph(1, "ment was taken", 2), {"the measurement was taken"}},
        // A digit before the hyphen: joined with a space, hyphen kept.
        {paragraph(0, "range 5-", 1), paragraph(1, "and more", 1), {"range 5- and more"}},
        {paragraph(0, "continues here", 3), paragraph(1, "and goes on", 3), {"continues here and goes on"}},
        // An earlier page joins too.
        {paragraph(0, "continues here", 3), paragraph(1, "and goes on", 2), {"continues here and goes on"}},
        {paragraph(0, "continues here", 1), paragraph(1, "and goes on", 3), {"continues here", "and goes on"}},
        {paragraph(0, "ends here.", 1), paragraph(1, "and goes on", 1), {"ends here.", "and goes on"}},
        {paragraph(0, "ends here;", 1), paragraph(1, "and goes on", 1), {"ends here;", "and goes on"}},
        {paragraph(0, "終わり。", 1), paragraph(1, "and goes on", 1), {"終わり。", "and goes on"}},
        {paragraph(0, "continues", 1), paragraph(1, "And goes on", 1), {"continues", "And goes on"}},
        {paragraph(0, "continues", 1), paragraph(1, "3 more", 1), {"continues", "3 more"}},
        {paragraph(0, "continues", 1), paragraph(1, "(and more)", 1), {"continues", "(and more)"}},
        {paragraph(0, "continues", 1, K::caption), paragraph(1, "and more", 1), {"continues", "and more"}},
        {paragraph(0, "continues", 1), paragraph(1, "and more", 1, K::footnote), {"continues", "and more"}},
        {paragraph(0, "continues", 1), paragraph(1, "and more", 1, K::highlight), {"continues", "and more"}},
        // Lower-case letters beyond ASCII count.
        {paragraph(0, "continues", 1), paragraph(1, "étude", 1), {"continues étude"}},
    };
    for (const auto& c : cases) {
        auto joined = PaperIndex::joinedParagraphs({c.first, c.second});
        std::vector<std::string> texts;
        for (const auto& p : joined) texts.push_back(p.text);
        EXPECT_EQ(texts, c.texts) << c.first.text << " | " << c.second.text;
        // The joined paragraph keeps the first paragraph's index and page.
        EXPECT_EQ(joined[0].index, c.first.index);
        EXPECT_EQ(joined[0].page, c.first.page);
    }
    // A joined paragraph takes further paragraphs.
    auto three = PaperIndex::joinedParagraphs({paragraph(0, "one"), paragraph(1, "two"), paragraph(2, "three.")});
    ASSERT_EQ(three.size(), 1u);
    EXPECT_EQ(three[0].text, "one two three.");
}

TEST(PaperIndex, PassagesKeepTheirParagraphsPlaceAndHighlightsComeLast) {
    // The first paragraph has 150 words and splits into a 100-word and a 50-word passage; the
    // 100-word sentence is too long to be carried.
    PaperText text = paper({sentence("First", 100) + " " + sentence("Second", 50), "Short one."});
    text.paragraphs[1].page = 2;
    text.paragraphs[1].section = "Results";
    Paragraph highlight = paragraph(-1, "a highlighted line", 4, Paragraph::Kind::highlight);
    // Highlights are passed separately and are appended after the body passages, unchanged.
    PaperIndex index("smith2020", text, {highlight});
    ASSERT_EQ(index.passages().size(), 4u);
    EXPECT_EQ(index.passages()[0].index, 0);
    EXPECT_EQ(index.passages()[1].index, 0);
    EXPECT_EQ(index.passages()[2].text, "Short one.");
    EXPECT_EQ(index.passages()[2].page, 2);
    EXPECT_EQ(index.passages()[2].section, std::optional<std::string>("Results"));
    // The highlight keeps its index -1 and page 4.
    EXPECT_EQ(index.passages()[3], highlight);
    EXPECT_EQ(index.key(), "smith2020");
    // Every per-passage array has one entry per passage.
    EXPECT_EQ(index.terms().size(), 4u);
    EXPECT_EQ(index.termFrequency().size(), 4u);
    EXPECT_EQ(index.numbers().size(), 4u);
    EXPECT_EQ(index.embeddingIDs().size(), 4u);
}

TEST(PaperIndex, TermStatisticsCountPassagesNotOccurrences) {
    PaperIndex index("k", paper({"cat dog cat.", "cat fish.", "cat dog cat."}));
    ASSERT_EQ(index.terms()[0], (std::vector<std::string>{"cat", "dog", "cat"}));
    // termFrequency counts occurrences within one passage.
    EXPECT_EQ(index.termFrequency()[0].at("cat"), 2);
    // documentFrequency counts the passages that hold a term, however often it occurs in each.
    EXPECT_EQ(index.documentFrequency().at("cat"), 3);
    // Identical paragraphs are not merged: each is a passage of its own.
    EXPECT_EQ(index.documentFrequency().at("dog"), 2);  // the repeated paragraph counts twice
    EXPECT_EQ(index.documentFrequency().at("fish"), 1);
    // 3 + 2 + 3 terms over 3 passages.
    EXPECT_DOUBLE_EQ(index.averageLength(), 8.0 / 3.0);
    // Identical texts hash to the same embedding ID.
    EXPECT_EQ(index.embeddingIDs()[0], index.embeddingIDs()[2]);
}

TEST(PaperIndex, NumbersArePerPassageAndConcatenated) {
    PaperIndex index("k", paper({"Rates rose 12% in 2019.", "No numbers here.", "About 3.5 units."}));
    // "12%" and "2019" are the two mentions in the first passage.
    ASSERT_EQ(index.numbers()[0].size(), 2u);
    EXPECT_TRUE(index.numbers()[1].empty());
    ASSERT_EQ(index.allNumbers().size(), 3u);
    // allNumbers concatenates the per-passage lists in passage order: 12%, 2019, then 3.5 at index
    // 2.
    EXPECT_EQ(index.allNumbers()[2].raw, "3.5");
}

TEST(PaperIndex, EmbeddingIdentifiersHashTheFirst1500Characters) {
    std::string head(1500, 'x');
    // The first two passages differ only after their first 1500 characters.
    PaperIndex index("k", paper({head + std::string(500, 'y') + ".", head + std::string(500, 'z') + ".", "Short."}));
    // The ID is the SHA-256 hex digest of the passage's first 1500 characters, or of the whole
    // text when it is shorter.
    EXPECT_EQ(index.embeddingIDs()[0], SHA256Digest::hex(head));
    EXPECT_EQ(index.embeddingIDs()[0], index.embeddingIDs()[1]);
    EXPECT_EQ(index.embeddingIDs()[2], SHA256Digest::hex("Short."));
    auto requests = index.embeddingRequests();
    // There is one request per passage, in passage order; the two requests that share an ID are
    // not merged.
    ASSERT_EQ(requests.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(requests[i].id, index.embeddingIDs()[i]);
        EXPECT_EQ(requests[i].role, EmbeddingRequest::Role::passage);
    }
    // The request text is cut to the same 1500 characters that were hashed.
    EXPECT_EQ(requests[0].text, head);
}
