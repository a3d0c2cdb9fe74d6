#pragma once
// A language model's parsed answer about one claim, as judgments carry it
// and the audit trail stores it.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace CheckCore {

// The model's reading of hedging.
struct HedgeAnswer {
    std::string paperHedge;              // hedging phrase found in the paper (may be empty)
    bool sentenceHedged = false;         // whether the manuscript sentence hedges
    std::optional<bool> paperTentative;  // absent when the prompt did not ask

    bool operator==(const HedgeAnswer& other) const;
    std::size_t hash() const;
};

struct ModelAnswer {
    // One (paper, paragraph) place a multi-paper answer points to.
    struct Source {
        std::string paper;
        std::int64_t paragraph = 0;

        bool operator==(const Source& other) const;
        std::size_t hash() const;
    };

    std::string verdict;       // the model's verdict word, as parsed
    std::int64_t passage = 0;  // passage number in the prompt's numbering
    std::optional<std::string> reason;
    std::optional<HedgeAnswer> hedge;
    std::optional<std::vector<std::int64_t>> paragraphs;  // absent differs from empty
    std::optional<std::string> paper;
    std::optional<std::vector<Source>> sources;
    std::optional<std::string> answeredBy;  // written as "answered_by"

    bool operator==(const ModelAnswer& other) const;
    std::size_t hash() const;
};

}  // namespace CheckCore
