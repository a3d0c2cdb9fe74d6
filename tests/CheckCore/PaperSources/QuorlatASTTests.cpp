// The structured paper-text format: schema versions, reading order, page
// counts, kinds, sections, lenient ids, text folding, the "no_text" mark,
// and what makes a document fail.

#include <gtest/gtest.h>

#include <string>

#include "CheckCore/PaperSources/QuorlatAST.h"
#include "QuorlatSupport/Json.h"

using namespace CheckCore;
using QuorlatSupport::Json;

namespace {

const std::string longText(250, 'x');

std::string document(const Json& blocks, const Json& extra = Json::object()) {
    Json doc = extra;
    doc["blocks"] = blocks;
    return doc.dump();
}

Json block(const std::string& kind, const std::string& text) { return Json{{"kind", kind}, {"text", text}}; }

}  // namespace

TEST(QuorlatAST, SchemaVersionsBelowFiveAreReadAndFiveOrMoreRefused) {
    struct Case {
        std::optional<std::int64_t> version;
        bool refused;
    };
    for (const Case& c : {Case{std::nullopt, false}, Case{0, false}, Case{4, false}, Case{5, true}, Case{9, true}}) {
        Json extra = Json::object();
        if (c.version) extra["schemaVersion"] = *c.version;
        const std::string bytes = document(Json::array({block("paragraph", longText)}), extra);
        if (!c.refused) {
            EXPECT_EQ(QuorlatAST::paperText(bytes).paragraphs.size(), 1u);
            continue;
        }
        try {
            QuorlatAST::paperText(bytes);
            ADD_FAILURE() << "version " << *c.version << " was read";
        } catch (const QuorlatAST::SchemaError& e) {
            EXPECT_EQ(e.failure(), QuorlatAST::Failure::newerSchema);
            EXPECT_EQ(e.version(), *c.version);
            EXPECT_EQ(e.caseName(), "newerSchema");
        }
    }
}

TEST(QuorlatAST, ReadingOrderFallsBackToFilePositionAndIsStable) {
    Json blocks = Json::array();
    blocks.push_back(Json{{"kind", "paragraph"}, {"text", "position zero"}, {"readingOrder", 3}, {"id", "b0"}});
    blocks.push_back(Json{{"kind", "paragraph"}, {"text", "position one"}, {"id", "b1"}});
    blocks.push_back(Json{{"kind", "paragraph"}, {"text", "position two"}, {"readingOrder", 1}, {"id", "b2"}});
    // Equal keys keep file order: position 4 without readingOrder sorts like 4.
    blocks.push_back(Json{{"kind", "paragraph"}, {"text", "position three"}, {"readingOrder", 4}, {"id", "b3"}});
    blocks.push_back(Json{{"kind", "paragraph"}, {"text", "position four"}, {"id", "b4"}});
    const auto result = QuorlatAST::paperTextWithBlockIDs(document(blocks));
    std::vector<std::string> texts;
    for (const auto& p : result.text.paragraphs) texts.push_back(p.text);
    EXPECT_EQ(texts, (std::vector<std::string>{"position one", "position two", "position zero", "position three",
                                               "position four"}));
    EXPECT_EQ(result.blockIDs, (std::vector<std::optional<std::string>>{"b1", "b2", "b0", "b3", "b4"}));
    for (std::size_t i = 0; i < result.text.paragraphs.size(); ++i)
        EXPECT_EQ(result.text.paragraphs[i].index, static_cast<std::int64_t>(i));
    EXPECT_EQ(result.text.source, PaperText::Source::quorlat);
}

