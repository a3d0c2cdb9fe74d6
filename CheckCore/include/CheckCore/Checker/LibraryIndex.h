#pragma once
// One library per manuscript: the bibliography's references merged with the
// papers of the sibling applications' catalogs, with lookup tables that
// resolve a cited key (or the reference a citation carried with it) to one
// entry, and the highlight paragraphs a sibling recorded for each paper.
//
// Built once, then only read. A lookup entry, once made, is never replaced:
// when two references bring the same lookup text, the first one added keeps
// it. Texts compare by canonical equivalence; letter case matters except in
// byLowerKey.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "CheckCore/PaperSources/FamilyCatalog.h"
#include "CheckCore/Records/Claim.h"
#include "CheckCore/Records/PaperText.h"
#include "CheckCore/Records/Reference.h"
#include "QuorlatSupport/Unicode.h"

namespace CheckCore {

struct LibraryIndex {
    template <typename T>
    using TextMap = std::unordered_map<std::string, T, QuorlatSupport::CanonicalHash, QuorlatSupport::CanonicalEqual>;

    // Every distinct reference, in the order it was first added.
    std::vector<Reference> references;
    // Highlight paragraphs (kind highlight, indexes -1, -2, ...) by the key
    // of the reference they belong to; only references with highlights.
    TextMap<std::vector<Paragraph>> highlights;
    // Lookup texts to positions in `references`.
    TextMap<std::int64_t> byKey;        // the key as written
    TextMap<std::int64_t> byLowerKey;   // the key lower-cased (locale-independent)
    TextMap<std::int64_t> byDOI;        // the DOI as stored (normalised by every producer)
    TextMap<std::int64_t> byLibraryID;  // the library identifier
    TextMap<std::int64_t> byTitle;      // the title key of the title, when not empty

    // The empty index.
    LibraryIndex() = default;
    // The bibliography's references in order, then every paper of every
    // catalog in order (as a reference with the catalog's edition), merged
    // into one list; the papers' highlights are kept under the key of the
    // entry each paper ended in. Never fails.
    LibraryIndex(const std::vector<Reference>& references, const std::vector<FamilyCatalog::Library>& libraries);

    // The library's reference for a cited work. Without an embedded
    // reference: by key, then lower-cased key, then the key read as a DOI;
    // nothing when none matches. With one: by its DOI, library identifier or
    // title key, else the embedded reference itself; the cited key is not
    // consulted.
    std::optional<Reference> reference(const CitedWork& work) const;

    // The highlight paragraphs of a reference key; empty when it has none.
    const std::vector<Paragraph>& highlightsOf(const std::string& key) const;

    // The tokens of the title's plain text, joined with single spaces.
    static std::string titleKey(std::string_view title);

    // Adds a reference, or merges it into the entry that has its DOI, its
    // key or its library identifier (first match in that order); registers
    // its lookup texts and returns its position.
    std::int64_t add(const Reference& reference);

private:
    void registerAt(std::int64_t position, const Reference& reference);
};

}  // namespace CheckCore
