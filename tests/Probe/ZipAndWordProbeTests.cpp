// The probe's zip-list and its manuscript subcommand on Word files, made
// here as small zipped XML parts.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "QuorlatSupport/Json.h"
#include "tests/Support/ProbeRunner.h"
#include "tests/Support/ZipFixture.h"

namespace fs = std::filesystem;

namespace {

struct Output {
    int status;
    std::string text;
};

Output probe(const std::string& arguments) {
    auto r = ProbeRunner::run(ProbeRunner::quote(ProbeRunner::probePath()) + " " + arguments + " 2>&1");
    return {r.status, r.out};
}

class ZipAndWordProbe : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = fs::temp_directory_path() / ("quorlat-zip-probe-" + std::to_string(::getpid()));
        fs::create_directories(folder_);
    }
    void TearDown() override { fs::remove_all(folder_); }

    std::string write(const std::string& name, const std::string& bytes) {
        const fs::path file = folder_ / name;
        std::ofstream(file, std::ios::binary) << bytes;
        return ProbeRunner::quote(file.string());
    }

    fs::path folder_;
};

const std::string document =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?><w:document "
    "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"><w:body><w:p>"
    "<w:r><w:t xml:space=\"preserve\">Citations matter </w:t></w:r>"
    "<w:r><w:fldChar w:fldCharType=\"begin\"/></w:r><w:r><w:instrText xml:space=\"preserve\"> ADDIN ZOTERO_ITEM "
    "CSL_CITATION "
    "{&quot;citationItems&quot;:[{&quot;id&quot;:5,&quot;uris&quot;:[&quot;http://zotero.org/users/1/items/"
    "AB12CD34&quot;],&quot;locator&quot;:&quot;7&quot;,&quot;itemData&quot;:{&quot;title&quot;:&quot;On Citing&quot;,"
    "&quot;DOI&quot;:&quot;10.1234/ABC&quot;,&quot;issued&quot;:{&quot;date-parts&quot;:[[2020]]},&quot;author&quot;:"
    "[{&quot;family&quot;:&quot;Doe&quot;,&quot;given&quot;:&quot;Jane&quot;}]}}]} </w:instrText></w:r>"
    "<w:r><w:fldChar w:fldCharType=\"separate\"/></w:r><w:r><w:t>(Doe 2020, p. 7)</w:t></w:r>"
    "<w:r><w:fldChar w:fldCharType=\"end\"/></w:r><w:r><w:t>.</w:t></w:r></w:p></w:body></w:document>";

}  // namespace

TEST_F(ZipAndWordProbe, ManuscriptOfAWordFile) {
    const std::string path =
        write("paper.docx", ZipFixture::archive({ZipFixture::stored("[Content_Types].xml", "<Types/>"),
                                                 ZipFixture::deflated("word/document.xml", document)}));
    const auto out = probe("manuscript " + path);
    ASSERT_EQ(out.status, 0) << out.text;
    const QuorlatSupport::Json json = QuorlatSupport::parseJson(out.text);
    EXPECT_EQ(json["warnings"], QuorlatSupport::Json::array());
    ASSERT_EQ(json["claims"].size(), 1u);
    const QuorlatSupport::Json& claim = json["claims"][0];
    EXPECT_EQ(claim["text"], "Citations matter.");
    EXPECT_EQ(claim["location"]["file"], "paper.docx");
    EXPECT_EQ(claim["location"]["paragraph"], 1);
    ASSERT_EQ(claim["works"].size(), 1u);
    const QuorlatSupport::Json& work = claim["works"][0];
    EXPECT_EQ(work["key"], "AB12CD34");
    EXPECT_EQ(work["locator"], "7");
    EXPECT_EQ(work["embedded"]["doi"], "10.1234/abc");
    EXPECT_EQ(work["embedded"]["year"], 2020);
    EXPECT_EQ(work["embedded"]["authors"], QuorlatSupport::Json::array({"Doe, Jane"}));
    EXPECT_EQ(work["embedded"]["libraryID"], "AB12CD34");
}

TEST_F(ZipAndWordProbe, ZipListPrintsTheDirectory) {
    const std::string path =
        write("project.zip", ZipFixture::archive({ZipFixture::stored("main/", ""),
                                                  ZipFixture::deflated("main/paper.tex", std::string(500, 't'))}));
    const auto out = probe("zip-list " + path);
    ASSERT_EQ(out.status, 0) << out.text;
    const QuorlatSupport::Json json = QuorlatSupport::parseJson(out.text);
    ASSERT_EQ(json.size(), 2u);
    EXPECT_EQ(json[0], (QuorlatSupport::Json{{"name", "main/"},
                                             {"method", 0},
                                             {"compressedSize", 0},
                                             {"uncompressedSize", 0},
                                             {"localHeaderOffset", 0},
                                             {"unixMode", 0}}));
    EXPECT_EQ(json[1]["name"], "main/paper.tex");
    EXPECT_EQ(json[1]["method"], 8);
    EXPECT_EQ(json[1]["uncompressedSize"], 500);
    EXPECT_EQ(json[1]["localHeaderOffset"], 30 + 5 + 4);  // header, "main/", extra field
}

TEST_F(ZipAndWordProbe, FailuresNameTheirCase) {
    const std::string text = write("notes.txt", "plain text, not an archive at all");
    const auto notZip = probe("zip-list " + text);
    EXPECT_EQ(notZip.status, 1);
    EXPECT_EQ(notZip.text.rfind("notZip", 0), 0u) << notZip.text;
    const std::string noDocument =
        write("empty.docx", ZipFixture::archive({ZipFixture::stored("word/styles.xml", "<x/>")}));
    const auto missing = probe("manuscript " + noDocument);
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.text.rfind("entryMissing", 0), 0u) << missing.text;
    EXPECT_NE(missing.text.find("word/document.xml"), std::string::npos);
    EXPECT_EQ(probe("zip-list").status, 2);
}
