#include "QuorlatCheck/Language/UILanguage.h"

#include <gtest/gtest.h>

using namespace QuorlatCheck;
using C = AppLanguage::Case;

TEST(UILanguage, TheLocaleKeepsTheUsersRegionWhenItIsOfTheSameLanguage) {
    struct Case {
        const char* name;
        AppLanguage language;
        bool preferringCurrent;
        UILanguage::Platform platform;
        const char* expected;
    };
    const Case cases[] = {
        {"Swiss current locale, preferred", C::de, true, {"de_CH.UTF-8", {"en-US"}}, "de-CH"},
        {"Swiss current locale, not preferred", C::de, false, {"de_CH", {"fr-FR", "de-AT", "de"}}, "de-AT"},
        {"no German anywhere", C::de, true, {"en_US.UTF-8", {"en-US", "en"}}, "de"},
        {"C locale", C::ja, true, {"C", {}}, "ja"},
        {"traditional Chinese in Hong Kong", C::zhHant, true, {"zh_HK", {}}, "zh-HK"},
        {"Portuguese of Portugal is not Brazilian", C::ptBR, true, {"pt_PT", {"pt-PT", "pt-BR"}}, "pt-BR"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const UILanguage::State state = UILanguage::State::make(c.language, c.preferringCurrent, c.platform);
        EXPECT_EQ(state.language, c.language);
        EXPECT_EQ(state.locale, c.expected);
        EXPECT_EQ(state.table, UILanguage::tableFor(c.language));
    }
}

TEST(UILanguage, ReplacingTheStateChangesWhatEveryReaderCopies) {
    const UILanguage::State before{UILanguage::language(), UILanguage::table(), UILanguage::locale()};
    UILanguage::replace(UILanguage::State::make(C::ar, false, {}));
    EXPECT_EQ(UILanguage::language(), C::ar);
    EXPECT_EQ(UILanguage::locale(), "ar");
    EXPECT_EQ(UILanguage::table(), UILanguage::tableFor(C::ar));
    UILanguage::replace(before);
    EXPECT_EQ(UILanguage::language(), before.language);
}
