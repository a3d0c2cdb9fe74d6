// Passage retrieval against SQLite FTS5 on the same passages.
//
// A deterministic synthetic corpus: 200 papers of 30 paragraphs each
// (Zipf-distributed pseudo-words, function words, numbers; sentences of 8 to
// 25 words), and 1,000 claims, each citing one paper and paraphrasing one of
// its sentences (words dropped, two foreign words added). Every paper gets
// its own PaperIndex and its own FTS5 table (porter stemming) holding the
// index's passages, so both sides rank the same passages with per-paper
// statistics. A query is the claim against its cited paper, top 5.
//
// Benchmarks: IndexBuild (all 200 indexes), FTS5Build (all 200 tables),
// QueryIndex and QueryFTS5 (all 1,000 claims). After them a summary line
// gives the mean time per query of both, their ratio and how many claims
// get the same top passage from both.
//
//   build/bin/bench-retrieval [--benchmark_filter=Query]

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "CheckCore/Retrieval/PaperIndex.h"

using namespace CheckCore;

namespace {

// The vector position of a paper is its number p in every structure here: corpus papers, indexes,
// FTS tables "p" + p and queries_.
constexpr int paperCount = 200;
constexpr int paragraphsPerPaper = 30;
// claimCount is the divisor for per-query times and the item count. It equals
// corpus().claims.size() because the claim loop runs exactly claimCount times.
constexpr int claimCount = 1000;

struct Corpus {
    std::vector<PaperText> papers;
    // paper is the position of the cited paper, used to pick both its PaperIndex and its FTS5
    // query.
    struct Claim {
        int paper;
        std::string text;
    };
    std::vector<Claim> claims;
};

// A word is 2 to 4 onset-vowel syllables and one coda, which is empty in 2 of 11 draws. For
// example, syllables 2, "br"+"a", "t"+"io" and coda "nd" give "brationd". Words may repeat.
std::string pseudoWord(std::mt19937& rng) {
    static const char* const onsets[] = {"b", "c", "d",  "f",  "g",  "h",  "k",  "l",  "m",  "n",  "p",  "r", "s",
                                         "t", "v", "br", "cr", "dr", "st", "tr", "pl", "gr", "sh", "th", "ch"};
    static const char* const vowels[] = {"a", "e", "i", "o", "u", "ai", "ou", "ea", "io"};
    static const char* const codas[] = {"", "", "n", "r", "l", "s", "t", "m", "x", "nd", "rk"};
    std::uniform_int_distribution<int> syllables(2, 4);
    std::string w;
    for (int s = syllables(rng); s > 0; --s) {
        w += onsets[rng() % std::size(onsets)];
        w += vowels[rng() % std::size(vowels)];
    }
    w += codas[rng() % std::size(codas)];
    return w;
}

const Corpus& corpus() {
    // The corpus is built once, on first call, from a fixed seed. Every later word depends on the
    // exact order of rng draws above it, so adding or moving any draw changes the whole corpus and
    // the match counts.
    static const Corpus c = [] {
        Corpus out;
        std::mt19937 rng(20261216);
        std::vector<std::string> vocabulary;
        for (int i = 0; i < 6000; ++i) vocabulary.push_back(pseudoWord(rng));
        static const char* const function[] = {"the", "of", "and", "in", "to", "a",    "is",   "that",  "for",  "with",
                                               "was", "on", "as",  "by", "we", "were", "this", "these", "from", "at"};
        // Zipf over the vocabulary: rank r has weight 1 / (r + 10).
        std::vector<double> weights;
        // The first weight is 1/10 and the 91st is 1/100, so the top word is ten times as likely
        // as rank 90. The +10 flattens the head of the distribution.
        for (std::size_t r = 0; r < vocabulary.size(); ++r) weights.push_back(1.0 / static_cast<double>(r + 10));
        std::discrete_distribution<std::size_t> zipf(weights.begin(), weights.end());
        std::uniform_int_distribution<int> sentenceLength(8, 25), sentencesPerParagraph(3, 8), percent(1, 99);
        std::uniform_real_distribution<double> unit(0, 1);

        std::vector<std::vector<std::string>> paperSentences(paperCount);
        for (int p = 0; p < paperCount; ++p) {
            PaperText text;
            text.source = PaperText::Source::given;
            text.pageCount = 10;
            // Each paper leans on its own topic words.
            std::vector<std::string> topic;
            // Each paper draws 40 Zipf words that may repeat. Sentences then reuse them, so words
            // are shared within a paper more than across papers.
            for (int k = 0; k < 40; ++k) topic.push_back(vocabulary[zipf(rng) % vocabulary.size()]);
            for (int g = 0; g < paragraphsPerPaper; ++g) {
                std::string paragraphText;
                for (int s = sentencesPerParagraph(rng); s > 0; --s) {
                    std::string sentence;
                    int n = sentenceLength(rng);
                    for (int w = 0; w < n; ++w) {
                        std::string word;
                        double u = unit(rng);
                        // The draw splits the words into 35% function words, 20% topic words, 2%
                        // percentages such as "42%" and 43% general Zipf words.
                        if (u < 0.35)
                            word = function[rng() % std::size(function)];
                        else if (u < 0.55)
                            word = topic[rng() % topic.size()];
                        else if (u < 0.57)
                            word = std::to_string(percent(rng)) + "%";
                        else
                            word = vocabulary[zipf(rng)];
                        // Only the first character is raised. A percentage starts with a digit, so
                        // toupper leaves it unchanged.
                        if (w == 0) word[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(word[0])));
                        sentence += (w ? " " : "") + word;
                    }
                    sentence += ".";
                    // Sentences are also kept one by one per paper, so a claim can paraphrase a
                    // single sentence rather than a whole paragraph.
                    paperSentences[static_cast<std::size_t>(p)].push_back(sentence);
                    paragraphText += (paragraphText.empty() ? "" : " ") + sentence;
                }
                Paragraph para;
                para.index = g;
                // Pages hold three paragraphs each: paragraphs 0 to 2 fall on page 1 and 27 to 29
                // on page 10, which matches pageCount.
                para.page = 1 + g / 3;
                para.kind = Paragraph::Kind::body;
                para.text = paragraphText;
                text.paragraphs.push_back(std::move(para));
            }
            out.papers.push_back(std::move(text));
        }
        for (int k = 0; k < claimCount; ++k) {
            int p = static_cast<int>(rng() % paperCount);
            const auto& sentences = paperSentences[static_cast<std::size_t>(p)];
            const std::string& source = sentences[rng() % sentences.size()];
            std::string claim;
            std::size_t from = 0;
            // The loop runs to size() inclusive so the last word, which ends at size(), is read.
            // from then becomes size() + 1 and the loop stops.
            while (from <= source.size()) {
                std::size_t to = source.find(' ', from);
                if (to == std::string::npos) to = source.size();
                std::string word = source.substr(from, to - from);
                if (!word.empty() && word.back() == '.') word.pop_back();
                // Each word is kept with probability 0.7. If none is kept, the claim holds only
                // the two words added below.
                if (unit(rng) < 0.7) claim += (claim.empty() ? "" : " ") + word;  // keep 70% of the words
                from = to + 1;
            }
            // The two extra words come from the whole vocabulary, not the cited paper, and are
            // added after the kept words, before the full stop.
            claim += " " + vocabulary[zipf(rng)] + " " + vocabulary[zipf(rng)] + ".";
            out.claims.push_back(Corpus::Claim{p, claim});
        }
        return out;
    }();
    return c;
}

