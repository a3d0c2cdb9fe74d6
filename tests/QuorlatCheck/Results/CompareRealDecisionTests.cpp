// A real decision on a real manuscript: TeX Live's acmart sigconf sample,
// opened with its bibliography, one cited paper given a PDF (acmart's own
// guide), and the first sentence citing it accepted with a note on the
// compare screen; the trail beside the manuscript then holds the decision.

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "CheckCore/Trail/Trail.h"
#include "QuorlatCheck/Session/ManuscriptSession.h"
#include "QuorlatCheck/Session/StandardSessionFiles.h"
#include "tests/QuorlatCheck/Results/CompareFixtures.h"

namespace QuorlatCheck {
namespace {

namespace fs = std::filesystem;
using namespace CompareFixtures;
using Status = CheckCore::Trail::UserDecision::Status;

const fs::path acmart = "/usr/share/texlive/texmf-dist/doc/latex/acmart";

std::optional<CheckCore::Trail> readTrail(const fs::path& url) {
    std::ifstream file(url);
    if (!file) return std::nullopt;
    std::stringstream bytes;
    bytes << file.rdbuf();
    try {
        return CheckCore::Trail::decode(bytes.str());
    } catch (...) {
        return std::nullopt;
    }
}

TEST(CompareRealDecision, AcceptingAnAcmartClaimWritesTheDecisionIntoTheTrailBesideIt) {
    if (!fs::exists(acmart / "samples" / "sample-sigconf.tex.gz") || !fs::exists(acmart / "acmguide.pdf"))
        GTEST_SKIP() << "TeX Live's acmart samples are missing";
    RealScreen real("compare-real", 1100, 900);
    CompareView* view = real.view.get();

    // The sample and its bibliography, unpacked as a user has them.
    const fs::path target = real.folder.path() / "acmart";
    ASSERT_NO_FATAL_FAILURE(RealScreen::unpack(
        acmart / "samples", target,
        {{"sample-sigconf.tex.gz", "sample-sigconf.tex"}, {"sample-base.bib.gz", "sample-base.bib"}}));
    const fs::path tex = target / "sample-sigconf.tex";
    ASSERT_TRUE(real.open({tex, target / "sample-base.bib"}));
    const auto claims = real.session()->run()->loaded().manuscript.claims;
    ASSERT_FALSE(claims.empty());
    const std::size_t index = 0;
    const std::string key = claims[index].keys().front();

    // A PDF for the first claim's paper: the check runs again and reads it.
    ASSERT_TRUE(real.pickPDF(acmart / "acmguide.pdf", key));
    CheckRun* run = real.session()->run();
    ASSERT_TRUE(run->results()[index]);
    ASSERT_NE(run->bucket(index), ClaimBucket::unverifiable) << "the picked PDF was read";

    real.model->setPath({Route::manuscript(), Route::compare(static_cast<int>(index))});
    auto* note = shown<QLineEdit>(*view, "ui.compare.note");
    ASSERT_NE(note, nullptr);
    QTest::keyClicks(note, "Checked against the guide.");
    auto* accept = shown<QPushButton>(*view, "ui.compare.accept");
    ASSERT_NE(accept, nullptr);
    accept->click();
    EXPECT_NE(shown(*view, "ui.compare.decision"), nullptr);

    // The trail beside the manuscript holds the decision.
    const fs::path trail = run->trailURL();
    EXPECT_EQ(trail.parent_path(), target);
    const std::string hash = CheckRun::claimHash(claims[index]);
    const auto decided = [&] {
        const auto read = readTrail(trail);
        if (!read) return false;
        for (const auto& check : read->checks)
            if (check.claimHash == hash && check.userDecision.status == Status::accepted &&
                check.userDecision.note == "Checked against the guide.")
                return true;
        return false;
    };
    EXPECT_TRUE(waitUntil(decided, 20000)) << trail;
}

}  // namespace
}  // namespace QuorlatCheck
