#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ReferenceHealth/ReferenceText/ReferenceText.h"

namespace RT = ReferenceHealth::ReferenceText;

namespace {

TEST(Surname, ReadsTheFamilyNameInComparisonForm) {
    struct Case {
        std::string name;
        std::optional<std::string> expected;
    };
    const std::vector<Case> cases{
        {"Ludwig van Beethoven", "van beethoven"},
        {"Beethoven, L. van", "beethoven"},
        {"van Beethoven, Ludwig", "van beethoven"},
        {"Jean de la Fontaine", "de la fontaine"},
        {"J. A. Smith", "smith"},
        {"Smith JA", "smith"},
        {"Smith J. A.", "smith j"},
        {"Martin Luther King Jr.", "king"},
        {"Martin Luther King, Jr.", "martin luther king"},
        {"Jr., Smith", "smith"},
        {"Garc\u00EDa M\u00E1rquez, Gabriel", "garcia marquez"},
        {"O'Brien, P.", "obrien"},
        {"\\\"{O}zt\\\"{u}rk", "ozturk"},
        {"M\u00A8uller, K.", "muller"},
        {"M\u00FCller, K.", "muller"},
        {"<i>Smith</i>, J.", "smith"},
        {"Madonna", "madonna"},
        {"  Ada \n Lovelace ", "lovelace"},
        {"others", std::nullopt},
        {"Others", std::nullopt},
        {"et al.", std::nullopt},
        {"Et al", std::nullopt},
        {"", std::nullopt},
        {"   ", std::nullopt},
        {", John", ""},
        {"Zhang Wei", "wei"},
        {"WANG J", "wang"},
        {"LI J", "j"},
        {"\u0418\u0432\u0430\u043D\u043E\u0432, \u0418.", "\u0438\u0432\u0430\u043D\u043E\u0432"},
    };
    for (const auto& c : cases) EXPECT_EQ(RT::surname(c.name), c.expected) << "[" << c.name << "]";
}

TEST(IsInitials, RecognisesInitialsTokens) {
    const std::vector<std::string> initials{"J.", "J.A.", "J.-P.", "JA", "JAM", "j.", "A", "J.,", ";J.;", "\u00C9."};
    const std::vector<std::string> notInitials{"JAMA", "Jr.", "Li", "J-P", "ABCDEFG", "", ",", "1.", "J.A.B.C.", "al."};
    for (const auto& t : initials) EXPECT_TRUE(RT::isInitials(t)) << t;
    for (const auto& t : notInitials) EXPECT_FALSE(RT::isInitials(t)) << t;
}

TEST(HasNonLatinLetters, SeparatesLatinFromOtherScripts) {
    for (const std::string t : {"M\u00FCller", "Dvo\u0159\u00E1k", "Nguy\u1EC5n", "123 -.,", "", "\u0250"})
        EXPECT_FALSE(RT::hasNonLatinLetters(t)) << t;
    for (const std::string t :
         {"\u0418\u0432\u0430\u043D\u043E\u0432",
          "\u03A0\u03B1\u03C0\u03B1\u03B4\u03CC\u03C0\u03BF\u03C5\u03BB\u03BF\u03C2", "\u738B", "Smith \u738B"})
        EXPECT_TRUE(RT::hasNonLatinLetters(t)) << t;
}

TEST(SameSurname, ComparesFamilyNameForms) {
    struct Case {
        std::string a, b;
        std::optional<bool> expected;
    };
    const std::vector<Case> cases{
        {"van beethoven", "beethoven", true},
        {"garcia marquez", "garcia", true},
        {"vanderberg", "van der berg", true},
        {"smith", "smith", true},
        {"smith", "smyth", false},
        {"li", "lee", false},
        {"muller", "mullerschmidt", true},
        {"wang j", "wang", false},
        {"de la fontaine", "de la rosa", false},  // shared tokens are particles only
        {"zhang", "\u5F20", std::nullopt},
        {"", "smith", std::nullopt},
        {"smith", "", std::nullopt},
        {"\u5F20", "\u5F20", true},
    };
    for (const auto& c : cases) EXPECT_EQ(RT::sameSurname(c.a, c.b), c.expected) << c.a << " / " << c.b;
}

}  // namespace
