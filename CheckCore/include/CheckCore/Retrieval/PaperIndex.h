#pragma once
// The searchable form of one cited paper: its text cut into passages of
// about 120 words, each with its index terms, term counts, number mentions
// and embedding identifier, plus the paper's document frequencies and mean
// passage length. Built once and never changed; copies share the built
// data, so an index is cheap to copy and safe to read from many threads.
//
// Passage search (BM25 with coverage and number matching) and the hybrid
// ranking with dense similarities are members too; they read only what the
// index precomputed.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "CheckCore/Records/Judgment.h"
#include "CheckCore/Records/PaperText.h"
#include "CheckCore/Retrieval/EmbeddingRetrieval.h"
#include "CheckCore/Retrieval/EmbeddingStore.h"
#include "CheckCore/Retrieval/Embeddings.h"
#include "CheckCore/Text/Numbers.h"

namespace CheckCore {

class PaperIndex {
public:
    using TermCounts = std::unordered_map<std::string, std::int64_t>;

    static constexpr double k1 = 1.2;                  // BM25 term saturation
    static constexpr double b = 0.75;                  // BM25 length normalisation
    static constexpr std::int64_t passageWords = 120;  // largest word count of a passage packed from sentences
    static constexpr std::int64_t poolSize = 30;       // lexical and dense hits taken into a ranking pool
    // A passage's last sentence is carried into the next passage only when
    // it has fewer words than this.
    static constexpr std::int64_t carryWords = 40;

    // Indexes the searchable paragraphs of `text` (continued paragraphs
    // joined), then the highlight paragraphs as given.
    PaperIndex(std::string key, const PaperText& text, const std::vector<Paragraph>& highlights = {});

    // Paragraphs continued across a column or page break joined (a word
    // broken by a hyphen at the end is mended).
    static std::vector<Paragraph> joinedParagraphs(const std::vector<Paragraph>& paragraphs);
    // A paragraph text cut into passage texts: the text itself when it has
    // at most 120 words, else whole sentences packed up to 120 words, the
    // last sentence carried over when it is short.
    static std::vector<std::string> passagesOf(std::string_view text);
    // Words as passage packing counts them: pieces between U+0020 spaces.
    static std::int64_t wordCount(std::string_view text) noexcept;

    // The built data. Position i names passage i in every array.
    const std::string& key() const noexcept { return d_->key; }
    const std::vector<Paragraph>& passages() const noexcept { return d_->passages; }
    const std::vector<std::vector<std::string>>& terms() const noexcept { return d_->terms; }
    const std::vector<TermCounts>& termFrequency() const noexcept { return d_->termFrequency; }
    const TermCounts& documentFrequency() const noexcept { return d_->documentFrequency; }
    double averageLength() const noexcept { return d_->averageLength; }
    const std::vector<std::vector<NumberMention>>& numbers() const noexcept { return d_->numbers; }
    const std::vector<NumberMention>& allNumbers() const noexcept { return d_->allNumbers; }
    const std::vector<std::string>& embeddingIDs() const noexcept { return d_->embeddingIDs; }

    // One passage request per passage, in order; ids equal embeddingIDs().
    std::vector<EmbeddingRequest> embeddingRequests() const;

    // --- Passage search ---

    // ln((N - df + 0.5) / (df + 0.5) + 1); always above 0.
    double idf(std::string_view term) const;
    // The passages sharing a term with the query, best first by
    // lexicalValue, at most min(limit, 30). Throws std::invalid_argument
    // for a negative limit.
    std::vector<Candidate> search(std::string_view query, std::int64_t limit) const;
    // Share (by idf) of the query's distinct terms found in the passage;
    // 0 for a query without terms. Throws std::out_of_range for a position
    // outside the index.
    double coverage(std::string_view query, std::size_t passage) const;
    // coverage + 0.3 * score / topScore + 0.15 * share of query numbers matched.
    static double lexicalValue(const Candidate& candidate, const std::vector<NumberMention>& queryNumbers,
                               double topScore);

    // --- Hybrid ranking ---

    // For each passage, its stored vector's similarity to the query vector
    // (absent when no vector is stored, or when the similarity is not a
    // number).
    std::vector<std::optional<double>> similarities(const std::vector<float>& queryVector,
                                                    const EmbeddingStore& store) const;
    // The lexical ranking fused with dense similarities (one per passage);
    // without a usable similarity list, exactly search(query, limit).
    std::vector<Candidate> hybridSearch(std::string_view query, std::int64_t limit,
                                        const std::optional<std::vector<std::optional<double>>>& similarities,
                                        EmbeddingRetrieval::Fusion fusion) const;
    // The candidate for a passage found by dense similarity only: score 0,
    // its coverage and matched numbers, no similarity or fused value yet.
    Candidate candidate(std::size_t passage, std::string_view query,
                        const std::vector<NumberMention>& queryNumbers) const;

private:
    struct Posting {
        std::uint32_t passage;
        std::uint32_t count;
    };
    struct Data {
        std::string key;
        std::vector<Paragraph> passages;
        std::vector<std::vector<std::string>> terms;
        std::vector<TermCounts> termFrequency;
        TermCounts documentFrequency;
        double averageLength = 1;
        std::vector<std::vector<NumberMention>> numbers;
        std::vector<NumberMention> allNumbers;
        std::vector<std::string> embeddingIDs;
        // For each term, the passages holding it in position order with the
        // term's count there: the same numbers as termFrequency, arranged so
        // that a search visits only the passages that hold a query term.
        std::unordered_map<std::string, std::vector<Posting>> postings;
    };

    // A search hit before it becomes a candidate.
    struct Hit {
        std::size_t passage;
        double score;
        double coverage;
    };
    struct QueryTerm {
        std::string term;
        double idf;
    };
    std::vector<QueryTerm> queryTerms(std::string_view query) const;
    // search() and coverage() for a query already cut into its terms and
    // numbers, so that a ranking that needs both tokenizes the query once.
    std::vector<Candidate> ranked(const std::vector<QueryTerm>& terms, const std::vector<NumberMention>& queryNumbers,
                                  std::size_t limit) const;
    double coverageOf(const std::vector<QueryTerm>& terms, std::size_t passage) const;
    Candidate candidateOf(std::size_t passage, const std::vector<QueryTerm>& terms,
                          const std::vector<NumberMention>& queryNumbers) const;
    std::vector<std::string> matchedNumbers(std::size_t passage, const std::vector<NumberMention>& queryNumbers) const;
    double idfOf(std::int64_t documentFrequency) const noexcept;

    std::shared_ptr<const Data> d_;
};

}  // namespace CheckCore
