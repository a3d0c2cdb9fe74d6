// The compare screen drawn wide and narrow, light and dark, in English and
// Arabic (build/test-artifacts/compare/<wide|narrow>.<light|dark>.<en|ar>.png),
// and an Arabic passage right-aligned inside a left-to-right window.

#include <gtest/gtest.h>

#include <QTextBlock>
#include <QTextEdit>
#include <QTextLayout>
#include <filesystem>

#include "QuorlatCheck/Language/AppLanguage.h"
#include "QuorlatCheck/Language/UILanguage.h"
#include "QuorlatCheck/Results/MarkedText.h"
#include "QuorlatCheck/Shell/AppearancePalettes.h"
#include "QuorlatCheck/Shell/QtTranslations.h"
#include "tests/QuorlatCheck/Results/CompareFixtures.h"

namespace QuorlatCheck {
namespace {

namespace fs = std::filesystem;
using namespace CompareFixtures;
using CheckCore::CheckEvent;
using CheckCore::CheckResult;
using CheckCore::Reference;
using CheckCore::Verdict;

std::unique_ptr<CheckRun> sampleRun(const std::string& passage) {
    const auto said = claim("Coral cover on the outer reef fell by 30% between 2016 and 2018, driven by bleaching [3].",
                            {"hughes2018", "baird2020"});
    CheckResult made = result(said, Verdict::needsReview, {CheckCore::Issue::numberMismatch});
    made.judgment.signals = CheckCore::JudgmentSignals{};
    made.judgment.signals->missingNumbers = {"30%"};
    made.judgment.evidence = candidate("hughes2018", paragraph(12, passage, 4));
    made.candidates = {candidate("hughes2018", paragraph(13, "Recovery was slow on inshore reefs.", 5))};
    made.references = {Reference{.key = "hughes2018", .title = "Global warming transforms coral reef assemblages"},
                       Reference{.key = "baird2020", .title = "Coral bleaching---a review"}};
    auto run = makeRun({said});
    run->handle(CheckEvent::Judged{0, made});
    return run;
}

TEST(CompareScreenshots, WideAndNarrowLightAndDarkEnglishAndArabic) {
    const std::string passage =
        "Between 2016 and 2018 coral cover on the outer reef fell by 28% as repeated bleaching killed "
        "heat-sensitive species.";
    for (const auto& [language, code] :
         {std::pair{AppLanguage::Case::en, "en"}, std::pair{AppLanguage::Case::ar, "ar"}}) {
        UILanguage::replace(UILanguage::State::make(language, false, {}));
        applyInterfaceLanguage(language);
        for (const char* appearance : {"light", "dark"}) {
            applyAppearance(appearance);
            for (const auto& [layout, width] : {std::pair{"wide", 1240}, std::pair{"narrow", 560}}) {
                SCOPED_TRACE(std::string(code) + " " + appearance + " " + layout);
                Screen screen(sampleRun(passage), width);
                screen.view->resize(width, 1000);
                screen.open(0);
                EXPECT_EQ(screen.view->sideBySide(), std::string(layout) == "wide");
                saveShot(*screen.view, std::string(layout) + "." + appearance + "." + code);
            }
        }
    }
    UILanguage::replace(UILanguage::State::make(AppLanguage::Case::en, false, {}));
    applyInterfaceLanguage(AppLanguage::Case::en);
    applyAppearance("system");
}

TEST(CompareScreenshots, AnArabicPassageIsRightAlignedInALeftToRightWindow) {
    const std::string arabic = "انخفض الغطاء المرجاني بنسبة 30% بين عامي 2016 و2018 بسبب الابيضاض المتكرر.";
    Screen screen(sampleRun(arabic), 1240);
    screen.open(0);
    ASSERT_EQ(screen.view->layoutDirection(), Qt::LeftToRight);
    auto* passage = screen.find<MarkedText>("ui.compare.passage");
    ASSERT_NE(passage, nullptr);
    EXPECT_EQ(passage->toPlainText().toStdString(), arabic);
    EXPECT_EQ(passage->document()->defaultTextOption().textDirection(), Qt::RightToLeft);
    // The first line starts at the right edge.
    QCoreApplication::processEvents();
    const QTextBlock block = passage->document()->firstBlock();
    const QTextLine line = block.layout()->lineAt(0);
    EXPECT_GT(line.naturalTextRect().right(), passage->viewport()->width() - 4);
    saveShot(*screen.view, "arabic-passage.ltr");
}

}  // namespace
}  // namespace QuorlatCheck