std::vector<PaperIndex> buildIndexes() {
    std::vector<PaperIndex> out;
    // Reserving keeps the 200 PaperIndex objects from moving while the build runs.
    out.reserve(paperCount);
    for (int p = 0; p < paperCount; ++p)
        out.emplace_back("p" + std::to_string(p), corpus().papers[static_cast<std::size_t>(p)]);
    return out;
}

const std::vector<PaperIndex>& indexes() {
    // The indexes are built once and shared: the FTS constructor, QueryIndex and summary all read
    // the same objects.
    static const std::vector<PaperIndex> built = buildIndexes();
    return built;
}

// One in-memory database with one FTS5 table per paper.
class FTS {
public:
    // Building the tables calls indexes(), so the PaperIndex passages are built first when needed.
    // One transaction with the journal off keeps the build timing on FTS5 work rather than
    // commits.
    FTS() {
        if (sqlite3_open(":memory:", &db_) != SQLITE_OK) throw std::runtime_error("sqlite3_open");
        exec("PRAGMA journal_mode=OFF");
        exec("BEGIN");
        for (int p = 0; p < paperCount; ++p) {
            std::string table = "p" + std::to_string(p);
            exec("CREATE VIRTUAL TABLE " + table + " USING fts5(body, tokenize='porter unicode61')");
            sqlite3_stmt* insert = prepare("INSERT INTO " + table + "(rowid, body) VALUES (?, ?)");
            const auto& passages = indexes()[static_cast<std::size_t>(p)].passages();
            for (std::size_t i = 0; i < passages.size(); ++i) {
                // The rowid is the passage's position in indexes()[p].passages(), so summary can
                // turn an FTS5 hit straight back into a passage.
                sqlite3_bind_int64(insert, 1, static_cast<sqlite3_int64>(i));
                // With SQLITE_STATIC, SQLite does not copy the text. This is sound here because
                // the passages live in the static indexes() vector.
                sqlite3_bind_text(insert, 2, passages[i].text.c_str(), -1, SQLITE_STATIC);
                if (sqlite3_step(insert) != SQLITE_DONE) throw std::runtime_error(sqlite3_errmsg(db_));
                sqlite3_reset(insert);
            }
            sqlite3_finalize(insert);
            // bm25() scores better matches lower, so ascending order puts the best passage first.
            // LIMIT 5 matches the top 5 asked of PaperIndex.search.
            queries_.push_back(prepare("SELECT rowid FROM " + table + " WHERE " + table + " MATCH ? ORDER BY bm25(" +
                                       table + ") LIMIT 5"));
        }
        exec("COMMIT");
    }
    ~FTS() {
        // Statements are finalised before the close, because sqlite3_close refuses to close a
        // connection that still has prepared statements.
        for (auto* s : queries_) sqlite3_finalize(s);
        sqlite3_close(db_);
    }
    // Copying is deleted because a copy would finalise the same statements and close the same
    // handle a second time.
    FTS(const FTS&) = delete;
    FTS& operator=(const FTS&) = delete;

