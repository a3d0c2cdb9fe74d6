// The works index client and the DOI resolver's handle answers.
#include <gtest/gtest.h>

#include "ReferenceHealth/Online/DOIResolver.h"
#include "ReferenceHealth/Online/OpenAlex.h"
#include "ReferenceHealth/Online/OpenAlexJSON.h"
#include "tests/Support/FakeServices.h"

namespace ReferenceHealthTest {
namespace {

using namespace ReferenceHealth;
using Json = nlohmann::json;

const std::string fields = "id,doi,title,publication_year,type,is_retracted,authorships,primary_location";

TEST(OpenAlexURL, Goldens) {
    std::vector<std::string> many;
    for (int i = 0; i < 250; ++i) many.push_back("10.5555/n" + std::to_string(i));
    const std::string longWords(30, 'x');
    struct Case {
        std::string url;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {OpenAlex::listURL({"10.1/a", "10.2/b"}, std::nullopt),
         "https://api.openalex.org/works?filter=doi%3A10.1%2Fa%7C10.2%2Fb&select=" + fields + "&per_page=2"},
        {OpenAlex::listURL({"10.1/a"}, "k y/=&", "http://127.0.0.1:9/openalex/"),
         "http://127.0.0.1:9/openalex/works?filter=doi%3A10.1%2Fa&select=" + fields +
             "&per_page=1&api_key=k%20y%2F%3D%26"},
        {OpenAlex::listURL({}, std::nullopt),
         "https://api.openalex.org/works?filter=doi%3A&select=" + fields + "&per_page=1"},
        {OpenAlex::workURL("W2741809807", std::nullopt), "https://api.openalex.org/works/W2741809807?select=" + fields},
        {OpenAlex::workURL("W1/../A2", "key"),
         "https://api.openalex.org/works/W1%2F..%2FA2?select=" + fields + "&api_key=key"},
        {OpenAlex::autocompleteURL("Deep learning: a critical appraisal of methods", 5, std::nullopt),
         "https://api.openalex.org/autocomplete/works?q=Deep%20learning%3A%20a%20critical%20appraisal"},
        {OpenAlex::autocompleteURL("One two three four five: six seven", 5, "k"),
         "https://api.openalex.org/autocomplete/works?q=One%20two%20three%20four%20five&api_key=k"},
        {OpenAlex::autocompleteURL("<i>Caf\u00e9</i> society &amp; its discontents", 3, std::nullopt),
         "https://api.openalex.org/autocomplete/works?q=Caf%C3%A9%20society%20%26"},
        {OpenAlex::autocompleteURL(longWords + " " + longWords + " " + longWords + " " + longWords + " " + longWords, 5,
                                   std::nullopt),
         "https://api.openalex.org/autocomplete/works?q=" + longWords + "%20" + longWords + "%20" + longWords + "%20" +
             std::string(27, 'x')},
        {DOIResolver::handleURL("10.1000/abc(1)/x y"), "https://doi.org/api/handles/10.1000/abc%281%29/x%20y?type=URL"},
        {DOIResolver::handleURL("10.1002/(sici)1097-4636(199709)36:3<310::aid-jbm5>3.0.co;2-f"),
         "https://doi.org/api/handles/10.1002/%28sici%291097-4636%28199709%2936%3A3%3C310%3A%3Aaid-jbm5%3E3.0.co%3B2-f"
         "?type=URL"},
        {DOIResolver::handleURL("10.5555/..", "http://127.0.0.1:9/doi"),
         "http://127.0.0.1:9/doi/api/handles/10.5555/%2E%2E?type=URL"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.url, c.expected);
    EXPECT_NE(OpenAlex::listURL(many, std::nullopt).find("&per_page=200"), std::string::npos);
}

TEST(OpenAlexSearchText, KeepsTheFirstWordsWithoutEdgePunctuation) {
    const std::vector<std::tuple<const char*, std::size_t, const char*>> cases = {
        {"One two three four five: six seven", 5, "One two three four five"},
        {"  Spaced \t  out\ntitle ", 5, "Spaced out title"},
        {"Short.", 5, "Short"},
        {"...", 5, ""},
        {"", 3, ""},
        {"A, b; c: d. e", 3, "A, b; c"},
    };
    for (const auto& [title, words, text] : cases) EXPECT_EQ(OpenAlex::searchText(title, words), text) << title;
}

TEST(OpenAlexRecord, ReadsTheFixtureWorks) {
    auto list = OpenAlex::list(FakeServices::openAlexListAnswer(FakeServices::fixture("openalex-works.json")).dump());
    ASSERT_TRUE(list);
    ASSERT_EQ(list->size(), 3u);  // the entry without an identifier is dropped

    WorkRecord first;
    first.source = RecordSource::openAlex;
    first.doi = "10.5555/regular.2019.001";
    first.openAlexID = "W2001";
    first.title = "In vitro growth of & cells under light";
    first.authors = {"Ann Smith", "B. Brown"};
    first.year = 2019;
    first.years = {2019};
    first.journal = "Journal of Examples";
    first.type = "article";
    first.openAlexRetracted = false;
    EXPECT_EQ((*list)[0], first);

    EXPECT_EQ((*list)[1].openAlexRetracted, true);
    EXPECT_FALSE((*list)[1].journal);
    EXPECT_EQ((*list)[1].authors, std::vector<std::string>{"Jo Doe"});

    EXPECT_EQ((*list)[2].openAlexID, "W2003");
    EXPECT_FALSE((*list)[2].doi);
    EXPECT_EQ((*list)[2].year, 2023);
    EXPECT_FALSE((*list)[2].openAlexRetracted);  // absent, not false
    EXPECT_TRUE((*list)[2].notices.empty());
}

TEST(OpenAlexRecord, UntrustedValues) {
    struct Case {
        const char* name;
        Json work;
        bool kept;
    };
    const std::vector<Case> cases = {
        {"id as a number", Json{{"id", 5}}, false},
        {"id of slashes", Json{{"id", "///"}}, false},
        {"id bare", Json{{"id", "W9"}}, true},
        {"everything of the wrong form",
         Json{{"id", "https://openalex.org/W9/"},
              {"doi", 10},
              {"title", Json::array()},
              {"publication_year", "2020"},
              {"type", 1},
              {"is_retracted", "yes"},
              {"authorships", Json::object()},
              {"primary_location", "S"}},
         true},
        {"year out of range", Json{{"id", "W9"}, {"publication_year", 1e200}}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto r = OpenAlex::record(c.work);
        ASSERT_EQ(r.has_value(), c.kept);
        if (!r) continue;
        EXPECT_EQ(r->openAlexID, "W9");
        EXPECT_FALSE(r->doi);
        EXPECT_FALSE(r->title);
        EXPECT_FALSE(r->year);
        EXPECT_TRUE(r->years.empty());
        EXPECT_FALSE(r->openAlexRetracted);
        EXPECT_TRUE(r->authors.empty());
        EXPECT_FALSE(r->journal);
    }
    for (const char* body : {"", "{", "[]", "{\"results\": {}}", "{\"results\": [1]}", "{\"meta\": {}}"})
        EXPECT_FALSE(OpenAlex::list(body)) << body;
}

TEST(OpenAlexSuggestions, KeepOnlyThoseWithIdentifierAndTitle) {
    const char* body = R"({"meta": {"count": 4}, "results": [
        {"id": "https://openalex.org/W1", "display_name": "<b>Bold</b> claims\u0000\u009b here",
         "hint": "A. Author", "external_id": "https://doi.org/10.5555/X.1"},
        {"id": "W2"},
        {"display_name": "no id"},
        {"id": "W3", "display_name": "No DOI", "external_id": null, "hint": 4}]})";
    auto s = OpenAlex::suggestions(body);
    ASSERT_TRUE(s);
    EXPECT_EQ(*s, (std::vector<OpenAlex::Suggestion>{{"W1", "Bold claims here", "A. Author", "10.5555/x.1"},
                                                     {"W3", "No DOI", std::nullopt, std::nullopt}}));
    EXPECT_FALSE(OpenAlex::suggestions("{\"results\": null}"));
}

// Only a readable answer says anything about the DOI: a refusal, a bad
// request, a redirect left over, a server error, HTML or a body without a
// whole code is no answer at all.
TEST(DOIHandle, Answers) {
    using A = DOIResolver::HandleAnswer;
    struct Case {
        int status;
        const char* body;
        A answer;
    };
    const std::vector<Case> cases = {
        {200, R"({"responseCode": 1, "handle": "10.5555/a", "values": []})", A::registered},
        {200, R"({"responseCode": 1.0})", A::registered},
        {200, R"({"responseCode": 100, "handle": "10.5555/a"})", A::notRegistered},
        {404, R"({"responseCode": 100})", A::notRegistered},
        {404, "", A::notRegistered},
        {200, R"({"responseCode": 2})", A::unknown},
        {200, R"({"responseCode": 200, "values": []})", A::unknown},
        {200, R"({"responseCode": "1"})", A::unreadable},
        {200, R"({"responseCode": 1.5})", A::unreadable},
        {200, R"({"handle": "10.5555/a"})", A::unreadable},
        {200, "[1]", A::unreadable},
        {200, "<html>", A::unreadable},
        {200, R"({"responseCode": 1)", A::unreadable},
        {400, R"({"responseCode": 100})", A::unreadable},
        {403, "<html><body>Forbidden</body></html>", A::unreadable},
        {500, R"({"responseCode": 1})", A::unreadable},
        {301, "", A::unreadable},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DOIResolver::handleAnswer(HealthResponse(c.status, {}, c.body)), c.answer)
            << c.status << " " << c.body;
}

}  // namespace
}  // namespace ReferenceHealthTest
