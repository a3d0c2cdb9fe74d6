// The language and direction of quoted texts: a guess without the cache
// (CLD2 over the first 400 characters), the same text answered from the
// cache, and the direction, which needs only the scalars up to the first
// letter. Views ask for each shown sentence on every redraw, so the cached
// answer is the figure that matters there; the guess is paid once per text.
//
//   build/bin/bench-content_language [--benchmark_filter=...]

#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "QuorlatCheck/Language/ContentLanguage.h"

using QuorlatCheck::ContentLanguage;

namespace {

const std::vector<std::string>& sentences() {
    static const std::vector<std::string> texts = {
        "Sleep deprivation reduced recall accuracy by a third in adults, compared with rested controls, across all "
        "three memory tasks that the study measured.",
        "Schlafentzug verringerte die Genauigkeit des Erinnerns bei Erwachsenen um ein Drittel, verglichen mit "
        "ausgeruhten Kontrollgruppen.",
        // clang-format off (it splits right-to-left text anew on every run)
        "یک فضای توپولوژیک جزئاً مرتب، از دیدگاه آبرامسکی، "
        "مجموعه‌ای همراه با یک توپولوژی و یک ترتیب است "
        "به طوری که گراف ترتیب بسته باشد.",
        // clang-format on
        "睡眠不足使成年人在三项记忆任务中的回忆准确率降低了三分之一。",
        "La privation de sommeil a réduit d'un tiers la précision du rappel chez les adultes, par rapport aux "
        "témoins reposés.",
    };
    return texts;
}

// Over 400 characters: the guess reads only the first 400.
std::string longParagraph() {
    std::string text;
    while (text.size() < 4000) text += sentences()[0] + " ";
    return text;
}

void GuessUncached(benchmark::State& state) {
    std::size_t i = 0;
    for (auto _ : state) benchmark::DoNotOptimize(ContentLanguage::guess(sentences()[i++ % sentences().size()]));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(GuessUncached);

void GuessUncachedLongParagraph(benchmark::State& state) {
    const std::string text = longParagraph();
    for (auto _ : state) benchmark::DoNotOptimize(ContentLanguage::guess(text));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(GuessUncachedLongParagraph);

void LanguageCached(benchmark::State& state) {
    ContentLanguage::Cache cache;
    for (const std::string& text : sentences()) cache.language(text);
    std::size_t i = 0;
    for (auto _ : state) benchmark::DoNotOptimize(cache.language(sentences()[i++ % sentences().size()]));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(LanguageCached);

void LanguageCachedLongParagraph(benchmark::State& state) {
    ContentLanguage::Cache cache;
    const std::string text = longParagraph();
    cache.language(text);
    for (auto _ : state) benchmark::DoNotOptimize(cache.language(text));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(LanguageCachedLongParagraph);

void Direction(benchmark::State& state) {
    std::size_t i = 0;
    for (auto _ : state) benchmark::DoNotOptimize(ContentLanguage::direction(sentences()[i++ % sentences().size()]));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(Direction);

}  // namespace

BENCHMARK_MAIN();