    // The passages ranked for a query (best first), as passage positions.
    std::vector<std::int64_t> search(int paper, const std::string& matchExpression) {
        // paper must lie in [0, paperCount); the index into queries_ is not checked.
        sqlite3_stmt* q = queries_[static_cast<std::size_t>(paper)];
        // SQLITE_TRANSIENT makes SQLite copy the expression, so a temporary string may be passed
        // in.
        sqlite3_bind_text(q, 1, matchExpression.c_str(), -1, SQLITE_TRANSIENT);
        std::vector<std::int64_t> out;
        while (sqlite3_step(q) == SQLITE_ROW) out.push_back(sqlite3_column_int64(q, 0));
        // Resetting returns the shared statement to its start, so the next search for the same
        // paper can bind and step it again.
        sqlite3_reset(q);
        return out;
    }

private:
    void exec(const std::string& sql) {
        char* error = nullptr;
        if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
            std::string message = error ? error : "sqlite3_exec";
            sqlite3_free(error);
            throw std::runtime_error(message);
        }
    }
    sqlite3_stmt* prepare(const std::string& sql) {
        sqlite3_stmt* s = nullptr;
        if (sqlite3_prepare_v3(db_, sql.c_str(), -1, SQLITE_PREPARE_PERSISTENT, &s, nullptr) != SQLITE_OK)
            throw std::runtime_error(sqlite3_errmsg(db_));
        return s;
    }

    sqlite3* db_ = nullptr;
    std::vector<sqlite3_stmt*> queries_;
};

// The claim as an FTS5 query: every word quoted, joined with OR (the same
// "any term may match" semantics as BM25 over the claim's terms).
std::string matchExpression(const std::string& claim) {
    // Runs of ASCII letters and digits become lowercased, quoted terms; every other byte splits
    // words. For example, "Growth was 42%." gives "growth" OR "was" OR "42". A claim with no such
    // run gives an empty string.
    std::string out, word;
    auto flush = [&] {
        if (word.empty()) return;
        if (!out.empty()) out += " OR ";
        out += "\"" + word + "\"";
        word.clear();
    };
    for (char c : claim) {
        if (std::isalnum(static_cast<unsigned char>(c)))
            word += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        else
            flush();
    }
    flush();
    return out;
}

const std::vector<std::string>& matchExpressions() {
    // Expressions are made once, outside any timed loop, in claim order, so expressions[k] belongs
    // to corpus().claims[k].
    static const std::vector<std::string> all = [] {
        std::vector<std::string> out;
        for (const auto& c : corpus().claims) out.push_back(matchExpression(c.text));
        return out;
    }();
    return all;
}

FTS& fts() {
    // The FTS database is built lazily on first use and shared by QueryFTS5 and summary. FTS5Build
    // builds its own copy in each iteration instead.
    static FTS db;
    return db;
}

