// The compare screen's explanation on a real manuscript: TeX Live's
// lion-msc sample article (a physics paper with its bibliography), checked
// by the rules with an unrelated PDF (acmart's guide) picked for one cited
// paper. A sentence of that paper is not found (little overlap) and is
// explained so, not as close to its passage; a sentence whose paper has no
// PDF shows no passage and no number of it in orange. Drawn into
// build/test-artifacts/compare/real.<not-found|unverifiable>.png.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>

#include "QuorlatCheck/App/Localization.h"
#include "QuorlatCheck/Results/MarkedText.h"
#include "QuorlatCheck/Session/ManuscriptSession.h"
#include "QuorlatCheck/Session/StandardSessionFiles.h"
#include "tests/QuorlatCheck/Results/CompareFixtures.h"

namespace QuorlatCheck {
namespace {

namespace fs = std::filesystem;
using namespace CompareFixtures;
using CheckCore::Verdict;

const fs::path lion = "/usr/share/doc/texlive-doc/latex/lion-msc";
const fs::path guide = "/usr/share/texlive/texmf-dist/doc/latex/acmart/acmguide.pdf";

bool holdsDigit(const std::string& text) {
    return std::any_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

TEST(CompareRealExplanation, ANotFoundAndAnUnverifiableSentenceOfARealPaper) {
    if (!fs::exists(lion / "AlexanderPRA.tex.gz") || !fs::exists(lion / "4photon.bib.gz") || !fs::exists(guide))
        GTEST_SKIP() << "TeX Live's lion-msc sample or acmart's guide is missing";
    RealScreen real("compare-real-explanation", 1240, 1000);
    CompareView* view = real.view.get();

    // The article and its bibliography, unpacked as a user has them.
    const fs::path target = real.folder.path() / "lion";
    ASSERT_NO_FATAL_FAILURE(RealScreen::unpack(
        lion, target, {{"AlexanderPRA.tex.gz", "AlexanderPRA.tex"}, {"4photon.bib.gz", "4photon.bib"}}));
    ASSERT_TRUE(real.open({target / "AlexanderPRA.tex", target / "4photon.bib"}));

    // An unrelated PDF for one cited paper: its sentences are checked
    // against a text that does not say them.
    ASSERT_TRUE(real.pickPDF(guide, "DiLorenzoPires2009"));
    CheckRun* run = real.session()->run();
    const auto& results = run->results();
    std::optional<std::size_t> notFound, unverifiable;
    for (std::size_t i = 0; i < results.size(); ++i) {
        if (!results[i]) continue;
        const auto bucket = run->bucket(i);
        if (!notFound && bucket == ClaimBucket::review && results[i]->judgment.verdict == Verdict::notFound)
            notFound = i;
        if (!unverifiable && bucket == ClaimBucket::unverifiable && holdsDigit(results[i]->claim.text))
            unverifiable = i;
    }
    ASSERT_TRUE(notFound) << "no sentence citing the picked paper was left as not found";
    ASSERT_TRUE(unverifiable) << "no unverifiable sentence with a number";

    real.model->setPath({Route::manuscript(), Route::compare(static_cast<int>(*notFound))});
    EXPECT_EQ(shown<QLabel>(*view, "ui.compare.explanation")->text().toStdString(),
              localized("compare.review.not_found"));
    saveShot(*view, "real.not-found");

    real.model->setPath({Route::manuscript(), Route::compare(static_cast<int>(*unverifiable))});
    EXPECT_EQ(shown<QLabel>(*view, "ui.compare.explanation")->text().toStdString(),
              localized("compare.unverifiable.no_pdf"));
    EXPECT_NE(shown(*view, "ui.compare.no_passage"), nullptr);
    EXPECT_EQ(shown(*view, "ui.compare.legend.missing"), nullptr);
    auto* sentence = shown<MarkedText>(*view, "ui.compare.claim");
    ASSERT_NE(sentence, nullptr);
    const std::string text = results[*unverifiable]->claim.text;
    for (std::size_t at = 0; at < text.size(); ++at)
        if (text[at] >= '0' && text[at] <= '9') {
            EXPECT_EQ(sentence->markAt(static_cast<int>(QString::fromStdString(text.substr(0, at)).size())),
                      QColor(Qt::transparent))
                << "a number at " << at << " is painted";
        }
    saveShot(*view, "real.unverifiable");
}

}  // namespace
}  // namespace QuorlatCheck
