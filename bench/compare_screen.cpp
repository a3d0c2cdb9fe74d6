// The compare screen's own work:
//
//   highlight/<latin|cjk>/<2000|20000>
//        a 300-character sentence with 10 numbers marked against a passage of
//        2,000 or 20,000 characters and the passage against the sentence, as
//        the screen does at every drawing (goal: under 2 ms and 20 ms)
//   filter_keystroke/1500
//        one keystroke in the paper search over 1,500 paragraphs of about
//        400 characters (goal: under 16 ms)
//
//   build/bin/bench-compare_screen [--benchmark_filter=...]

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "QuorlatCheck/Results/Highlighter/Highlighter.h"
#include "QuorlatCheck/Results/ParagraphFilter.h"

using QuorlatCheck::Highlighter;
using QuorlatCheck::ParagraphFilter;

namespace {

const char* const latinWords[] = {"growth", "coral",     "cover", "declined",  "sharply", "across",
                                  "the",    "reef",      "while", "bleaching", "events",  "increased",
                                  "in",     "frequency", "and",   "severity"};
const char* const cjkWords[] = {"珊瑚", "覆盖率", "急剧", "下降", "整个", "礁区", "白化", "事件",
                                "频率", "增加",   "研究", "表明", "数据", "结果", "分析", "显示"};

// About `characters` characters of text with a number every `every` words.
std::string text(std::size_t characters, bool cjk, int every, unsigned seed) {
    std::string out;
    std::size_t count = 0;
    unsigned state = seed;
    int word = 0;
    while (count < characters) {
        state = state * 1103515245u + 12345u;
        if (++word % every == 0) {
            const std::string number = std::to_string(state % 1000) + "." + std::to_string(state % 10) + "%";
            out += number;
            count += number.size();
        } else if (cjk) {
            const std::string piece = cjkWords[(state >> 8) % 16];
            out += piece;
            count += piece.size() / 3;
        } else {
            const std::string piece = latinWords[(state >> 8) % 16];
            out += piece;
            count += piece.size();
        }
        out += cjk ? "，" : " ";
        ++count;
    }
    return out;
}

void highlight(benchmark::State& state, bool cjk) {
    const std::string sentence = text(300, cjk, cjk ? 8 : 4, 1);
    const std::string passage = text(static_cast<std::size_t>(state.range(0)), cjk, 9, 7);
    for (auto _ : state) {
        benchmark::DoNotOptimize(Highlighter::sentence(sentence, passage));
        benchmark::DoNotOptimize(Highlighter::passage(passage, sentence));
    }
}

void BM_highlight_latin(benchmark::State& state) { highlight(state, false); }
void BM_highlight_cjk(benchmark::State& state) { highlight(state, true); }

void BM_filter_keystroke(benchmark::State& state) {
    std::vector<CheckCore::Paragraph> paragraphs;
    for (int i = 0; i < state.range(0); ++i) {
        CheckCore::Paragraph paragraph;
        paragraph.index = i;
        paragraph.text = text(400, false, 12, static_cast<unsigned>(i) + 3);
        paragraphs.push_back(std::move(paragraph));
    }
    const ParagraphFilter filter(paragraphs, "en");
    const char* const queries[] = {"b", "bl", "ble", "blea", "bleac", "bleach"};
    std::size_t next = 0;
    for (auto _ : state) benchmark::DoNotOptimize(filter.matching(queries[next++ % 6]));
}

}  // namespace

BENCHMARK(BM_highlight_latin)->Name("highlight/latin")->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_highlight_cjk)->Name("highlight/cjk")->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_filter_keystroke)->Name("filter_keystroke")->Arg(1500)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
