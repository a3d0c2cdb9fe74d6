// Reference managers' citation payloads in Word documents to cited works.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CheckCore/Readers/DocxReader.h"

using CheckCore::CitedWork;
using CheckCore::DocxReader;

namespace {

std::string base64(std::string_view bytes) {
    static const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    std::size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        const std::uint32_t n = (static_cast<unsigned char>(bytes[i]) << 16) |
                                (static_cast<unsigned char>(bytes[i + 1]) << 8) |
                                static_cast<unsigned char>(bytes[i + 2]);
        for (int k = 3; k >= 0; --k) out.push_back(alphabet[(n >> (6 * k)) & 63]);
    }
    if (bytes.size() - i == 1) {
        const std::uint32_t n = static_cast<unsigned char>(bytes[i]) << 16;
        out += {alphabet[(n >> 18) & 63], alphabet[(n >> 12) & 63], '=', '='};
    } else if (bytes.size() - i == 2) {
        const std::uint32_t n =
            (static_cast<unsigned char>(bytes[i]) << 16) | (static_cast<unsigned char>(bytes[i + 1]) << 8);
        out += {alphabet[(n >> 18) & 63], alphabet[(n >> 12) & 63], alphabet[(n >> 6) & 63], '='};
    }
    return out;
}

std::vector<CitedWork> works(const std::string& json) {
    const auto got = DocxReader::citedWorksFromCSLJSON(json);
    if (!got) {
        ADD_FAILURE() << "no citation in " << json;
        return {};
    }
    return *got;
}

const CitedWork& only(const std::vector<CitedWork>& list) {
    static const CitedWork none;
    if (list.size() != 1) {
        ADD_FAILURE() << list.size() << " works";
        return none;
    }
    return list[0];
}

}  // namespace

TEST(DocxCitationFields, ZoteroFieldInstruction) {
    const std::string instruction =
        "  ADDIN ZOTERO_ITEM CSL_CITATION {\"citationID\":\"a1\",\"citationItems\":[{\"id\":123,"
        "\"uris\":[\"http://zotero.org/users/42/items/"
        "ABCD1234\"],\"itemData\":{\"id\":123,\"type\":\"article-journal\","
        "\"DOI\":\"10.1000/XYZ\",\"title\":\"A "
        "Study\"}}],\"schema\":\"https://github.com/citation-style-language/schema/raw/"
        "master/csl-citation.json\"} \n";
    const auto got = DocxReader::citedWorksFromInstruction(instruction);
    ASSERT_TRUE(got);
    const CitedWork& w = only(*got);
    EXPECT_EQ(w.key, "ABCD1234");
    ASSERT_TRUE(w.embedded);
    EXPECT_EQ(w.embedded->key, "ABCD1234");
    EXPECT_EQ(w.embedded->libraryID, "ABCD1234");
    EXPECT_EQ(w.embedded->doi, "10.1000/xyz");
    EXPECT_EQ(w.embedded->title, "A Study");
}

TEST(DocxCitationFields, InstructionsThatAreNoCitation) {
    for (const char* instruction : {
             "ADDIN EN.CITE {\"citationItems\":[{\"id\":\"k\"}]}",          // another manager's payload
             "ADDIN CSL_CITATION",                                          // no JSON
             "ADDIN CSL_CITATION {\"citationItems\":[]}",                   // no items
             "ADDIN CSL_CITATION {\"citationItems\":[{\"id\":\"k\"}, 3]}",  // an item that is no object
             "ADDIN CSL_CITATION {\"citationItems\":{\"id\":\"k\"}}",       // not an array
             "ADDIN CSL_CITATION [{\"citationItems\":[]}]",                 // not an object
             "ADDIN CSL_CITATION {\"citationItems\":[{\"id\":\"k\"}",       // cut short
             "PAGE", "REF _Ref123 \\h",
             " CSL_CITATION ADDIN {\"citationItems\":[{\"id\":\"k\"}]}",  // ADDIN must come first
         })
        EXPECT_FALSE(DocxReader::citedWorksFromInstruction(instruction)) << instruction;
}

TEST(DocxCitationFields, KeysInOrderOfPreference) {
    const auto got = works(
        "{\"citationItems\":["
        "{\"id\":\"ITEM-1\",\"uris\":[\"http://www.mendeley.com/documents/?uuid=0f3c-77\"]},"
        "{\"id\":\"ITEM-2\",\"uri\":[\"http://zotero.org/groups/9/items/QWER5678/\"]},"
        "{\"id\":\"smith2020\",\"itemData\":{\"DOI\":\"10.1/x\"}},"
        "{\"id\":7,\"itemData\":{\"DOI\":\"https://doi.org/10.5555/ABC\"}},"
        "{\"id\":\"ITEM-5\",\"itemData\":{\"title\":\"\\uff23af\\u00e9 Stu\\u00addy\"}},"
        "{\"id\":\"ITEM-6\",\"itemData\":{}}"
        "]}");
    ASSERT_EQ(got.size(), 6u);
    const std::vector<std::pair<std::string, std::optional<std::string>>> expected{
        {"0f3c-77", "0f3c-77"},
        {"QWER5678", "QWER5678"},
        {"smith2020", "smith2020"},
        {"doi:10.5555/abc", std::nullopt},
        {"title:cafe study", std::nullopt},
        {"item-6", std::nullopt},
    };
    for (std::size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].key, expected[i].first) << i;
        ASSERT_TRUE(got[i].embedded);
        EXPECT_EQ(got[i].embedded->key, expected[i].first) << i;
        EXPECT_EQ(got[i].embedded->libraryID, expected[i].second) << i;
    }
    // Positions count among the works of one citation.
    const auto pair = works("{\"citationItems\":[{\"id\":\"ITEM-1\"},{\"id\":\"ITEM-2\"}]}");
    ASSERT_EQ(pair.size(), 2u);
    EXPECT_EQ(pair[0].key, "item-1");
    EXPECT_EQ(pair[1].key, "item-2");
}

