#pragma once
// The readers' common intermediate text: the manuscript's running text as
// characters, each with its place in the source (kept as runs of characters
// that share a place: one entry a line, not one a character), in which every citation is
// one private-use marker character (U+F0000 + its index) and every paragraph
// end a U+2029. Sentences are cut from it and every sentence that cites a
// work becomes a Claim. The plain sentence splitter over any character
// array lives here too.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "CheckCore/Records/Claim.h"
#include "QuorlatSupport/Characters.h"

namespace CheckCore {

using QuorlatSupport::Characters;

struct MarkedText {
    struct Place {
        std::int64_t file = 0;    // index into the file list given to claims()
        std::int64_t number = 0;  // line, paragraph or page (see Numbering)
        bool operator==(const Place&) const = default;
    };

    struct Citation {
        std::vector<CitedWork> works;  // never empty
        std::string source;            // as written in the source
        bool narrative = false;        // part of the sentence's wording
        bool year = false;             // narrative, and printed as the cited work's year alone
        bool operator==(const Citation&) const = default;
    };

    enum class Numbering { line, paragraph, page };

    // A half-open range of character indices.
    struct Range {
        std::size_t start = 0;
        std::size_t end = 0;
        bool operator==(const Range&) const = default;
    };

    static constexpr char32_t paragraphBreak = 0x2029;
    static constexpr char32_t markerBase = 0xF0000;
    static constexpr char32_t markerLast = 0xFFFFD;
    static constexpr std::size_t maxCitations = 65533;

    // The characters from `start` up to the next run's start share `place`.
    struct PlaceRun {
        std::size_t start = 0;
        Place place;
    };

    Characters chars;
    std::vector<PlaceRun> placeRuns;  // by start, each run holding at least one character
    std::vector<Citation> citations;

    // The place of character i (i < chars.size()).
    const Place& placeOf(std::size_t i) const;

    // Building.
    void append(std::string_view text, Place place);
    void appendBreak(Place place);
    void appendCitation(std::vector<CitedWork> works, std::string source, bool narrative, Place place);
    void appendCitation(Citation citation, Place place);
    // Before displayed material (mathematics, a block of code): a sentence
    // that ends with a full stop, or with the colon that introduces the
    // display ("... is given by:"), is ended there, so the text after the
    // display begins another sentence. A display inside a sentence goes on
    // being read as a space.
    void endSentenceBeforeDisplay(Place place);
    // One character, by scalar or taken from another array (the readers'
    // fast path; same effect as append() of that character).
    void appendCharacter(char32_t scalar, Place place);
    void appendCharacter(const Characters& from, std::size_t i, Place place);

    // Reading.
    std::vector<Claim> claims(const std::vector<std::string>& files, Numbering numbering, std::int64_t first) const;
    std::vector<Range> citationSentenceRanges() const;
    // The ranges claims are cut from: the citation-aware sentences, with
    // every piece that cites but has no words of its own joined to the
    // sentence before it in its paragraph. A citation placed after the
    // sentence's full stop ("... 284-7.\cite{a}") or the rest of a sentence
    // cut at an abbreviation ("J Med. 2002;347:284-7.") belongs to that
    // sentence; a citation that opens its paragraph without words stays a
    // piece of its own and gives no claim.
    std::vector<Range> claimRanges() const;
    static std::vector<Range> sentenceRanges(const Characters& chars);

    // The full stop at index `at` does not end a sentence.
    static bool periodContinues(const Characters& chars, std::size_t at);

    static const std::unordered_set<std::string>& abbreviations();

    // Whether character i of the array is a citation marker (one scalar in
    // U+F0000...U+FFFFD).
    static bool isMarker(const Characters& chars, std::size_t i) noexcept {
        char32_t c = chars.single(i);
        return c >= markerBase && c <= markerLast;
    }

private:
    // Starts a run at character `start` when characters were added from
    // there and their place differs from the last run's.
    void notePlace(std::size_t start, const Place& place);
};

}  // namespace CheckCore
