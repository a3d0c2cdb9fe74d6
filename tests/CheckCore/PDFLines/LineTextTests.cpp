// Line text from font runs, the lines record's JSON form and the probe.
#include <gtest/gtest.h>

#include "CheckCore/PDFLines/PDFLineText.h"
#include "CheckCore/PDFLines/PDFLines.h"
#include "QuorlatSupport/Json.h"

using namespace CheckCore;

namespace {

using Runs = std::vector<PDFLines::Run>;

struct LineTextCase {
    const char* name;
    Runs runs;
    std::string expected;
};

TEST(LineText, SmallNumericRunsBecomeSuperscripts) {
    const std::vector<LineTextCase> cases = {
        {"citation numbers",
         {{"as shown before ", 10}, {"12,14", 6}},
         "as shown before \u00B9\u00B2\u2E34\u00B9\u2074"},
        {"range with dash and spaces",
         {{"as shown before ", 10}, {"3 \u2013 5", 6}},
         "as shown before \u00B3\u207B\u2075"},
        {"brackets stay", {{"as shown before ", 10}, {"[3]", 6}}, "as shown before [3]"},
        {"no digit stays", {{"as shown before ", 10}, {"a", 6}}, "as shown before a"},
        {"small run is the body", {{"ab ", 10}, {"123456", 6}}, "ab 123456"},
        {"equal sizes unchanged", {{"Figure ", 10}, {"12", 10}}, "Figure 12"},
        {"run without font", {{"as shown before ", 10}, {"12", 0}}, "as shown before 12"},
        {"just below threshold", {{"as shown before ", 10}, {"7", 7.9}}, "as shown before \u2077"},
        {"at threshold stays", {{"as shown before ", 10}, {"7", 8}}, "as shown before 7"},
        {"no runs", {}, ""},
    };
    for (const auto& c : cases) EXPECT_EQ(PDFLineText::lineText(c.runs), c.expected) << c.name;
}

TEST(LinesRecord, JSONRoundTripLeavesOutAbsentFieldsAndExactBox) {
    PDFLines value;
    value.pageCount = 4;
    value.title = "A/B title";
    PDFLines::Page page{1, 612, 792, std::nullopt, 40.5, {}};
    PDFLines::Line line{
        .text = "Hello ", .x = 72, .y = 700, .w = 30, .h = 10, .size = 10, .runs = Runs{{"Hello ", 10}}};
    line.exact = PDFLines::Box::of(72, 700, 30, 10);
    page.lines.push_back(line);
    page.lines.push_back(PDFLines::Line{.text = "x", .x = 1, .y = 2, .w = 3, .h = 4, .size = 5});
    value.pages.push_back(page);

    std::string json = value.jsonData();
    EXPECT_NE(json.find("\"A/B title\""), std::string::npos) << "slashes are not escaped";
    QuorlatSupport::Json j = QuorlatSupport::parseJson(json);
    EXPECT_FALSE(j.contains("subject"));
    EXPECT_FALSE(j.contains("unreadable"));
    EXPECT_FALSE(j["pages"][0].contains("x"));
    EXPECT_EQ(j["pages"][0]["y"], 40.5);
    EXPECT_FALSE(j["pages"][0]["lines"][1].contains("runs"));
    EXPECT_FALSE(j["pages"][0]["lines"][0].contains("exact"));

    PDFLines decoded = PDFLines::fromJSONData(json);
    EXPECT_NE(decoded, value) << "the measured box is not encoded";
    value.pages[0].lines[0].exact.reset();
    EXPECT_EQ(decoded, value);
    EXPECT_EQ(PDFLines::fromJSONData(decoded.jsonData()), decoded);
}

TEST(LinesRecord, DecodingNamesTheBadKey) {
    const std::vector<std::pair<const char*, const char*>> cases = {
        {R"({"pages": []})", "pageCount"},
        {R"({"pageCount": 1, "pages": [{"page": 1, "width": 1, "lines": []}]})", "height"},
        {R"({"pageCount": 1.5, "pages": []})", "pageCount"},
        {R"({"pageCount": 1, "pages": [{"page": 1, "width": 1, "height": 1, "lines": [{"text": "a", "x": 0, "y": 0, "w": 0, "h": "1", "size": 1}]}]})",
         "h"},
        // Of several bad members of a line, the last one is named.
        {R"({"pageCount": 1, "pages": [{"page": 1, "width": 1, "height": 1, "lines": [{}]}]})", R"("size")"},
    };
    for (const auto& [json, key] : cases) {
        try {
            PDFLines::fromJSONData(json);
            ADD_FAILURE() << json;
        } catch (const QuorlatSupport::JsonError& e) {
            EXPECT_NE(std::string(e.what()).find(key), std::string::npos) << e.what();
        }
    }
}

TEST(Probe, CollectsDOIsAndArXivIdentifiersOfTheFirstTwoPages) {
    PDFLines value;
    value.pageCount = 3;
    value.subject = "doi:10.1000/XYZ";
    value.title = "";
    auto line = [](std::string text) { return PDFLines::Line{.text = std::move(text), .w = 1, .h = 1, .size = 10}; };
    value.pages = {
        {1,
         612,
         792,
         std::nullopt,
         std::nullopt,
         {line("See arXiv:2101.01234v2 and"), line("https://doi.org/10.5555/abc.")}},
        {2, 612, 792, std::nullopt, std::nullopt, {line("again 10.5555/abc")}},
        {3, 612, 792, std::nullopt, std::nullopt, {line("10.7777/late")}},
    };
    auto probe = value.probe();
    ASSERT_TRUE(probe);
    std::vector<std::string> dois = probe->dois;
    std::sort(dois.begin(), dois.end());
    EXPECT_EQ(dois, (std::vector<std::string>{"10.1000/xyz", "10.48550/arxiv.2101.01234", "10.5555/abc"}));
    EXPECT_EQ(probe->leadingText, "See arXiv:2101.01234v2 and\nhttps://doi.org/10.5555/abc.\nagain 10.5555/abc\n");
    EXPECT_FALSE(probe->metadataTitle) << "an empty title is no title";

    for (const char* reason : {"cannot_open", "encrypted"}) {
        value.unreadable = reason;
        EXPECT_FALSE(value.probe()) << reason;
    }
}

}  // namespace