TEST(QuorlatAST, KindsMapAndUnknownKindsAreSkippedButCountTheirPages) {
    struct Case {
        Json block;
        std::optional<Paragraph::Kind> kind;
    };
    const std::vector<Case> cases{
        {block("paragraph", "a"), Paragraph::Kind::body},
        {Json{{"kind", "paragraph"}, {"text", "a"}, {"verbatim", true}}, Paragraph::Kind::other},
        {Json{{"kind", "paragraph"}, {"text", "a"}, {"verbatim", false}}, Paragraph::Kind::body},
        {block("heading", "a"), Paragraph::Kind::heading},
        {block("caption", "a"), Paragraph::Kind::caption},
        {block("reference", "a"), Paragraph::Kind::reference},
        {block("table", "a"), Paragraph::Kind::table},
        {block("unknown", "a"), Paragraph::Kind::other},
        {Json{{"kind", "table"}, {"text", "a"}, {"verbatim", true}}, Paragraph::Kind::table},
        {block("list", "a"), std::nullopt},
        {block("Paragraph", "a"), std::nullopt},
    };
    for (const Case& c : cases) {
        const PaperText text = QuorlatAST::paperText(document(Json::array({c.block})));
        if (!c.kind) {
            EXPECT_TRUE(text.paragraphs.empty()) << c.block.dump();
            continue;
        }
        ASSERT_EQ(text.paragraphs.size(), 1u) << c.block.dump();
        EXPECT_EQ(text.paragraphs[0].kind, *c.kind) << c.block.dump();
    }

    Json blocks = Json::array();
    blocks.push_back(Json{{"kind", "paragraph"}, {"text", "first"}, {"quads", Json::array({Json{{"page", 2}}})}});
    blocks.push_back(Json{{"kind", "list"},
                          {"text", "skipped"},
                          {"quads", Json::array({Json{{"page", 3}}, Json{{"page", 9}}, Json{{"page", 4}}})}});
    blocks.push_back(Json{{"kind", "paragraph"}, {"text", "   "}, {"quads", Json::array({Json{{"page", 11}}})}});
    const PaperText text = QuorlatAST::paperText(document(blocks));
    ASSERT_EQ(text.paragraphs.size(), 1u);
    EXPECT_EQ(text.pageCount, 11);  // skipped blocks still count
}

TEST(QuorlatAST, PagesComeFromTheFirstQuadAndDefaultToOne) {
    struct Case {
        Json quads;
        std::int64_t page;
        std::int64_t pageCount;
    };
    const std::vector<Case> cases{
        {Json(), 1, 1},
        {Json::array(), 1, 1},
        {Json::array({Json{{"page", 5}}, Json{{"page", 3}}, Json{{"page", 7}}}), 5, 7},
    };
    for (const Case& c : cases) {
        Json b = block("paragraph", "text");
        if (!c.quads.is_null()) b["quads"] = c.quads;
        const PaperText text = QuorlatAST::paperText(document(Json::array({b})));
        ASSERT_EQ(text.paragraphs.size(), 1u);
        EXPECT_EQ(text.paragraphs[0].page, c.page) << c.quads.dump();
        EXPECT_EQ(text.pageCount, c.pageCount) << c.quads.dump();
    }
    EXPECT_EQ(QuorlatAST::paperText(document(Json::array())).pageCount, 0);
}

TEST(QuorlatAST, SectionIsTheInnermostHeadingOfThePath) {
    Json withPath = block("heading", "Data");
    withPath["sectionPath"] = Json::array({"2 Methods", "2.1 Data"});
    Json emptyPath = block("heading", "Data");
    emptyPath["sectionPath"] = Json::array();
    const PaperText text =
        QuorlatAST::paperText(document(Json::array({withPath, emptyPath, block("heading", "Data")})));
    ASSERT_EQ(text.paragraphs.size(), 3u);
    EXPECT_EQ(text.paragraphs[0].section, std::optional<std::string>("2.1 Data"));
    EXPECT_EQ(text.paragraphs[1].section, std::nullopt);
    EXPECT_EQ(text.paragraphs[2].section, std::nullopt);
}

TEST(QuorlatAST, AnIdOfAnotherTypeReadsAsAbsent) {
    Json numbered = block("paragraph", "numbered");
    numbered["id"] = 17;
    Json nulled = block("paragraph", "nulled");
    nulled["id"] = nullptr;
    Json named = block("paragraph", "named");
    named["id"] = "p-3";
    const auto result = QuorlatAST::paperTextWithBlockIDs(document(Json::array({numbered, nulled, named})));
    ASSERT_EQ(result.text.paragraphs.size(), 3u);
    EXPECT_EQ(result.blockIDs, (std::vector<std::optional<std::string>>{std::nullopt, std::nullopt, "p-3"}));
}

