// Passage search over one paper index: Okapi BM25 over the precomputed
// term statistics, the idf-weighted share of the query's vocabulary that a
// passage covers, and the query numbers each passage holds.

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "CheckCore/Retrieval/PaperIndex.h"
#include "CheckCore/Text/Tokenizer.h"

namespace CheckCore {

// Ranks one paper's passages for a query with Okapi BM25 and an idf-weighted coverage score.
// `queryTerms` tokenizes the query, sorts and dedupes the terms, and attaches each term's idf.
// `ranked` then adds BM25 scores term by term from the postings and keeps the passages with a
// positive score. The best `poolSize` of those are re-sorted by `lexicalValue`, which blends
// coverage, relative BM25 score and the share of query numbers matched. Only the first `limit` get
// their key and passage text. `search` is the public entry; `coverage` and `matchedNumbers` also
// serve single-passage callers.
double PaperIndex::idfOf(std::int64_t df) const noexcept {
    auto n = static_cast<double>(d_->passages.size());
    auto f = static_cast<double>(df);
    // For df between 0 and n the log's argument exceeds 1, so idf stays positive; e.g. n = 10
    // gives log(22) ≈ 3.09 at df 0 and log(0.5/10.5 + 1) ≈ 0.047 at df 10.
    return std::log((n - f + 0.5) / (f + 0.5) + 1);
}

double PaperIndex::idf(std::string_view term) const {
    auto it = d_->documentFrequency.find(std::string(term));
    // A term no passage contains counts as df 0, which gives it the highest idf.
    return idfOf(it == d_->documentFrequency.end() ? 0 : it->second);
}

// The distinct query terms in ascending scalar order (UTF-8 byte order is
// scalar order; the tokenizer's terms are already composed), with their idf.
std::vector<PaperIndex::QueryTerm> PaperIndex::queryTerms(std::string_view query) const {
    std::vector<std::string> terms = Tokenizer::terms(query);
    // `std::unique` only drops adjacent repeats, so the sort must come first; it also fixes the
    // summation order that `ranked` relies on.
    std::sort(terms.begin(), terms.end());
    terms.erase(std::unique(terms.begin(), terms.end()), terms.end());
    std::vector<QueryTerm> out;
    out.reserve(terms.size());
    for (auto& t : terms) {
        double value = idf(t);
        out.push_back(QueryTerm{std::move(t), value});
    }
    return out;
}

std::vector<std::string> PaperIndex::matchedNumbers(std::size_t passage,
                                                    const std::vector<NumberMention>& queryNumbers) const {
    std::vector<std::string> out;
    const auto& held = d_->numbers[passage];
    // Each query number is listed at most once, in query order, and only the first held number
    // that matches it is needed.
    for (const NumberMention& q : queryNumbers)
        for (const NumberMention& n : held)
            if (Numbers::matches(q, n)) {
                out.push_back(q.raw);
                break;
            }
    return out;
}

double PaperIndex::lexicalValue(const Candidate& candidate, const std::vector<NumberMention>& queryNumbers,
                                double topScore) {
    // Coverage (0 to 1), plus up to 0.3 for the BM25 score relative to the top score, plus up to
    // 0.15 for numbers. For example, coverage 0.5 at the top score with 1 of 2 numbers matched
    // gives 0.5 + 0.3 + 0.075 = 0.875. With no query numbers the share stays 0 and nothing divides
    // by zero.
    double share = 0;
    if (!queryNumbers.empty())
        share =
            (static_cast<double>(candidate.matchedNumbers.size()) / static_cast<double>(queryNumbers.size())) * 0.15;
    return (candidate.coverage + (candidate.score * 0.3) / topScore) + share;
}

double PaperIndex::coverage(std::string_view query, std::size_t passage) const {
    if (passage >= d_->passages.size()) throw std::out_of_range("PaperIndex::coverage: no such passage");
    return coverageOf(queryTerms(query), passage);
}

double PaperIndex::coverageOf(const std::vector<QueryTerm>& terms, std::size_t passage) const {
    double total = 0, matched = 0;
    const TermCounts& counts = d_->termFrequency[passage];
    for (const auto& q : terms) {
        total += q.idf;
        if (counts.count(q.term)) matched += q.idf;
    }
    // A query with no terms (total 0) covers nothing rather than dividing by zero.
    return total > 0 ? matched / total : 0;
}

std::vector<Candidate> PaperIndex::search(std::string_view query, std::int64_t limit) const {
    if (limit < 0) throw std::invalid_argument("PaperIndex::search: negative limit");
    std::vector<QueryTerm> terms = queryTerms(query);
    // A query made only of numbers, or an empty paper, finds nothing.
    if (terms.empty() || d_->passages.empty()) return {};
    return ranked(terms, Numbers::mentions(query), static_cast<std::size_t>(limit));
}

std::vector<Candidate> PaperIndex::ranked(const std::vector<QueryTerm>& terms,
                                          const std::vector<NumberMention>& queryNumbers, std::size_t limit) const {
    const std::size_t n = d_->passages.size();
    double total = 0;
    for (const auto& q : terms) total += q.idf;

    // Scores and matched idf accumulate term by term in the sorted term
    // order, so every passage sums its terms in the same order as a
    // passage-by-passage walk would.
    std::vector<double> score(n, 0.0), matched(n, 0.0);
    // Marks passages reached by any posting, so passages outside every posting list are skipped
    // below.
    std::vector<char> hit(n, 0);
    const double avg = d_->averageLength;
    for (const auto& q : terms) {
        auto it = d_->postings.find(q.term);
        if (it == d_->postings.end()) continue;
        for (const Posting& p : it->second) {
            auto tf = static_cast<double>(p.count);
            auto len = static_cast<double>(d_->terms[p.passage].size());
            // BM25 with k1 = 1.2 and b = 0.75 (2.2 is k1 + 1). For example, idf 2, tf 1 and a
            // passage of average length give 2 × 2.2 / (1.2 + 1) = 2.0.
            score[p.passage] += ((q.idf * tf) * 2.2) / ((((0.75 * len) / avg) + 0.25) * 1.2 + tf);
            matched[p.passage] += q.idf;
            hit[p.passage] = 1;
        }
    }
    std::vector<Hit> hits;
    for (std::size_t i = 0; i < n; ++i)
        if (hit[i] && score[i] > 0) hits.push_back(Hit{i, score[i], total > 0 ? matched[i] / total : 0});
    // The stable sort keeps passage order among equal scores, and the top score then normalizes
    // `lexicalValue`. It is 1.0 when there are no hits, so it is never zero.
    std::stable_sort(hits.begin(), hits.end(), [](const Hit& a, const Hit& b) { return a.score > b.score; });
    const double topScore = hits.empty() ? 1.0 : hits.front().score;

    // The pool's candidates get their key and passage (the large part) only
    // when they are among those returned.
    std::size_t pool = std::min<std::size_t>(hits.size(), static_cast<std::size_t>(poolSize));
    std::vector<Candidate> candidates;
    candidates.reserve(pool);
    for (std::size_t k = 0; k < pool; ++k) {
        const Hit& h = hits[k];
        Candidate c;
        c.score = h.score;
        c.coverage = h.coverage;
        c.matchedNumbers = matchedNumbers(h.passage, queryNumbers);
        candidates.push_back(std::move(c));
    }
    std::vector<double> value(candidates.size());
    std::vector<std::size_t> order(candidates.size());
    for (std::size_t k = 0; k < candidates.size(); ++k) {
        value[k] = lexicalValue(candidates[k], queryNumbers, topScore);
        order[k] = k;
    }
    // `candidates[k]` was built from `hits[k]`, so one index into `order` addresses both vectors.
    // The stable sort keeps BM25 order on equal values.
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return value[a] > value[b]; });
    std::vector<Candidate> out;
    std::size_t take = std::min(order.size(), limit);
    out.reserve(take);
    for (std::size_t k = 0; k < take; ++k) {
        Candidate& c = out.emplace_back(std::move(candidates[order[k]]));
        c.key = d_->key;
        c.paragraph = d_->passages[hits[order[k]].passage];
    }
    return out;
}

}  // namespace CheckCore
