/*
 * Checks Paragraph and PaperText: which paragraphs count as evidence, their JSON keys and round
 * trips, decoding failures, and equality. The helper paragraph() builds a page-1 paragraph with no
 * section, and indices() reduces a list to its indices so that results compare as numbers.
 * Paragraph::searchable and PaperText::evidenceParagraphs get the same inputs and must keep the
 * same paragraphs in the same order. The Kind and Source enums are checked over all their cases
 * against their raw string values.
 */
#include <gtest/gtest.h>

#include "CheckCore/Records/JSONForms.h"
#include "CheckCore/Records/PaperText.h"
#include "RecordTesting.h"

using CheckCore::PaperText;
using CheckCore::Paragraph;
using QuorlatSupport::Json;
using QuorlatSupport::JsonFailure;
using namespace RecordTesting;
using Kind = Paragraph::Kind;

namespace {

// Page is fixed at 1 and section is absent, so the cases differ only in index, kind and text.
Paragraph paragraph(std::int64_t index, Kind kind, std::string text) {
    return Paragraph{index, 1, kind, std::move(text), std::nullopt};
}

// Keeps the order of the input, so the expectations also check the order of the result.
std::vector<std::int64_t> indices(const std::vector<Paragraph>& paragraphs) {
    std::vector<std::int64_t> out;
    for (const auto& p : paragraphs) out.push_back(p.index);
    return out;
}

}  // namespace

// Headings and references are dropped even with text, and any paragraph with empty text is dropped
// whatever its kind. Every other kind is kept, and a text of only a space still counts.
TEST(Paragraph, Searchable) {
    struct Case {
        std::vector<Paragraph> paragraphs;
        std::vector<std::int64_t> kept;
    } cases[] = {
        {{paragraph(0, Kind::heading, "Introduction"), paragraph(1, Kind::body, "Text."),
          paragraph(2, Kind::reference, "[1] Smith."), paragraph(3, Kind::body, "")},
         {1}},
        {{paragraph(0, Kind::caption, "Fig. 1"), paragraph(1, Kind::footnote, "Note."),
          paragraph(2, Kind::table, "1 2 3"), paragraph(3, Kind::other, "x"), paragraph(4, Kind::highlight, "y")},
         {0, 1, 2, 3, 4}},
        {{paragraph(0, Kind::body, " ")}, {0}},  // blanks count as text
        {{paragraph(0, Kind::heading, ""), paragraph(1, Kind::caption, "")}, {}},
        {{paragraph(5, Kind::body, "b"), paragraph(2, Kind::body, "a")}, {5, 2}},  // order as given
        {{}, {}},
    };
    for (const auto& c : cases) {
        // The static filter and the PaperText method must agree on every case.
        EXPECT_EQ(indices(Paragraph::searchable(c.paragraphs)), c.kept);
        // The source and page count are held fixed, so only the paragraphs vary between cases.
        PaperText text{PaperText::Source::given, 1, c.paragraphs, std::nullopt};
        EXPECT_EQ(indices(text.evidenceParagraphs()), c.kept);
    }
}

