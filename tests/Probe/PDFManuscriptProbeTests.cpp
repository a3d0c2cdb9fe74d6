// The probe's manuscript command on PDF manuscripts: claims, references,
// markers and the dominant style; the page limit; failures.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "QuorlatSupport/Json.h"
#include "tests/Support/ProbeRunner.h"

namespace {

const std::string example = "/usr/share/doc/texlive-doc/latex/biblatex/examples/30-style-numeric-bibtex.pdf";

ProbeRunner::Result probe(const std::string& arguments) {
    return ProbeRunner::run(ProbeRunner::quote(ProbeRunner::probePath()) + " " + arguments + " 2>&1");
}

TEST(PDFManuscriptProbe, PrintsClaimsReferencesMarkersAndStyle) {
    if (!std::filesystem::exists(example)) GTEST_SKIP() << "biblatex examples are not installed";
    auto out = probe("manuscript " + ProbeRunner::quote(example));
    ASSERT_EQ(out.status, 0) << out.out;
    QuorlatSupport::Json json = QuorlatSupport::parseJson(out.out);
    EXPECT_EQ(json["style"], "numeric");
    EXPECT_FALSE(json["claims"].empty());
    EXPECT_FALSE(json["references"].empty());
    ASSERT_FALSE(json["markers"].empty());
    EXPECT_EQ(json["markers"][0].size(), 6u);
    EXPECT_TRUE(json["warnings"].empty());

    auto cut = probe("manuscript " + ProbeRunner::quote(example) + " --pages 1");
    ASSERT_EQ(cut.status, 0) << cut.out;
    QuorlatSupport::Json first = QuorlatSupport::parseJson(cut.out);
    EXPECT_TRUE(first["style"].is_null());
    EXPECT_EQ(first["warnings"], QuorlatSupport::Json::array({"no_reference_list"}));
}

TEST(PDFManuscriptProbe, UnreadablePDFAndBadPageLimit) {
    auto missing = probe("manuscript /nonexistent/absent.pdf");
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.out.rfind("cannotOpen", 0), 0u) << missing.out;
    EXPECT_EQ(probe("manuscript /nonexistent/absent.pdf --pages many").status, 2);
}

}  // namespace
