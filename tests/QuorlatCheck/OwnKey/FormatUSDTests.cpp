// Amounts of money as the interface shows them.

#include <gtest/gtest.h>

#include "QuorlatCheck/App/Localization.h"
#include "QuorlatCheck/OwnKey/FormatUSD.h"

using namespace QuorlatCheck;

// Amounts under half a cent (0.004 and 0.0049) show the localized under-a-cent text. 0.005 rounds
// up to $0.01, and zero still shows $0.00. de_DE puts the symbol after the amount, with a no-break
// space.
TEST(FormatUSD, InTheInterfaceLocale) {
    struct Case {
        double amount;
        const char* locale;
        std::string text;
    } cases[] = {
        {0.004, "en_US", localized("ownkey.cost.under_cent")},
        {0.0049, "de_DE", localized("ownkey.cost.under_cent")},
        {0.005, "en_US", "$0.01"},
        {0, "en_US", "$0.00"},
        {1234.5, "en_US", "$1,234.50"},
        {5, "de_DE", "5,00\u00a0$"},
        {-1, "en_US", "-$1.00"},
    };
    // Makes sure the under-a-cent text is a real table entry and not the key itself, so that the
    // first two cases test an actual text.
    ASSERT_NE(localized("ownkey.cost.under_cent"), "ownkey.cost.under_cent") << "the text is in the table";
    for (const Case& c : cases) EXPECT_EQ(formatUSD(c.amount, c.locale), c.text) << c.amount << " " << c.locale;
}