TEST(DocxCitationFields, Locators) {
    struct Case {
        const char* item;
        std::optional<std::string> locator;
    };
    const std::vector<Case> cases{
        {"{\"id\":\"k\",\"locator\":\"12\",\"label\":\"page\"}", "12"},
        {"{\"id\":\"k\",\"locator\":\"3\",\"label\":\"chapter\"}", "chapter 3"},
        {"{\"id\":\"k\",\"locator\":\"4-5\"}", "4-5"},
        {"{\"id\":\"k\",\"locator\":12,\"label\":\"page\"}", std::nullopt},
        {"{\"id\":\"k\",\"label\":\"chapter\"}", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(only(works(std::string("{\"citationItems\":[") + c.item + "]}")).locator, c.locator) << c.item;
}

TEST(DocxCitationFields, Years) {
    struct Case {
        const char* issued;
        std::optional<std::int64_t> year;
    };
    const std::vector<Case> cases{
        {"{\"date-parts\":[[2020, 5, 1]]}", 2020},
        {"{\"date-parts\":[[\"2019\"]]}", 2019},
        {"{\"date-parts\":[[\"2019a\"]]}", std::nullopt},
        {"{\"date-parts\":[[2019.0]]}", 2019},
        {"{\"date-parts\":[[2019.7]]}", 2019},
        {"{\"date-parts\":[[1e300]]}", std::nullopt},
        {"{\"date-parts\":[[true]]}", std::nullopt},
        {"{\"date-parts\":[[]], \"raw\":\"2018-07\"}", 2018},
        {"{\"raw\":\"2017\"}", 2017},
        {"{\"raw\":\"May 2017\"}", std::nullopt},
        {"{\"date-parts\":[[2016], 3], \"raw\":\"2015\"}", 2015},  // not an array of arrays
        {"{\"date-parts\":[[\"2019\"]], \"raw\":\"2001\"}", 2019},
        {"\"2020\"", std::nullopt},
    };
    for (const Case& c : cases) {
        const auto w =
            only(works(std::string("{\"citationItems\":[{\"id\":\"k\",\"itemData\":{\"issued\":") + c.issued + "}}]}"));
        ASSERT_TRUE(w.embedded);
        EXPECT_EQ(w.embedded->year, c.year) << c.issued;
    }
}

TEST(DocxCitationFields, ItemData) {
    const auto w = only(
        works("{\"citationItems\":[{\"id\":\"k\",\"itemData\":{"
              "\"author\":[{\"family\":\"Doe\",\"given\":\"Jane\"},{\"literal\":\"WHO\"},{\"given\":\"Only\"},"
              "{\"family\":\"Roe\",\"given\":5}],"
              "\"container-title\":[\"Journal A\",\"J. A\"],\"volume\":12,\"page\":\"101-110\",\"title\":\"T\"}}]}"));
    ASSERT_TRUE(w.embedded);
    const auto& r = *w.embedded;
    EXPECT_EQ(r.authors, (std::vector<std::string>{"Doe, Jane", "WHO", "Roe"}));
    EXPECT_EQ(r.journal, "Journal A");
    EXPECT_EQ(r.volume, "12");
    EXPECT_EQ(r.pages, "101-110");
    EXPECT_EQ(r.title, "T");
    EXPECT_FALSE(r.file);
    EXPECT_TRUE(r.notices.empty());

    const auto empty =
        only(works("{\"citationItems\":[{\"id\":\"k\",\"itemData\":{\"container-title\":[],"
                   "\"volume\":1.5,\"page\":[1],\"DOI\":\"not a doi\",\"title\":7}}]}"));
    ASSERT_TRUE(empty.embedded);
    EXPECT_FALSE(empty.embedded->journal);
    EXPECT_FALSE(empty.embedded->volume);
    EXPECT_FALSE(empty.embedded->pages);
    EXPECT_FALSE(empty.embedded->doi);
    EXPECT_FALSE(empty.embedded->title);
}

TEST(DocxCitationFields, MendeleyTags) {
    const std::string json =
        "{\"citationItems\":[{\"id\":\"ITEM-1\",\"uris\":[\"http://www.mendeley.com/documents/?uuid=ab-12\"]}]}";
    std::string encoded = base64(json);
    EXPECT_EQ(only(*DocxReader::citedWorksFromTag("MENDELEY_CITATION_v3_" + encoded)).key, "ab-12");
    // Unpadded base64 is padded.
    while (!encoded.empty() && encoded.back() == '=') encoded.pop_back();
    ASSERT_NE(encoded.size() % 4, 0u) << "the test needs a payload whose base64 is padded";
    const auto unpadded = DocxReader::citedWorksFromTag("MENDELEY_CITATION_v3_" + encoded);
    ASSERT_TRUE(unpadded);
    EXPECT_EQ(only(*unpadded).key, "ab-12");

    for (const std::string& tag : {std::string("MENDELEY_CITATION_v2_") + base64(json),  // another prefix
                                   "MENDELEY_CITATION_v3_" + base64(json).substr(1),     // not base64 of anything
                                   "MENDELEY_CITATION_v3_" + base64(json) + "$$$$",      // not base64
                                   "MENDELEY_CITATION_v3_" + base64("\xff\xfe{}"),       // not UTF-8
                                   std::string("MENDELEY_CITATION_v3_")})
        EXPECT_FALSE(DocxReader::citedWorksFromTag(tag)) << tag;
}
