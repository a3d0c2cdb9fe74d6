// highlight: the compare screen's marks of a sentence and a passage.
#include <gtest/gtest.h>

#include "tests/Support/ProbeRunner.h"

using ProbeRunner::quote;
using ProbeRunner::run;

TEST(ProbeHighlight, PrintsBothTextsMarksInCharacterRanges) {
    const auto r = run(quote(ProbeRunner::probePath()) + " highlight --sentence " +
                       quote("Yields rose 12% and 15% in caf\u00E9s") + " --passage " +
                       quote("Yields in the cafe rose 12% overall"));
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, R"({"passage":{"missingNumbers":[],"numbers":[[24,27]],"terms":[[0,6],[14,18],[19,23]]},)"
                     R"("sentence":{"missingNumbers":[[20,23]],"numbers":[[12,15]],"terms":[[0,6],[7,11],[27,32]]}})"
                     "\n");
    EXPECT_EQ(run(quote(ProbeRunner::probePath()) + " highlight --sentence x 2>/dev/null").status, 2);
}
