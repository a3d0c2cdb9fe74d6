// Journal matching on real names: the abbreviated and full IEEE journal
// names that texlive-publishers ships as BibTeX string macros, paired by
// macro name.

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

#include <gtest/gtest.h>

#include "ReferenceHealth/ReferenceText/ReferenceText.h"

namespace RT = ReferenceHealth::ReferenceText;

namespace {

const std::filesystem::path ieeeFolder = "/usr/share/texlive/texmf-dist/bibtex/bib/ieeetran";

// The @STRING{NAME = "value"} macros of a file. Just enough of BibTeX for
// these two files: quoted values with balanced braces, no concatenation.
std::map<std::string, std::string> stringMacros(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::map<std::string, std::string> macros;
    std::size_t at = 0;
    while ((at = text.find("@STRING{", at)) != std::string::npos) {
        at += 8;
        std::size_t equals = text.find('=', at);
        if (equals == std::string::npos) break;
        std::string name = text.substr(at, equals - at);
        name.erase(name.find_last_not_of(" \t") + 1);
        std::size_t open = text.find('"', equals);
        if (open == std::string::npos) break;
        int depth = 0;
        std::size_t k = open + 1;
        for (; k < text.size(); ++k) {
            if (text[k] == '{')
                ++depth;
            else if (text[k] == '}')
                --depth;
            else if (text[k] == '"' && depth == 0)
                break;
        }
        macros[name] = text.substr(open + 1, k - open - 1);
        at = k;
    }
    return macros;
}

TEST(IEEEJournalNames, AbbreviatedAndFullNamesAreTheSameJournal) {
    const auto abbreviated = stringMacros(ieeeFolder / "IEEEabrv.bib");
    const auto full = stringMacros(ieeeFolder / "IEEEfull.bib");
    if (abbreviated.empty() || full.empty()) GTEST_SKIP() << "texlive-publishers is not installed";

    std::size_t pairs = 0, matched = 0;
    std::string misses;
    for (const auto& [name, shortName] : abbreviated) {
        auto found = full.find(name);
        if (found == full.end()) continue;
        ++pairs;
        if (RT::sameJournal(shortName, found->second)) {
            ++matched;
        } else {
            misses += "  " + name + ": " + shortName + " / " + found->second + "\n";
        }
    }
    ASSERT_GT(pairs, 200u);
    const double share = static_cast<double>(matched) / static_cast<double>(pairs);
    RecordProperty("pairs", static_cast<int>(pairs));
    RecordProperty("matched", static_cast<int>(matched));
    EXPECT_GE(share, 0.95) << matched << " of " << pairs << " pairs matched; not matched:\n" << misses;
}

TEST(IEEEJournalNames, JournalsWithASharedPrefixAreDifferent) {
    struct Case {
        std::string a, b;
    };
    const std::vector<Case> cases{
        {"Cell", "Cell Reports Medicine"},
        {"IEEE Trans. Robot.", "IEEE Transactions on Robotics and Automation Letters in Practice"},
        {"Nature", "Nature Reviews Molecular Cell Biology"},
        {"IEEE Access", "IEEE Transactions on Aerospace and Electronic Systems"},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(RT::sameJournal(c.a, c.b)) << c.a << " / " << c.b;
        EXPECT_FALSE(RT::sameJournal(c.b, c.a)) << c.b << " / " << c.a;
    }
}

}  // namespace
