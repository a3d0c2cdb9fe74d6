#pragma once
// What the PDF folder index keeps of one PDF file to match it to
// references: the DOIs of its first pages and metadata, its leading text and
// its metadata title.

#include <optional>
#include <string>
#include <vector>

namespace CheckCore {

struct PDFFolderIndex {
    struct Probe {
        std::vector<std::string> dois;  // normalised, distinct, in no particular order
        std::string leadingText;
        std::optional<std::string> metadataTitle;  // absent when empty

        Probe() = default;
        // DOIs from the leading text, then the subject; arXiv identifiers
        // ("arXiv:2101.01234") of the leading text as 10.48550/arxiv.* DOIs.
        Probe(std::string leadingText, const std::optional<std::string>& subject,
              const std::optional<std::string>& title);

        bool operator==(const Probe& other) const;
    };
};

}  // namespace CheckCore
