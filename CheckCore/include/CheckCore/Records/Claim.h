#pragma once
// Claims and manuscripts: a manuscript reader's result, its cited
// sentences, their citations and where each sentence stands.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "CheckCore/Records/Reference.h"
#include "QuorlatSupport/RawValue.h"

namespace CheckCore {

// Where a claim stands in the manuscript.
struct SourceLocation {
    std::string file;  // the manuscript file, as the reader names it
    std::optional<std::int64_t> line;
    std::optional<std::int64_t> paragraph;
    std::optional<std::int64_t> page;

    bool operator==(const SourceLocation& other) const;
    std::size_t hash() const;
};

// One citation inside a claim.
struct CitedWork {
    std::string key;                     // as written (or derived) in the manuscript
    std::optional<std::string> locator;  // page, chapter and the like
    std::optional<Reference> embedded;   // item data carried by the citation itself

    bool operator==(const CitedWork& other) const;
    std::size_t hash() const;
};

// One sentence of the manuscript that cites at least one work.
struct Claim {
    std::int64_t index = 0;        // consecutive in reading order
    std::string text;              // as the judges see it (markers replaced)
    std::string sourceText;        // as written
    std::vector<CitedWork> works;  // in citation order; keys may repeat
    SourceLocation location;

    // The key of each work, in order, duplicates kept.
    std::vector<std::string> keys() const;
    // Every distinct key of the claims' works once, in order of first
    // citation. Keys that are canonically equivalent count as one; letter
    // case matters.
    static std::vector<std::string> uniqueKeys(const std::vector<Claim>& claims);

    bool operator==(const Claim& other) const;
    std::size_t hash() const;
};

// The result of reading one manuscript; held in memory only.
struct Manuscript {
    enum class Format { latex, markdown, docx, pdf };

    Format format = Format::latex;
    std::string mainFile;
    std::vector<std::string> files;     // every file read; for one file just the main file
    std::vector<Claim> claims;          // in reading order
    std::vector<std::string> warnings;  // in the order they arose
    // Keys the manuscript cites beyond its claims' (a LaTeX caption, an
    // item label, "\nocite"), in order of first use; and whether it cites
    // every entry of its bibliography ("\nocite{*}").
    std::vector<std::string> usedKeys;
    bool usesAllKeys = false;

    // Claim::uniqueKeys of the claims, then the used keys not among them:
    // every key the manuscript cites.
    std::vector<std::string> citedKeys() const;
};

}  // namespace CheckCore

template <>
struct QuorlatSupport::RawValues<CheckCore::Manuscript::Format> {
    using F = CheckCore::Manuscript::Format;
    static constexpr std::array<std::pair<F, std::string_view>, 4> table{{
        {F::latex, "latex"},
        {F::markdown, "markdown"},
        {F::docx, "docx"},
        {F::pdf, "pdf"},
    }};
};
