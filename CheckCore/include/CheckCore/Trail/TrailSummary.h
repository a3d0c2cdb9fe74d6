#pragma once
// The trail summary: how a manuscript's last check came out, in a small JSON
// file per manuscript ("check/trails/<manuscript id>.json") that this
// application leaves in the family folder for its sibling applications. It
// holds the verdict and decision counts of the whole manuscript, one row per
// cited paper with its own counts and the kinds of reference-health findings
// on it, and the health findings of the whole reference list by kind. Built
// from an audit trail; written and removed here, never read back.
//
// The count records, claims by verdict and the user's decisions by status
// and carry-over, are also used alone: TrailSummary::Counts is the payload
// of the run's rules-finished event.

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "CheckCore/Records/FamilyRef.h"
#include "CheckCore/Records/Judgment.h"
#include "CheckCore/Trail/Trail.h"

namespace CheckCore {

struct TrailSummary {
    // Claims by verdict.
    struct Counts {
        std::int64_t supported = 0;
        std::int64_t needsReview = 0;
        std::int64_t notFound = 0;
        std::int64_t unverifiable = 0;

        // One more claim with this verdict.
        void add(Verdict verdict) noexcept;
        // The checks by their stored verdict, whatever their stage.
        static Counts of(const std::vector<Trail::Check>& checks);
        // Rule-stage results by their judgment's verdict.
        static Counts of(const std::vector<CheckResult>& results);

        bool operator==(const Counts&) const = default;
    };

    // Claims by the user's decision; `carried` counts on top of the status.
    struct Decisions {
        std::int64_t accepted = 0;
        std::int64_t rejected = 0;
        std::int64_t pending = 0;
        std::int64_t carried = 0;

        // One more claim with this decision.
        void add(const Trail::UserDecision& decision) noexcept;
        static Decisions of(const std::vector<Trail::Check>& checks);

        bool operator==(const Decisions&) const = default;
    };

    struct ManuscriptRef {
        std::optional<std::string> id;
        std::string name;                   // the manuscript file's last path component
        std::optional<std::string> format;  // "latex", "markdown", "docx", "pdf"

        bool operator==(const ManuscriptRef& other) const;
    };

    struct RunRef {
        std::string id;
        std::string toolVersion;
        std::optional<std::string> mode;  // "rules" or "model"
        std::optional<bool> complete;

        bool operator==(const RunRef& other) const;
    };

    // The checks of one cited paper: those whose paper has the same DOI,
    // else the same library key, else the same cite key.
    struct Paper {
        std::optional<FamilyRef> ref;
        std::optional<std::string> doi;
        std::optional<std::string> libraryKey;
        std::int64_t checks = 0;
        Counts verdicts;
        Decisions decisions;
        // Sorted distinct kinds of the health findings on the checks' cite
        // keys; absent (never empty) when there are none.
        std::optional<std::vector<std::string>> health;

        bool operator==(const Paper& other) const;
    };

    static constexpr std::int64_t currentSchemaVersion = 1;
    // The summaries' folder, relative to the family folder.
    static constexpr std::string_view folder = "check/trails";

    std::int64_t schemaVersion = currentSchemaVersion;
    ManuscriptRef manuscript;
    RunRef run;
    Counts verdicts;
    Decisions decisions;
    std::vector<Paper> papers;  // in the order their first check comes
    // Health findings by kind; absent (never empty) without findings.
    std::optional<std::map<std::string, std::int64_t>> health;

    TrailSummary() = default;
    // The summary of a trail; cannot fail.
    explicit TrailSummary(const Trail& trail);

    // Whether a manuscript identifier can name a summary file: 1 to 64
    // bytes, only ASCII letters, digits and "-".
    static bool isUsableID(std::string_view id) noexcept;

    // "check/trails/<id>.json" when the manuscript's identifier is usable,
    // else nothing (and no summary is written).
    std::optional<std::string> relativePath() const;

    // Pretty-printed JSON, keys sorted, "/" not escaped, ending in a line
    // feed. Throws QuorlatSupport::JsonError only when encoding fails.
    std::string encoded() const;

    // Writes the summary file below the family folder atomically (creating
    // "check/trails" when missing) and returns its location; nothing, and no
    // file, when the manuscript identifier is not usable. A "check" or
    // "trails" folder that leads out of the family folder (a symbolic link
    // to elsewhere) is refused, and a link at the file's place is replaced,
    // never written through. Throws the underlying error
    // (std::filesystem::filesystem_error, FamilySubfolder::Error for a
    // folder that leads out, QuorlatSupport::JsonError, QuorlatSupport::AtomicFile::Error)
    // when the folder, the encoding or the file fails; an earlier summary
    // then stays as it was.
    std::optional<std::filesystem::path> write(const std::filesystem::path& familyFolder) const;

    // Deletes the summary file of a manuscript identifier below the family
    // folder (never through a folder that leads out of it, and a link
    // itself, not its target). Does nothing for an unusable identifier;
    // never fails (a missing file or any other file-system error is ignored).
    static void remove(std::string_view id, const std::filesystem::path& familyFolder) noexcept;

    bool operator==(const TrailSummary& other) const;
};

}  // namespace CheckCore
