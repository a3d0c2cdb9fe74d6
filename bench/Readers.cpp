// Reader throughput on synthetic inputs, including the pathological
// Markdown lines (a megabyte of "[" or "<" on one line) that a reader
// searching ahead from every position would take quadratic time on, and
// one sentence citing thousands of keys.

#include <benchmark/benchmark.h>

#include <string>

#include "CheckCore/Readers/BibTeXReader.h"
#include "CheckCore/Readers/LaTeXReader.h"
#include "CheckCore/Readers/MarkdownReader.h"

namespace {

void markdownLine(benchmark::State& state, const std::string& line) {
    // A new MarkdownReader is built on every iteration, so no state carries over from one read to
    // the next, and DoNotOptimize keeps the result from being discarded.
    for (auto _ : state) benchmark::DoNotOptimize(CheckCore::MarkdownReader{}.read(line, "line.md"));
    // Reporting the bytes of each read makes the rate a throughput figure, so results for texts of
    // different sizes can be compared.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * line.size()));
}

void BM_MarkdownMegabyteOfOpenBrackets(benchmark::State& state) { markdownLine(state, std::string(1'000'000, '[')); }
void BM_MarkdownMegabyteOfAngles(benchmark::State& state) { markdownLine(state, std::string(1'000'000, '<')); }
void BM_MarkdownNestedCitationBrackets(benchmark::State& state) {
    std::string line;
    while (line.size() < 1'000'000) line += "[a;@;";
    markdownLine(state, line + std::string(200'000, ']'));
}
void BM_MarkdownProse(benchmark::State& state) {
    std::string text;
    while (text.size() < 1'000'000)
        text += "Prior work [see @smith2020, p. 4; @doe2019] found *large* effects. @roe2018 [chap. 2] disagreed.\n\n";
    markdownLine(state, text);
}

// A LaTeX body of `line` repeated to a megabyte.
void latexText(benchmark::State& state, const std::string& line) {
    // The text opens with the document environment, so the repeated lines are read as body text.
    std::string text = "\\begin{document}\n";
    while (text.size() < 1'000'000) text += line;
    for (auto _ : state) benchmark::DoNotOptimize(CheckCore::LaTeXReader{}.read(text, "main.tex", std::nullopt));
    // The byte count includes the opening line and the last repeat, which may run past a megabyte.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void BM_LaTeXProse(benchmark::State& state) {
    latexText(state,
              "Prior work \\citet[p.~5]{doe2019} found $p < 0.05$ in 3.5\\% of cases \\citep{a, b}.\n"
              "\\begin{figure}\\caption{x}\\end{figure}\n\n");
}

// Footnotes, half of them only citing (read a second time to see so), and
// package-manual prose with whole documents shown in examples (found by a
// pass of their own).
void BM_LaTeXFootnotes(benchmark::State& state) {
    latexText(state,
              "It worked in a small trial.\\footnote{See \\cite[p.~4]{a}.} It failed in a larger one.\\footnote{A "
              "longer note that says something of its own, with a citation \\cite{b}.}\n");
}
// No footnote brace is ever closed, so every footnote stays open to the end of the text.
void BM_LaTeXUnclosedFootnotes(benchmark::State& state) { latexText(state, "Text \\footnote{note "); }
void BM_LaTeXManualWithExamples(benchmark::State& state) {
    latexText(state,
              "The code looks so:\n\\begin{ltxexample}\n\\documentclass{article}\n\\begin{document}\n\\cite{x}\n"
              "\\end{document}\n\\end{ltxexample}\nThen the text goes on \\cite{a}.\n\n");
}

// One sentence citing state.range(0) distinct keys: cutting the claim keeps
// each key once.
std::string manyKeys(std::int64_t count, const char* separator, const char* prefix) {
    // For example, a count of 3 gives "k0,k1,k2" with separator "," and no prefix, and "@k0; @k1;
    // @k2" with "; " and "@".
    std::string keys;
    for (std::int64_t k = 0; k < count; ++k)
        keys += (k ? separator : "") + std::string(prefix) + "k" + std::to_string(k);
    return keys;
}
void BM_LaTeXOneCitationManyKeys(benchmark::State& state) {
    const std::string text = "One sentence \\cite{" + manyKeys(state.range(0), ",", "") + "}.\n";
    for (auto _ : state) benchmark::DoNotOptimize(CheckCore::LaTeXReader{}.read(text, "main.tex", std::nullopt));
    // Counting one item per cited key makes the reported rate keys per second.
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
void BM_MarkdownOneCitationManyKeys(benchmark::State& state) {
    const std::string text = "One sentence [" + manyKeys(state.range(0), "; ", "@") + "].\n";
    for (auto _ : state) benchmark::DoNotOptimize(CheckCore::MarkdownReader{}.read(text, "paper.md"));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// The opening @string defines jn, which each entry's journal field uses, and the braced accents
// and the month macro add further work for the reader.
void BM_BibTeXEntries(benchmark::State& state) {
    std::string text = "@string{jn = {Journal of Tests}}\n";
    // k counts the generated entries. Each entry gets its own key and DOI from k, so no two
    // entries collide.
    int k = 0;
    while (text.size() < 1'000'000) {
        const std::string n = std::to_string(++k);
        text += "@article{key" + n +
                ", author = {Doe, Jane and Rik P. Roe}, title = {On {C}af\\'e Claims}, journal = jn,"
                " year = 2020, month = mar, doi = {10.1000/abc." +
                n + "}}\n";
    }
    for (auto _ : state) benchmark::DoNotOptimize(CheckCore::BibTeXReader::references(text));
    // Counting one item per entry makes the rate entries per second.
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * k));
}

}  // namespace

BENCHMARK(BM_MarkdownMegabyteOfOpenBrackets)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MarkdownMegabyteOfAngles)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MarkdownNestedCitationBrackets)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MarkdownProse)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LaTeXProse)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LaTeXFootnotes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LaTeXUnclosedFootnotes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LaTeXManualWithExamples)->Unit(benchmark::kMillisecond);
// Each Arg is the key count that the benchmark reads back as state.range(0).
BENCHMARK(BM_LaTeXOneCitationManyKeys)->Arg(1'000)->Arg(10'000)->Arg(20'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MarkdownOneCitationManyKeys)->Arg(1'000)->Arg(10'000)->Arg(20'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BibTeXEntries)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
