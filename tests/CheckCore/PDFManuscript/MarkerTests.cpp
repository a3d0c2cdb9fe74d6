// Citation markers of PDF manuscripts: number lists, brackets, labels,
// superscripts, narrative and parenthetical author-year citations.
#include <gtest/gtest.h>

#include "CheckCore/PDFManuscript/JSONForms.h"
#include "CheckCore/PDFManuscript/PDFManuscript.h"
#include "QuorlatSupport/Unicode.h"

using CheckCore::PDFManuscript;
using ReferenceHealth::ReferenceItem;

namespace {

ReferenceItem item(std::string key, std::string raw) {
    ReferenceItem i;
    i.key = std::move(key);
    i.raw = std::move(raw);
    return i;
}

// Items keyed [1]...[n] with distinct first authors.
struct Numbered {
    std::vector<PDFManuscript::ItemKeys> items;
    PDFManuscript::NumberKeys byNumber;
    explicit Numbered(const std::vector<int>& numbers) {
        const char* names[] = {"Adams",  "Baker",  "Clark",  "Davis", "Evans",
                               "Fisher", "Garcia", "Harris", "Irwin", "Jones"};
        for (int n : numbers) {
            std::string key = "[" + std::to_string(n) + "]";
            items.emplace_back(item(key, key + " " + names[(n - 1) % 10] + ", P. A study of things. Journal 3, 2001."));
            byNumber[n] = key;
        }
    }
    std::vector<PDFManuscript::Found> find(const std::string& text, bool superscripts = false) const {
        return PDFManuscript::findMarkers(text, items, byNumber, {}, superscripts);
    }
};

std::vector<std::string> keysOf(const PDFManuscript::Found& f) {
    std::vector<std::string> keys;
    for (const auto& w : f.works) keys.push_back(w.key);
    return keys;
}

std::string textOf(const std::string& text, const PDFManuscript::Found& f) {
    icu::UnicodeString u = QuorlatSupport::toUnicode(text);
    return QuorlatSupport::toUTF8(u.tempSubString(f.start, f.end - f.start));
}

TEST(PDFMarkerNumbers, ListsRangesAndMalformedBodies) {
    struct Case {
        std::string body;
        std::vector<std::int64_t> numbers;
    } cases[] = {
        {"3", {3}},
        {"3–5", {3, 4, 5}},
        {"1, 4-6; 9", {1, 4, 5, 6, 9}},
        {"2, 2", {2, 2}},
        {"1⸴3", {1, 3}},
        {"5–3", {}},   // backwards
        {"1–60", {}},  // spans more than 50
        {"1–51", std::vector<std::int64_t>(51)},
        {"1-2-3", {}},  // three sub-pieces
        {"4a", {}},
        {",,7,", {7}},  // empty pieces dropped
    };
    for (std::int64_t i = 0; i < 51; ++i) cases[7].numbers[i] = i + 1;
    for (const Case& c : cases)
        EXPECT_EQ(PDFManuscript::numbers(QuorlatSupport::toUnicode(c.body)), c.numbers) << c.body;
    EXPECT_EQ(QuorlatSupport::toUTF8(PDFManuscript::plainDigits(QuorlatSupport::toUnicode("¹² ⁻¹⁵⸴x"))), "12-15,x");
}

TEST(PDFMarkers, BracketedNumbersResolveRangesAndPlaceholders) {
    Numbered ten({1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
    auto found = ten.find("Shown before [3–5] and [5–3] and [1–60], and again [2, 2] here.");
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(keysOf(found[0]), (std::vector<std::string>{"[3]", "[4]", "[5]"}));
    EXPECT_EQ(keysOf(found[1]), (std::vector<std::string>{"[2]"}));
    EXPECT_EQ(found[0].style, PDFManuscript::Style::numeric);

    Numbered nine({1, 2, 3, 4, 5, 6, 7, 8, 9});
    EXPECT_TRUE(nine.find("As in [12].").empty());

    Numbered gap({1, 2, 4});
    auto placeholder = gap.find("See [3] and [3, 4].");
    ASSERT_EQ(placeholder.size(), 2u);
    EXPECT_EQ(keysOf(placeholder[0]), (std::vector<std::string>{"[3]"}));
    EXPECT_EQ(placeholder[0].unresolved, (std::vector<std::string>{"3"}));
    EXPECT_FALSE(placeholder[0].works[0].embedded);
    EXPECT_EQ(placeholder[1].unresolved, (std::vector<std::string>{"3"}));

    auto located = ten.find("Proved in [3, p. 12].");
    ASSERT_EQ(located.size(), 1u);
    EXPECT_EQ(located[0].works[0].locator, "p. 12");

    // Without a numbered list no bracket is a marker.
    EXPECT_TRUE(PDFManuscript::findMarkers("See [3].", {}, {}, {}, true).empty());
}

TEST(PDFMarkers, AuthorPhraseBeforeSingleNumberIsNarrative) {
    Numbered ten({1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
    const std::string text = "As Garcia et al. [7] showed, and as Garcia [7, 8] did too.";
    auto found = ten.find(text);
    ASSERT_EQ(found.size(), 2u);
    EXPECT_TRUE(found[0].narrative);
    EXPECT_EQ(textOf(text, found[0]), "Garcia et al. [7]");
    EXPECT_FALSE(found[1].narrative);
    EXPECT_EQ(textOf(text, found[1]), "[7, 8]");
    // The phrase must name the item's first author.
    auto other = ten.find("As Baker [7] showed.");
    ASSERT_EQ(other.size(), 1u);
    EXPECT_FALSE(other[0].narrative);
}

TEST(PDFMarkers, BracketLabelsResolveThroughTheLabelTable) {
    std::vector<PDFManuscript::ItemKeys> items{
        PDFManuscript::ItemKeys(item("[Knu84]", "[Knu84] Knuth, D. The TeXbook. 1984."))};
    PDFManuscript::LabelKeys byLabel{{"Knu84", "[Knu84]"}};
    auto found = PDFManuscript::findMarkers("See [Knu84; Lam94] and [Lam94].", items, {}, byLabel, false);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(keysOf(found[0]), (std::vector<std::string>{"[Knu84]"}));
    EXPECT_EQ(found[0].unresolved, (std::vector<std::string>{"Lam94"}));
}

TEST(PDFMarkers, SuperscriptsAndWhatIsNotOne) {
    Numbered twelve({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12});
    struct Case {
        std::string text;
        std::vector<std::string> keys;  // empty: no marker
    } cases[] = {
        {"This was measured¹². Then more.", {"[12]"}},
        {"Values near 5¹², as reported.", {"[12]"}},
        {"It was shown.¹⁻³ Next.", {"[1]", "[2]", "[3]"}},
        {"A variable x² grows.", {}},
        {"An area of 4 cm² was used.", {}},
        {"A dose of 10⁵ cells.", {}},
        {"Seen in word ¹ later on.", {}},  // after a space, then lower case, no author phrase
        {"¹ At the very start.", {}},
        {"Shown here¹word glued.", {}},
        {"Shown here¹pp. 4 glued.", {"[1]"}},  // a page locator lets it touch the word
        {"Values rose by 20%³, then fell.", {"[3]"}},
    };
    for (const Case& c : cases) {
        auto found = twelve.find(c.text, true);
        if (c.keys.empty()) {
            EXPECT_TRUE(found.empty()) << c.text;
        } else {
            ASSERT_EQ(found.size(), 1u) << c.text;
            EXPECT_EQ(keysOf(found[0]), c.keys) << c.text;
            EXPECT_EQ(found[0].style, PDFManuscript::Style::superscript);
        }
    }
    EXPECT_TRUE(twelve.find("This was measured¹². Then.", false).empty());
    auto located = twelve.find("Shown here¹pp. 4 glued.", true);
    ASSERT_EQ(located.size(), 1u);
    EXPECT_EQ(located[0].works[0].locator, "pp. 4");
}

struct AuthorYear {
    std::vector<PDFManuscript::ItemKeys> items;
    AuthorYear() {
        items.emplace_back(item("smith-a", "Smith, J., Brown, K., and Lee, M. 2019a. Deep roots. Nature 1."));
        items.emplace_back(item("smith-b", "Smith, J. 2019b. Shallow roots. Science 2."));
        items.emplace_back(item("vdberg", "van den Berg, H. and Müller, A. 2010. Rivers. Water 3."));
    }
    std::vector<PDFManuscript::Found> find(const std::string& text) const {
        return PDFManuscript::findMarkers(text, items, {}, {}, false);
    }
};

TEST(PDFMarkers, NarrativeAuthorYearCitations) {
    AuthorYear ay;
    const std::string text = "Berg and Muller (2010) disagreed with Smith et al. (2019) and Smith (2019b, 2021).";
    auto found = ay.find(text);
    ASSERT_EQ(found.size(), 3u);
    EXPECT_EQ(keysOf(found[0]), (std::vector<std::string>{"vdberg"}));  // folded: ü matches u
    EXPECT_TRUE(found[0].narrative);
    EXPECT_EQ(textOf(text, found[0]), "Berg and Muller (2010)");
    EXPECT_EQ(keysOf(found[1]), (std::vector<std::string>{"smith-a"}));
    EXPECT_EQ(keysOf(found[2]), (std::vector<std::string>{"smith-b"}));
    EXPECT_TRUE(found[2].unresolved.empty());

    auto unknown = ay.find("Jones (2001, 2002b) did it.");
    ASSERT_EQ(unknown.size(), 1u);
    EXPECT_TRUE(unknown[0].works.empty());
    EXPECT_EQ(unknown[0].unresolved, (std::vector<std::string>{"Jones 2001"}));
}

TEST(PDFMarkers, ParentheticalAuthorYearCitations) {
    AuthorYear ay;
    const std::string text =
        "Roots matter (see Smith 2019b; Smith et al. 2019a, p. 4; 2020) and (Jones 2001) but (in 2019 only).";
    auto found = ay.find(text);
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(keysOf(found[0]), (std::vector<std::string>{"smith-b", "smith-a"}));
    EXPECT_EQ(found[0].works[0].locator, "p. 4");
    EXPECT_FALSE(found[0].narrative);
    EXPECT_TRUE(found[1].works.empty());  // recognised, not resolved
    EXPECT_EQ(found[1].unresolved, (std::vector<std::string>{"Jones 2001"}));

    // Text inside a bracket taken as a number is not read again.
    Numbered two({1, 2});
    auto numbered = PDFManuscript::findMarkers("As shown [1, 2].", two.items, two.byNumber, {}, false);
    ASSERT_EQ(numbered.size(), 1u);
    EXPECT_EQ(numbered[0].style, PDFManuscript::Style::numeric);
}

TEST(PDFMarkerRecord, JSONFormRoundTrips) {
    PDFManuscript::Marker m{4, "Smith (2019)", PDFManuscript::Style::authorYear, {"smith"}, {}, true};
    QuorlatSupport::Json j = toJSON(m);
    EXPECT_EQ(j["style"], "author_year");
    EXPECT_EQ(j.size(), 6u);
    EXPECT_EQ(QuorlatSupport::fromJSON<PDFManuscript::Marker>(j), m);
    j.erase("narrative");
    EXPECT_THROW(QuorlatSupport::fromJSON<PDFManuscript::Marker>(j), QuorlatSupport::JsonError);
}

}  // namespace

// Items of an author-year list for the citation forms below.
struct Forms {
    std::vector<PDFManuscript::ItemKeys> items;
    Forms() {
        const std::vector<std::pair<std::string, std::string>> list = {
            {"adams06", "Adams, A., Baker, B., van der Berg, C., and Cole, D. 2006. Trees. J 1."},
            {"adams08", "Adams, A., Baker, B., van der Berg, C., and Cole, D. 2008. More trees. J 2."},
            {"dunn", "Dunn, E. 1980. Measures. Springer."},
            {"su", "Su, F., Wang, G., and Fan, H. 2004. Sampling. J 3."},
            {"evans05", "Evans, I. 2005. A package. J 4."},
            {"evans07", "Evans, I. 2007. Another package. J 5."},
            {"adamscole", "Adams, A. and Cole, D. 2015. Pairs. J 6."},
            {"adamsfour", "Adams, A., Baker, B., Dunn, E., and Cole, D. 2015. Fours. J 7."},
            {"stata", "StataCorp. 2017. Stata Statistical Software. College Station."},
            {"ibm", "IBM Corp. 2017. SPSS Statistics. Armonk."},
            {"cole-a", "Cole, D. 2000a. First. J 8."},
            {"cole-b", "Cole, D. 2000b. Second. J 9."},
            {"landau", "Landau, L. D. and E. M. Lifshitz. 1980\u20131981. Statistical Physics. Oxford."},
        };
        for (const auto& [key, raw] : list) items.emplace_back(item(key, raw));
    }
};

TEST(PDFMarkers, CitationFormsWithNotesLocatorsAndTies) {
    Forms forms;
    Numbered numbered({1, 2, 3, 11, 28});
    struct Case {
        std::string text;
        bool numeric;  // read against the numbered list
        std::vector<std::string> keys;
        std::optional<std::string> locator;
    };
    const std::vector<Case> cases = {
        {"Done (e.g., in the X package, Adams, Baker, van der Berg, and Cole 2006, 2008).",
         false,
         {"adams06", "adams08"},
         std::nullopt},
        {"It holds (Theorem 1.5.4, Dunn, 1980).", false, {"dunn"}, std::nullopt},
        {"Sampled (see e.g., Su, Wang, and Fan 2004).", false, {"su"}, std::nullopt},
        {"Fitted (using package Y, Evans, 2005, 2007).", false, {"evans05", "evans07"}, std::nullopt},
        {"As set [Adams and Cole 2015] in brackets.", false, {"adamscole"}, std::nullopt},
        {"Pairs (Adams and Cole 2015) agree.", false, {"adamscole"}, std::nullopt},
        {"Run in SPSS (IBM Corp. 2017).", false, {"ibm"}, std::nullopt},
        {"Run in Stata (StataCorp 2017).", false, {"stata"}, std::nullopt},
        {"As Cole (2000b) found.", false, {"cole-b"}, std::nullopt},
        {"For example Dunn (1980) measured it.", false, {"dunn"}, std::nullopt},
        {"See also (Landau and Lifshitz, 1980\u20131981) on it.", false, {"landau"}, std::nullopt},
        {"See [11, 2.5.16] for the proof.", true, {"[11]"}, "2.5.16"},
        {"See [28, §13.1] for the proof.", true, {"[28]"}, "§13.1"},
        {"See [3, p. 12] for the proof.", true, {"[3]"}, "p. 12"},
    };
    for (const Case& c : cases) {
        auto found = c.numeric ? numbered.find(c.text) : PDFManuscript::findMarkers(c.text, forms.items, {}, {}, false);
        ASSERT_EQ(found.size(), 1u) << c.text;
        EXPECT_EQ(keysOf(found[0]), c.keys) << c.text;
        EXPECT_EQ(found[0].works.front().locator, c.locator) << c.text;
    }
    // A name begins a word: "le" at the end of "example" is no particle.
    const std::string example = "For example Dunn (1980) measured it.";
    EXPECT_EQ(textOf(example, PDFManuscript::findMarkers(example, forms.items, {}, {}, false).at(0)), "Dunn (1980)");
}

TEST(PDFMarkers, CodeIndexesAndConsoleOutputAreNoMarkers) {
    // An author-year list, numbered by position, and a list that prints its
    // numbers.
    std::vector<PDFManuscript::ItemKeys> unnumbered;
    PDFManuscript::NumberKeys byPosition;
    for (int n = 1; n <= 3; ++n) {
        unnumbered.emplace_back(item("ref-" + std::to_string(n), "Author" + std::to_string(n) + ", A. 2001. A study."));
        byPosition[n] = "ref-" + std::to_string(n);
    }
    Numbered numbered({1, 2, 3});
    struct Case {
        std::string text;
        std::size_t inAuthorYear, inNumbered;
    };
    const std::vector<Case> cases = {
        {"R> mean(x) [1] 0.25 and then more text.", 0, 0},
        {"R> levels(f) [1] \"a\" \"b\" are the levels.", 0, 0},
        {"R> is.na(y) [1] TRUE as expected here.", 0, 0},
        {"The first element x[1] is the smallest.", 0, 1},
        {"R> seq(start(Nile)[1], end(Nile)[1], 1/4) gives the dates.", 0, 2},
        {"A list element m[[2]] holds the fit.", 0, 0},
        {"Coefficients beta_[3] are shown.", 0, 0},
        {"As Lamport[2] shows, it works.", 0, 1},
        {"As shown in [1] the method works.", 1, 1},
        {"As shown by Adams et al.[2] the method works.", 1, 1},
        {"As shown [3], the method works.", 1, 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PDFManuscript::findMarkers(c.text, unnumbered, byPosition, {}, false).size(), c.inAuthorYear)
            << c.text;
        EXPECT_EQ(numbered.find(c.text).size(), c.inNumbered) << c.text;
    }
}
