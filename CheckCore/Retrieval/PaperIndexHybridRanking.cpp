// Hybrid ranking for one paper: the lexical ranking fused with the ranking
// by dense similarity (linear blend, reciprocal-rank fusion, or dense rank
// alone) over a pool of at most 30 lexical and 30 dense hits.

#include <algorithm>
#include <cmath>
#include <map>
#include <stdexcept>

#include "CheckCore/Retrieval/PaperIndex.h"
#include "QuorlatSupport/Unicode.h"

namespace CheckCore {

namespace {

double roundTo(double x, double scale) { return std::round(x * scale) / scale; }

// A similarity that is not a number (or is infinite, which would make the
// linear blend's range not a number) counts as no similarity at all: it must
// not reach a comparison that sorts.
std::optional<double> usable(const std::optional<double>& s) {
    if (s && !std::isfinite(*s)) return std::nullopt;
    return s;
}

}  // namespace

std::vector<std::optional<double>> PaperIndex::similarities(const std::vector<float>& queryVector,
                                                            const EmbeddingStore& store) const {
    std::vector<std::optional<double>> out;
    out.reserve(d_->embeddingIDs.size());
    for (const std::string& id : d_->embeddingIDs) out.push_back(usable(store.similarity(id, queryVector)));
    return out;
}

Candidate PaperIndex::candidate(std::size_t passage, std::string_view query,
                                const std::vector<NumberMention>& queryNumbers) const {
    if (passage >= d_->passages.size()) throw std::out_of_range("PaperIndex::candidate: no such passage");
    return candidateOf(passage, queryTerms(query), queryNumbers);
}

Candidate PaperIndex::candidateOf(std::size_t passage, const std::vector<QueryTerm>& terms,
                                  const std::vector<NumberMention>& queryNumbers) const {
    Candidate c;
    c.key = d_->key;
    c.paragraph = d_->passages[passage];
    c.score = 0;
    c.coverage = coverageOf(terms, passage);
    c.matchedNumbers = matchedNumbers(passage, queryNumbers);
    return c;
}

std::vector<Candidate> PaperIndex::hybridSearch(std::string_view query, std::int64_t limit,
                                                const std::optional<std::vector<std::optional<double>>>& similarityList,
                                                EmbeddingRetrieval::Fusion fusion) const {
    if (limit < 0) throw std::invalid_argument("PaperIndex::hybridSearch: negative limit");
    const std::size_t n = d_->passages.size();
    if (!similarityList || similarityList->size() != n) return search(query, limit);

    std::vector<std::optional<double>> sims(n);
    for (std::size_t i = 0; i < n; ++i) sims[i] = usable((*similarityList)[i]);

    // The query is cut into terms and numbers once, for the lexical pool
    // and for every passage only the dense ranking brings in.
    const std::vector<QueryTerm> terms = queryTerms(query);
    const std::vector<NumberMention> queryNumbers = Numbers::mentions(query);
    std::vector<Candidate> lexical = ranked(terms, queryNumbers, static_cast<std::size_t>(poolSize));

    // Dense ranks for every passage with a similarity.
    std::vector<std::size_t> dense;
    for (std::size_t i = 0; i < n; ++i)
        if (sims[i]) dense.push_back(i);
    std::stable_sort(dense.begin(), dense.end(), [&](std::size_t a, std::size_t b) { return *sims[a] > *sims[b]; });
    std::vector<std::size_t> denseRank(n, 0);  // 0: none
    for (std::size_t r = 0; r < dense.size(); ++r) denseRank[dense[r]] = r + 1;

    // Lexical candidates back to their passages: the first passage with the
    // same page, paragraph index and text.
    std::vector<std::size_t> lexicalRank(n, 0);
    std::vector<Candidate*> lexicalCandidate(n, nullptr);  // each lexical candidate taken by one passage at most
    for (std::size_t k = 0; k < lexical.size(); ++k) {
        const Paragraph& p = lexical[k].paragraph;
        for (std::size_t i = 0; i < n; ++i) {
            const Paragraph& q = d_->passages[i];
            if (q.page == p.page && q.index == p.index && QuorlatSupport::canonicallyEqual(q.text, p.text)) {
                lexicalRank[i] = k + 1;
                lexicalCandidate[i] = &lexical[k];
                break;
            }
        }
    }

    std::vector<char> inPool(n, 0);
    for (std::size_t i = 0; i < n; ++i)
        if (lexicalRank[i]) inPool[i] = 1;
    for (std::size_t r = 0; r < dense.size() && r < static_cast<std::size_t>(poolSize); ++r) inPool[dense[r]] = 1;

    const double topScore = lexical.empty() ? 1.0 : lexical.front().score;
    bool anySimilarity = false;
    double maxSim = 0, minSim = 0;
    for (std::size_t i = 0; i < n; ++i) {
        if (!inPool[i] || !sims[i]) continue;
        if (!anySimilarity) {
            maxSim = minSim = *sims[i];
            anySimilarity = true;
        } else {
            maxSim = std::max(maxSim, *sims[i]);
            minSim = std::min(minSim, *sims[i]);
        }
    }
    const double range = maxSim - minSim;

    struct Entry {
        Candidate candidate;
        std::string nfcText;
    };
    std::vector<Entry> pool;
    for (std::size_t i = 0; i < n; ++i) {
        if (!inPool[i]) continue;
        Candidate c = lexicalCandidate[i] ? std::move(*lexicalCandidate[i]) : candidateOf(i, terms, queryNumbers);
        double m = 0;
        switch (fusion) {
            case EmbeddingRetrieval::Fusion::linear: {
                double s = sims[i] ? *sims[i] : minSim;
                double denseValue = maxSim > minSim ? (s - minSim) / range : 0;
                m = lexicalValue(c, queryNumbers, topScore) + denseValue;
                break;
            }
            case EmbeddingRetrieval::Fusion::rrf:
                m = (lexicalRank[i] ? 1.0 / (static_cast<double>(lexicalRank[i]) + 60) : 0.0);
                if (denseRank[i]) m += 1.0 / (static_cast<double>(denseRank[i]) + 60);
                break;
            case EmbeddingRetrieval::Fusion::dense:
                m = denseRank[i] ? 1.0 / (static_cast<double>(denseRank[i]) + 60) : 0.0;
                break;
        }
        c.similarity = sims[i];
        c.fused = roundTo(m, 1e9);
        std::string nfcText = QuorlatSupport::nfc(c.paragraph.text);
        pool.push_back(Entry{std::move(c), std::move(nfcText)});
    }
    std::stable_sort(pool.begin(), pool.end(), [](const Entry& a, const Entry& b) {
        if (*a.candidate.fused != *b.candidate.fused) return *a.candidate.fused > *b.candidate.fused;
        if (a.candidate.paragraph.page != b.candidate.paragraph.page)
            return a.candidate.paragraph.page < b.candidate.paragraph.page;
        if (a.candidate.paragraph.index != b.candidate.paragraph.index)
            return a.candidate.paragraph.index < b.candidate.paragraph.index;
        return a.nfcText < b.nfcText;
    });
    std::vector<Candidate> out;
    std::size_t take = std::min<std::size_t>(pool.size(), static_cast<std::size_t>(limit));
    for (std::size_t k = 0; k < take; ++k) out.push_back(std::move(pool[k].candidate));
    return out;
}

}  // namespace CheckCore
