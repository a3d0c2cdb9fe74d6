// Reference-text functions on the hot paths of the health run, the
// reference-list splitter and the PDF manuscript reader, and the journal
// abbreviation search on long names (target: well under 10 ms for a 12-word
// name against a 28-word name).

#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "ReferenceHealth/RawReference/RawReference.h"
#include "ReferenceHealth/ReferenceText/ReferenceText.h"
#include "ReferenceHealth/ReferenceText/Similarity.h"

namespace RT = ReferenceHealth::ReferenceText;
namespace Sim = ReferenceHealth::Similarity;

namespace {

const std::vector<std::string> references{
    "[1] K. He, X. Zhang, S. Ren, and J. Sun, \u201CDeep residual learning for image recognition,\u201D in Proc. "
    "IEEE Conf. Comput. Vis. Pattern Recognit., 2016, pp. 770\u2013778, doi: 10.1109/CVPR. 2016.90.",
    "Alpha, A., & Beta, B. (2019). Learning to rank references. Journal of Tests, 3(2), 1-10. "
    "https://doi.org/10.1000/xyz123",
    "12. M \u00A8 uller K, Ru \u02C7 zi \u02C7 cka P. Spectral methods for graphs. Phys. Rev. Lett. 2001;86:5188.",
    "A. Alpha and B. Beta, Learning to rank references, Journal of Tests 12 (2019)",
};

// Every short word abbreviates every full word but the last short word
// places nowhere: the plain depth-first search must try every placement.
std::vector<std::string> hardShort(std::size_t n) {
    // The caller must pass n of at least 1, because n - 1 is unsigned. With n = 12 the result is
    // eleven "a" words followed by "zz".
    std::vector<std::string> words(n - 1, "a");
    words.push_back("zz");
    return words;
}

// All 28 full words are the same "aa", so each leading "a" has 28 candidate places. DoNotOptimize
// keeps the discarded result from letting the call be optimised away.
void BM_AbbreviatesHard12Against28(benchmark::State& state) {
    const auto shortWords = hardShort(12);
    const std::vector<std::string> fullWords(28, "aa");
    for (auto _ : state) benchmark::DoNotOptimize(RT::abbreviates(shortWords, fullWords));
}
BENCHMARK(BM_AbbreviatesHard12Against28)->Unit(benchmark::kMicrosecond);

void BM_SameJournalLong12Against28(benchmark::State& state) {
    // The full name uses "Research" twice and "and" twice, so the abbreviations "Res." and the
    // joining words have more than one candidate place in it.
    const std::string shortName = "Int. J. Adv. Res. Comput. Sci. Softw. Eng. Appl. Syst. Manag. Technol.";
    const std::string fullName =
        "International Journal of Advanced Research in Computer Science and Software Engineering with "
        "Applications to Systems Management and Technology Education Policy Research Reviews Letters "
        "Communications Reports Studies Notes Methods Advances Perspectives Trends Frontiers Horizons";
    for (auto _ : state) benchmark::DoNotOptimize(RT::sameJournal(shortName, fullName));
}
BENCHMARK(BM_SameJournalLong12Against28)->Unit(benchmark::kMicrosecond);

// One iteration times two calls. The first pairs word-by-word abbreviations; the second pairs an
// all-capitals acronym with a name that holds "of the" between its capitalised words.
void BM_SameJournalTypical(benchmark::State& state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(RT::sameJournal("Phys. Rev. Lett.", "Physical Review Letters"));
        benchmark::DoNotOptimize(RT::sameJournal("PNAS", "Proceedings of the National Academy of Sciences"));
    }
}
BENCHMARK(BM_SameJournalTypical);

void BM_FoldASCII(benchmark::State& state) {
    // This is an ASCII-only baseline for the Unicode case below, with a title of similar length.
    const std::string title = "Deep Residual Learning for Image Recognition and Other Tasks";
    for (auto _ : state) benchmark::DoNotOptimize(RT::fold(title));
}
BENCHMARK(BM_FoldASCII);

void BM_FoldUnicode(benchmark::State& state) {
    // The title holds letters with no plain base-plus-accent form (Ł, ß, Æ), accented letters,
    // curly quotes and the fi ligature.
    const std::string title = "\u0141\u00F3d\u017A Stra\u00DFe \u00C6sop M\u00FCller \u201CQuoted\u201D \uFB01nancial";
    for (auto _ : state) benchmark::DoNotOptimize(RT::fold(title));
}
BENCHMARK(BM_FoldUnicode);

void BM_TitleKeyLaTeX(benchmark::State& state) {
    // The title holds a RETRACTED: prefix, braces around single capitals, a LaTeX umlaut escape
    // inside braces, a double-hyphen dash and an \emph command.
    const std::string title = "RETRACTED: {D}eep {L}earning for {M}\\\"{u}ller--{L}yer \\emph{Illusions}";
    for (auto _ : state) benchmark::DoNotOptimize(RT::titleKey(title));
}
BENCHMARK(BM_TitleKeyLaTeX);

void BM_Surname(benchmark::State& state) {
    for (auto _ : state) {
        // The two calls cover a "Family, Given" name with accents and a two-word family name, and
        // a "Given particle Family" name with no comma.
        benchmark::DoNotOptimize(RT::surname("Garc\u00EDa M\u00E1rquez, Gabriel"));
        benchmark::DoNotOptimize(RT::surname("Ludwig van Beethoven"));
    }
}
BENCHMARK(BM_Surname);

void BM_FindDOIsAndYears(benchmark::State& state) {
    for (auto _ : state)
        for (const auto& r : references) {
            // Each of the four references goes through both scanners, so one iteration makes eight
            // calls.
            benchmark::DoNotOptimize(RT::findDOIs(r));
            benchmark::DoNotOptimize(RT::years(r));
        }
}
BENCHMARK(BM_FindDOIsAndYears);

void BM_RawReference(benchmark::State& state) {
    for (auto _ : state)
        for (const auto& r : references) benchmark::DoNotOptimize(ReferenceHealth::RawReference(r));
    // The items processed count references (four per iteration), so the reported rate is per
    // reference string.
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(references.size()));
}
BENCHMARK(BM_RawReference);

void BM_TitleSimilarity(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(Sim::title("Deep residual learning for image recognition: a study",
                                            "Deep Residual Learning for Image Recognition",
                                            std::string_view("A Study")));
}
BENCHMARK(BM_TitleSimilarity);

}  // namespace

BENCHMARK_MAIN();