void IndexBuild(benchmark::State& state) {
    // This call makes the corpus before the timed loop, so its one-time generation is not timed as
    // index building.
    corpus();
    for (auto _ : state) benchmark::DoNotOptimize(buildIndexes());
    state.counters["papers"] = paperCount;
}
BENCHMARK(IndexBuild)->Unit(benchmark::kMillisecond);

void FTS5Build(benchmark::State& state) {
    // This call builds the shared indexes before the loop, since each FTS constructor reads them
    // and would otherwise time their build once.
    indexes();
    for (auto _ : state) {
        FTS db;
        benchmark::DoNotOptimize(&db);
    }
}
BENCHMARK(FTS5Build)->Unit(benchmark::kMillisecond);

void QueryIndex(benchmark::State& state) {
    const auto& all = indexes();
    for (auto _ : state)
        for (const auto& c : corpus().claims)
            benchmark::DoNotOptimize(all[static_cast<std::size_t>(c.paper)].search(c.text, 5));
    state.SetItemsProcessed(state.iterations() * claimCount);
}
BENCHMARK(QueryIndex)->Unit(benchmark::kMillisecond);

void QueryFTS5(benchmark::State& state) {
    FTS& db = fts();
    const auto& expressions = matchExpressions();
    for (auto _ : state)
        for (std::size_t k = 0; k < corpus().claims.size(); ++k)
            benchmark::DoNotOptimize(db.search(corpus().claims[k].paper, expressions[k]));
    state.SetItemsProcessed(state.iterations() * claimCount);
}
BENCHMARK(QueryFTS5)->Unit(benchmark::kMillisecond);

// CPU time of this thread, so that a busy machine does not distort the ratio.
double threadMicroseconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e6 + static_cast<double>(t.tv_nsec) / 1e3;
}

template <typename F>
double bestMicrosecondsPerQuery(F&& runAll) {
    // The per-query time is the shortest of five full passes divided by claimCount. For example, a
    // best pass of 2,000 us gives 2.0 us per query. Taking the minimum drops passes slowed by
    // interruptions.
    double best = 1e300;
    for (int round = 0; round < 5; ++round) {
        double start = threadMicroseconds();
        runAll();
        best = std::min(best, (threadMicroseconds() - start) / claimCount);
    }
    return best;
}

void summary() {
    const auto& all = indexes();
    FTS& db = fts();
    const auto& expressions = matchExpressions();
    std::size_t passages = 0;
    for (const auto& index : all) passages += index.passages().size();

    // same counts claims whose first passages agree. bothEmpty counts claims where both sides
    // found nothing, and the printout treats those as agreement.
    int same = 0, bothEmpty = 0;
    for (std::size_t k = 0; k < corpus().claims.size(); ++k) {
        const auto& c = corpus().claims[k];
        const PaperIndex& index = all[static_cast<std::size_t>(c.paper)];
        auto ours = index.search(c.text, 5);
        auto theirs = db.search(c.paper, expressions[k]);
        if (ours.empty() && theirs.empty()) {
            ++bothEmpty;
            continue;
        }
        // The top passages are compared by text: theirs[0] is a passage position, while PaperIndex
        // results carry the paragraph itself.
        if (!ours.empty() && !theirs.empty() &&
            ours[0].paragraph.text == index.passages()[static_cast<std::size_t>(theirs[0])].text)
            ++same;
    }
    double oursTime = bestMicrosecondsPerQuery([&] {
        for (const auto& c : corpus().claims)
            benchmark::DoNotOptimize(all[static_cast<std::size_t>(c.paper)].search(c.text, 5));
    });
    double ftsTime = bestMicrosecondsPerQuery([&] {
        for (std::size_t k = 0; k < corpus().claims.size(); ++k)
            benchmark::DoNotOptimize(db.search(corpus().claims[k].paper, expressions[k]));
    });
    std::printf("\n%d papers, %zu passages, %d claims\n", paperCount, passages, claimCount);
    std::printf("per query (CPU time): PaperIndex.search %.1f us, FTS5 bm25() %.1f us, ratio FTS5/ours %.2f\n",
                oursTime, ftsTime, ftsTime / oursTime);
    std::printf("same top passage: %d of %d claims (%.1f%%)\n", same + bothEmpty, claimCount,
                100.0 * (same + bothEmpty) / claimCount);
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    // Stray command-line arguments end the program with status 1 before any benchmark runs.
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // summary runs after every benchmark run, whatever the filter, so it builds the corpus, the
    // indexes and the FTS tables itself when no benchmark did.
    summary();
    return 0;
}