TEST(QuorlatAST, TextIsFoldedToSingleSpaces) {
    struct Case {
        std::string in;
        std::string out;
    };
    for (const Case& c : std::vector<Case>{{"Line one\n  line   two", "Line one line two"},
                                           {"\t lead and trail \r\n", "lead and trail"},
                                           {"no\u00A0break\u2029paragraph\u3000wide", "no break paragraph wide"},
                                           {"  \n\t ", ""},
                                           {"", ""}}) {
        EXPECT_EQ(QuorlatAST::normalizedText(c.in), c.out) << c.in;
        const PaperText text = QuorlatAST::paperText(document(Json::array({block("paragraph", c.in)})));
        EXPECT_EQ(text.paragraphs.size(), c.out.empty() ? 0u : 1u) << c.in;
    }
    // A block without text yields nothing.
    EXPECT_TRUE(QuorlatAST::paperText(document(Json::array({Json{{"kind", "paragraph"}}}))).paragraphs.empty());
}

TEST(QuorlatAST, FewerThanTwoHundredCharactersMarkTheTextNoText) {
    struct Case {
        std::vector<std::string> texts;
        bool noText;
    };
    const std::vector<Case> cases{
        {{std::string(150, 'a')}, true},
        {{std::string(100, 'a'), std::string(99, 'b')}, true},
        {{std::string(100, 'a'), std::string(100, 'b')}, false},
        // Characters are grapheme clusters: 199 accented letters of two scalars each.
        {{[] {
             std::string s;
             for (int i = 0; i < 199; ++i) s += "e\u0301";
             return s;
         }()},
         true},
        {{}, true},
    };
    for (const Case& c : cases) {
        Json blocks = Json::array();
        for (const auto& t : c.texts) blocks.push_back(block("paragraph", t));
        const PaperText text = QuorlatAST::paperText(document(blocks));
        EXPECT_EQ(text.paragraphs.size(), c.texts.size());  // returned in both cases
        EXPECT_EQ(text.unreadable, c.noText ? std::optional<std::string>("no_text") : std::nullopt);
    }
}

TEST(QuorlatAST, MalformedDocumentsThrowAndNothingPartialIsReturned) {
    const std::vector<std::string> bad{
        "",
        "not json",
        "[]",
        R"({"schemaVersion": 4})",
        R"({"blocks": {}})",
        R"({"blocks": [{"text": "no kind"}]})",
        R"({"blocks": [{"kind": null, "text": "null kind"}]})",
        R"({"blocks": [{"kind": "paragraph", "text": 12}]})",
        R"({"blocks": [{"kind": "paragraph", "text": "a", "quads": [{}]}]})",
        R"({"blocks": [{"kind": "paragraph", "text": "a", "quads": [{"page": 1.5}]}]})",
        R"({"blocks": [{"kind": "paragraph", "text": "a", "readingOrder": "1"}]})",
        R"({"blocks": [{"kind": "paragraph", "text": "a", "sectionPath": "Methods"}]})",
        R"({"blocks": [{"kind": "paragraph", "text": "a", "verbatim": 1}]})",
        R"({"blocks": [{"kind": "paragraph", "text": "a"}], "schemaVersion": "4"})",
        "{\"blocks\": [{\"kind\": \"paragraph\", \"text\": \"\xff\xfe\"}]}",
        R"({"blocks": [{"kind": "paragraph", "text": "a"},)",
    };
    for (const std::string& bytes : bad) EXPECT_THROW(QuorlatAST::paperText(bytes), QuorlatSupport::JsonError) << bytes;
}

TEST(QuorlatAST, UnknownKeysAndHeadingLevelsAreIgnored) {
    const std::string bytes = R"({"schemaVersion": 4, "title": "T", "source": {"app": "x"},
        "blocks": [{"kind": "heading", "text": "Intro", "headingLevel": 2, "bbox": [1, 2]}]})";
    const PaperText text = QuorlatAST::paperText(bytes);
    ASSERT_EQ(text.paragraphs.size(), 1u);
    EXPECT_EQ(text.paragraphs[0].text, "Intro");
}

TEST(QuorlatAST, DeeplyNestedInputFailsWithoutCrashing) {
    const std::string deep = std::string(200000, '[') + std::string(200000, ']');
    EXPECT_THROW(QuorlatAST::paperText(deep), QuorlatSupport::JsonError);
    const std::string deepKey = R"({"blocks": [], "x": )" + deep + "}";
    EXPECT_NO_THROW(QuorlatAST::paperText(deepKey));
}
