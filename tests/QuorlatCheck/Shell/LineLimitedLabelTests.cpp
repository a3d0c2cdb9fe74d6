// A label of at most a few wrapped lines: a long text shows its first lines
// whole, the last one cut short with "…", and the label is as tall as the
// lines it shows.
#include <gtest/gtest.h>

#include <QFontMetrics>

#include "QuorlatCheck/Shell/ContentText.h"
#include "QuorlatCheck/Shell/LineLimitedLabel.h"

namespace QuorlatCheck {
namespace {

const char* const kLong =
    "A paginated journal article, an enumerated journal article, a reference to an entire issue, a monograph "
    "(whole book), a monograph or whole book in a series, a divisible book such as an anthology or compilation "
    "followed by the same example, however we only output the series if the volume number is given.";

TEST(LineLimitedLabel, ShowsTheFirstLinesWholeAndCutsTheLastWithAnEllipsis) {
    struct Case {
        std::string name;
        std::string text;
        int limit;
        int lines;
        bool cut;
    };
    const std::vector<Case> cases{
        {"short", "A short sentence [1].", 3, 1, false},
        {"long, three lines", kLong, 3, 3, true},
        {"long, two lines", kLong, 2, 2, true},
        {"right to left", std::string(20, ' ') + "\u05D4\u05DE\u05D7\u05E7\u05E8 \u05DE\u05E8\u05D0\u05D4 "
                              "\u05E9\u05D4\u05EA\u05D5\u05E6\u05D0\u05D5\u05EA \u05D7\u05D6\u05E7\u05D5\u05EA "
                              "\u05D9\u05D5\u05EA\u05E8 \u05DE\u05DB\u05E4\u05D9 \u05E9\u05E0\u05D7\u05E9\u05D1 "
                              "\u05D1\u05E2\u05D1\u05E8 \u05D5\u05D4\u05DF \u05E0\u05E9\u05DE\u05E8\u05D5\u05EA "
                              "\u05D2\u05DD \u05DC\u05D0\u05D7\u05E8 \u05E9\u05E0\u05D9\u05DD "
                              "\u05E8\u05D1\u05D5\u05EA \u05D1\u05DB\u05DC \u05D4\u05DE\u05E7\u05E8\u05D9\u05DD "
                              "\u05E9\u05E0\u05D1\u05D3\u05E7\u05D5 \u05D5\u05D1\u05DB\u05DC "
                              "\u05D4\u05D0\u05D5\u05DB\u05DC\u05D5\u05E1\u05D9\u05D5\u05EA.",
         3, 3, true},
    };
    for (const Case& c : cases) {
        LineLimitedLabel label(c.limit);
        setContentText(label, c.text);
        label.setFixedWidth(c.name == "right to left" ? 160 : 300);
        const QStringList lines = label.linesShown(label.contentsRect().width());
        ASSERT_EQ(lines.size(), c.lines) << c.name;
        EXPECT_EQ(lines.back().endsWith(QChar(0x2026)), c.cut) << c.name;
        // The text's start is what a reader sees first, never a line cut
        // in half above it.
        EXPECT_TRUE(QString::fromStdString(c.text).trimmed().startsWith(lines.front().left(10))) << c.name;
        for (const QString& line : lines)
            EXPECT_LE(label.fontMetrics().horizontalAdvance(line), label.contentsRect().width()) << c.name;
        EXPECT_EQ(label.heightForWidth(label.width()), c.lines * label.fontMetrics().lineSpacing()) << c.name;
        // The whole text stays the label's text, for the accessibility tree.
        EXPECT_EQ(label.text().toStdString(), c.text) << c.name;
    }
}

}  // namespace
}  // namespace QuorlatCheck