// An absent section leaves its key out, while empty text is still written.
TEST(Paragraph, KeysAndRoundTrip) {
    struct Case {
        Paragraph paragraph;
        std::set<std::string> keys;
    } cases[] = {
        {{0, 1, Kind::body, "Text.", std::nullopt}, {"index", "page", "kind", "text"}},
        {{3, 2, Kind::highlight, "", "Results"}, {"index", "page", "kind", "text", "section"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(keysOf(toJSON(c.paragraph)), c.keys);
        EXPECT_EQ(throughText(c.paragraph), c.paragraph);
    }
    // Every Kind is written as its raw value and survives a round trip through text.
    for (Kind kind : QuorlatSupport::allCases<Kind>()) {
        Paragraph p{0, 1, kind, "t", std::nullopt};
        EXPECT_EQ(toJSON(p)["kind"], Json(std::string(QuorlatSupport::rawValue(kind))));
        EXPECT_EQ(throughText(p), p);
    }
}

TEST(Paragraph, Decoding) {
    // A null section decodes as absent.
    EXPECT_EQ(decode<Paragraph>(R"({"index": 2, "page": 1, "kind": "caption", "text": "Fig.", "section": null})"),
              (Paragraph{2, 1, Kind::caption, "Fig.", std::nullopt}));

    // An unknown kind or one in the wrong case ("Body") gives dataCorrupted, so kind names are
    // matched exactly. A missing page, kind or text gives keyNotFound. A fractional index or a
    // numeric section gives typeMismatch.
    struct Case {
        const char* text;
        JsonFailure failure;
    } failures[] = {
        {R"({"index": 0, "page": 1, "kind": "figure", "text": "t"})", JsonFailure::dataCorrupted},
        {R"({"index": 0, "page": 1, "kind": "Body", "text": "t"})", JsonFailure::dataCorrupted},
        {R"({"index": 0, "page": 1, "text": "t"})", JsonFailure::keyNotFound},
        {R"({"index": 0, "kind": "body", "text": "t"})", JsonFailure::keyNotFound},
        {R"({"index": 0, "page": 1, "kind": "body"})", JsonFailure::keyNotFound},
        {R"({"index": 0.5, "page": 1, "kind": "body", "text": "t"})", JsonFailure::typeMismatch},
        {R"({"index": 0, "page": 1, "kind": "body", "text": "t", "section": 3})", JsonFailure::typeMismatch},
    };
    for (const auto& c : failures) {
        auto failure = failureOf([&] { decode<Paragraph>(c.text); });
        ASSERT_TRUE(failure) << c.text;
        EXPECT_EQ(failure->failure, c.failure) << c.text;
    }
}

TEST(Paragraph, Equality) {
    // Each entry below changes one field of base: index, page, kind, text case or section.
    const Paragraph base{4, 2, Kind::body, "Text.", "Methods"};
    Paragraph differing[] = {
        {5, 2, Kind::body, "Text.", "Methods"},    {4, 3, Kind::body, "Text.", "Methods"},
        {4, 2, Kind::caption, "Text.", "Methods"}, {4, 2, Kind::body, "text.", "Methods"},
        {4, 2, Kind::body, "Text.", std::nullopt},
    };
    // Text comparison is case-sensitive: "text." differs from "Text.".
    for (const auto& other : differing) EXPECT_FALSE(base == other) << toJSON(other);

    Paragraph composed{0, 1, Kind::body, "caf" + composedE, std::nullopt};
    Paragraph decomposed{0, 1, Kind::body, "caf" + decomposedE, std::nullopt};
    // Canonically equivalent spellings of the text compare and hash equal.
    EXPECT_EQ(composed, decomposed);
    EXPECT_EQ(composed.hash(), decomposed.hash());
}

// PaperText writes its page count under the camel-case key pageCount. It writes paragraphs even
// when the list is empty, and unreadable only when present.
TEST(PaperText, KeysAndRoundTrip) {
    struct Case {
        PaperText text;
        std::set<std::string> keys;
    } cases[] = {
        {{PaperText::Source::pdfium, 0, {}, std::nullopt}, {"source", "pageCount", "paragraphs"}},
        {{PaperText::Source::pdfkit, 0, {}, "encrypted"}, {"source", "pageCount", "paragraphs", "unreadable"}},
        {{PaperText::Source::quorlat,
          2,
          {paragraph(0, Kind::body, "a"), {1, 2, Kind::footnote, "b", "S"}},
          std::nullopt},
         {"source", "pageCount", "paragraphs"}},
    };
    // The round trip is checked on each of the four members in turn.
    for (const auto& c : cases) {
        Json json = toJSON(c.text);
        EXPECT_EQ(keysOf(json), c.keys);
        PaperText back = throughText(c.text);
        EXPECT_EQ(back.source, c.text.source);
        EXPECT_EQ(back.pageCount, c.text.pageCount);
        EXPECT_EQ(back.paragraphs, c.text.paragraphs);
        EXPECT_EQ(back.unreadable, c.text.unreadable);
    }
    // Source is written as its raw string, and an empty paragraph list as [].
    EXPECT_EQ(toJSON(cases[0].text)["paragraphs"], Json::array());
    EXPECT_EQ(toJSON(cases[0].text)["source"], Json("pdfium"));
}

TEST(PaperText, Decoding) {
    using S = PaperText::Source;
    // The order of allCases is fixed as quorlat, pdfkit, pdfium, given.
    EXPECT_EQ(QuorlatSupport::allCases<S>(), (std::vector<S>{S::quorlat, S::pdfkit, S::pdfium, S::given}));
    for (const char* raw : {"quorlat", "pdfkit", "pdfium", "given"}) {
        // This is the smallest accepted object: only source, pageCount and paragraphs, with no
        // unreadable.
        Json json = {{"source", raw}, {"pageCount", 1}, {"paragraphs", Json::array()}};
        EXPECT_EQ(QuorlatSupport::rawValue(QuorlatSupport::fromJSON<PaperText>(json).source), raw);
    }
    struct Case {
        const char* text;
        JsonFailure failure;
    } failures[] = {
        {R"({"source": "pdf", "pageCount": 1, "paragraphs": []})", JsonFailure::dataCorrupted},
        {R"({"pageCount": 1, "paragraphs": []})", JsonFailure::keyNotFound},
        {R"({"source": "given", "paragraphs": []})", JsonFailure::keyNotFound},
        {R"({"source": "given", "pageCount": 1})", JsonFailure::keyNotFound},
        {R"({"source": "given", "pageCount": 1.5, "paragraphs": []})", JsonFailure::typeMismatch},
        // One damaged paragraph fails the whole text.
        {R"({"source": "given", "pageCount": 1, "paragraphs": [{"index": 0, "page": 1, "kind": "figure", "text": ""}]})",
         JsonFailure::dataCorrupted},
    };
    for (const auto& c : failures) {
        auto failure = failureOf([&] { decode<PaperText>(c.text); });
        ASSERT_TRUE(failure) << c.text;
        EXPECT_EQ(failure->failure, c.failure) << c.text;
    }
}
