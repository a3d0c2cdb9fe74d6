#pragma once
// The audit trail: what one check run found for one manuscript, one check
// per cited sentence with its verdict, evidence, judge and the user's
// decision. Stored as one JSON file beside the manuscript
// ("<manuscript file name>.quorlat-check.json"); the trail is the one file
// that holds the user's own work, so reading is lenient below the top
// level and reports what it had to drop (see Reading), and nothing here
// ever discards a decision silently.
//
// Building checks from a run's results, the digests and the quote live in
// TrailFromResults.cpp; the carry-over of ids and decisions from the previous
// trail in ClaimRevision.h; the health section in TrailHealth.h; writing the
// file safely in TrailFile.h.

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <istream>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "CheckCore/Records/Claim.h"
#include "CheckCore/Records/FamilyRef.h"
#include "CheckCore/Records/Judgment.h"
#include "CheckCore/Records/ModelAnswer.h"
#include "CheckCore/Trail/Boxed.h"
#include "CheckCore/Trail/TrailHealth.h"
#include "QuorlatSupport/Error.h"
#include "QuorlatSupport/JsonText.h"
#include "QuorlatSupport/RawValue.h"

namespace CheckCore {

struct Trail {
    using Health = TrailHealth;

    enum class Failure {
        newerSchema,  // the file was written by a newer version of the format
    };
    // Thrown by decode() for a file whose "schema_version" is above
    // currentSchemaVersion; carries the version found.
    class NewerSchemaError : public QuorlatSupport::Error<Failure> {
    public:
        explicit NewerSchemaError(std::int64_t version);
        std::int64_t version() const noexcept { return version_; }

    private:
        std::int64_t version_;
    };

    static constexpr std::int64_t currentSchemaVersion = 1;

    // Members of a check, a decision or the trail itself whose keys this
    // version does not know (a newer version's, or the user's own, such as
    // a mistyped "Note"), as read; written back unchanged.
    using UnknownKeys = std::map<std::string, QuorlatSupport::JsonText>;
    static constexpr std::string_view fileSuffix = ".quorlat-check.json";

    // "rules" while a check holds only the rule stage's result.
    enum class Stage { rules, final };

    struct ManuscriptInfo {
        std::string file;
        std::optional<std::string> id;
        std::optional<std::string> format;  // "latex", "markdown", "docx", "pdf"
        std::optional<std::vector<std::string>> files;

        bool operator==(const ManuscriptInfo& other) const;
    };

    struct LibraryInfo {
        std::string type = "bibtex";  // "bibtex", "word" or "pdf"

        bool operator==(const LibraryInfo& other) const;
    };

    struct Run {
        std::string id;
        std::string toolVersion;
        std::string engine = "local";
        std::optional<std::string> mode;  // "rules" or "model"
        std::optional<bool> complete;
        std::optional<JudgeMethod> judgedBy;

        bool operator==(const Run& other) const;
    };

    struct Location {
        std::string file;
        std::optional<std::int64_t> line;
        std::optional<std::int64_t> paragraph;
        std::optional<std::int64_t> page;

        bool operator==(const Location& other) const;
    };

    // The cited paper a verdict concerns; "{}" is a valid value. (Members
    // that many checks leave out are boxed: see Boxed.h.)
    struct PaperRef {
        Boxed<std::string> doi;
        Boxed<std::string> libraryKey;
        Boxed<FamilyRef> ref;

        bool operator==(const PaperRef& other) const;
    };

    // The passage a verdict or decision rests on; "{}" is a valid value.
    struct Evidence {
        std::optional<std::int64_t> page;
        Boxed<std::string> quote;
        std::optional<std::int64_t> paragraph;
        Boxed<std::string> textHash;

        bool operator==(const Evidence& other) const;
    };

    // Marks a decision taken over from an earlier wording of the claim.
    struct CarriedOver {
        std::string fromClaimHash;
        std::optional<std::string> fromText;
        double similarity = 0;  // 0 to 1

        bool operator==(const CarriedOver& other) const;
    };

    struct UserDecision {
        enum class Status { pending, accepted, rejected };

        Status status = Status::pending;
        std::string note;
        Boxed<std::string> date;  // ISO-8601; written as null when absent
        Boxed<CarriedOver> carriedOver;
        Boxed<Evidence> evidence;
        UnknownKeys unknownKeys;

        // The decision every new check starts with: pending, no note, no
        // date, nothing carried, no evidence. Built once, thread-safe.
        static const UserDecision& pending();

        // Whether the user put anything into it: a decision, a note, a
        // passage or members of their own. Such a decision is never dropped
        // by the carry-over.
        bool holdsUserWork() const noexcept;

        // Whether this decision is dated strictly later than `other`. A
        // decision without a date (absent, empty or unreadable) is never
        // newer; a dated one is newer than an undated one. Dates are read as
        // internet date-time, with or without fractional seconds, or as a
        // full date (midnight UTC).
        bool isNewer(const UserDecision& other) const;

        bool operator==(const UserDecision& other) const;
    };

    // A model answer a later run may reuse; in memory only.
    struct ReusableAnswer {
        ModelAnswer answer;
        std::optional<std::string> judgedIn;
        std::optional<JudgeMethod> method;

        bool operator==(const ReusableAnswer& other) const;
    };

    // One claim of the manuscript.
    struct Check {
        std::string id;  // "c001"
        Location location;
        std::string claimHash;
        std::string claimText;
        std::string citeKey;                               // "" when the claim cites nothing
        std::optional<std::vector<std::string>> citeKeys;  // at least two, citation order
        PaperRef paper;
        Verdict verdict = Verdict::needsReview;
        std::optional<std::vector<Issue>> issues;
        Evidence evidence;
        UserDecision userDecision = UserDecision::pending();
        Boxed<JudgeMethod> judgedBy;
        Boxed<std::string> judgedIn;
        Boxed<std::string> inputHash;
        Boxed<std::string> candidatesHash;
        Boxed<ModelAnswer> modelAnswer;
        Boxed<JudgmentSignals> signals;
        std::optional<Stage> stage;
        UnknownKeys unknownKeys;

        // Whether it holds anything the user may have put there: a decision
        // that holds user work, or members of unknown keys.
        bool holdsUserWork() const noexcept;

        // The check of one result: number n gives the id checkID(n); the run
        // identifier is the one the verdict was produced in.
        static Check fromResult(const CheckResult& result, std::int64_t number, const std::string& runID);

        // `citeKeys` (or `citeKey` alone), without repetitions (canonical
        // equivalence), sorted by code points of the composed form.
        std::vector<std::string> allCiteKeys() const;

        // The decision a check paired with this one as a revision receives,
        // given the similarity of the pairing.
        UserDecision carriedDecision(double similarity) const;

        bool operator==(const Check& other) const;
    };

    // Reads only the version of a file.
    struct Version {
        std::int64_t schemaVersion = 0;
    };

    // The result of a lenient read with what it could not keep. `repairs`
    // is empty when the file decoded cleanly as far as the user's work goes
    // (checks and their decisions, and every member of an unknown key);
    // otherwise each entry says what was dropped or replaced by a default.
    // Unknown keys of the trail, its checks and their decisions are kept;
    // one inside any other record (a location, a paper, a run ...) cannot
    // be, and is reported.
    struct Reading;

    std::int64_t schemaVersion = currentSchemaVersion;
    ManuscriptInfo manuscript;
    LibraryInfo library;
    Run run;
    std::vector<Check> checks;  // in the order of the manuscript's claims
    std::optional<Health> health;
    // Checks of earlier trails that no longer pair with a claim but hold the
    // user's work (a decision, a note or a passage); written under
    // "retired_checks" when not empty, and offered again to the carry-over
    // of later runs, so a claim that comes back gets its decision back.
    std::vector<Check> retiredChecks;
    UnknownKeys unknownKeys;

    Trail() = default;
    Trail(ManuscriptInfo manuscript, LibraryInfo library, Run run, std::vector<Check> checks,
          std::optional<Health> health);

    // A trail from a run's results in claim order.
    static Trail fromResults(const std::vector<CheckResult>& results, const Manuscript& manuscript,
                             const std::string& libraryType, Run run, std::optional<Health> health,
                             std::optional<std::string> manuscriptID);
    static Trail fromResults(const std::vector<CheckResult>& results, const Manuscript& manuscript,
                             const std::string& libraryType, const std::string& runID, const std::string& toolVersion,
                             const std::string& engine);

    // The JSON bytes: pretty-printed, keys sorted, "/" not escaped, ending in
    // a line feed; written as they go, the same bytes as a dump of its toJSON
    // with an indent of 2. Malformed UTF-8 in any text is replaced, never
    // thrown on. Throws JsonError nonFiniteNumber only for a non-finite
    // similarity (nothing is written then).
    std::string encoded() const;
    // The same members with `indent` spaces per level (0: one member per
    // line, not indented), for a trail too large for the usual layout.
    std::string encoded(int indent) const;

    // Throws NewerSchemaError for a newer format, QuorlatSupport::JsonError for a
    // file that cannot be read as a trail (not JSON, no readable
    // "schema_version" or "manuscript").
    static Trail decode(std::string_view bytes);
    // The same, also telling what the lenient reading dropped. Checks are
    // read one at a time as the text is parsed, so reading needs about the
    // memory of the records it keeps, not of the whole text as a tree.
    static Reading read(std::string_view bytes);
    // The same from a stream (a file read as it goes).
    static Reading read(std::istream& input);

    // The trail file beside a manuscript: same folder, the manuscript's file
    // name followed by fileSuffix.
    static std::filesystem::path fileURL(const std::filesystem::path& manuscript);

    // Digests: "sha256:" + 64 lower-case hex digits.
    static std::string inputHash(std::string_view claimText, const std::vector<std::string>& citeKeys);
    static std::string candidatesHash(const std::vector<Candidate>& candidates);
    static std::string textHash(std::string_view text);
    // At most 400 characters of the paragraph: all of it when it has fewer
    // than three sentences, else the pair of adjacent sentences sharing most
    // distinct terms with the claim.
    static std::string quote(std::string_view paragraph, std::string_view claim);
    // "c" and the number zero-padded to three digits.
    static std::string checkID(std::int64_t number);

    // Input hash to answer, first check wins; only model-judged checks.
    std::map<std::string, ReusableAnswer> reusableAnswers() const;

    // The trail to write: ids and decisions taken over from the previous
    // trail (see ClaimRevision.h). Without a previous trail, unchanged.
    Trail carryingOver(const Trail* previous) const;

    // This trail combined with another trail of the same manuscript, without
    // losing a decision of either. This trail is the base: its header and
    // checks, in order, come first. A check present in both keeps the more
    // recently dated decision (an untouched pending decision gives way to
    // any decision holding the user's work); a pending check that is a revision of a
    // decided check of `other` takes that decision as carried over; checks
    // only in `other` follow, renumbered where their ids are taken. Retired
    // checks of both are kept (those of `other` unless this trail holds the
    // same one), and the health section is completed from `other`'s.
    // Merging a trail with itself gives it back unchanged. The second form
    // takes this trail's records over instead of copying them.
    Trail merged(const Trail& other) const&;
    Trail merged(const Trail& other) &&;

    bool operator==(const Trail& other) const;
};

struct Trail::Reading {
    Trail trail;
    std::vector<std::string> repairs;
    bool clean() const noexcept { return repairs.empty(); }
};

using QuorlatSupport::caseName;

}  // namespace CheckCore

template <>
struct QuorlatSupport::RawValues<CheckCore::Trail::Stage> {
    using S = CheckCore::Trail::Stage;
    static constexpr std::array<std::pair<S, std::string_view>, 2> table{{
        {S::rules, "rules"},
        {S::final, "final"},
    }};
};

template <>
struct QuorlatSupport::RawValues<CheckCore::Trail::UserDecision::Status> {
    using S = CheckCore::Trail::UserDecision::Status;
    static constexpr std::array<std::pair<S, std::string_view>, 3> table{{
        {S::pending, "pending"},
        {S::accepted, "accepted"},
        {S::rejected, "rejected"},
    }};
};

template <>
struct QuorlatSupport::RawValues<CheckCore::Trail::Failure> {
    using V = CheckCore::Trail::Failure;
    static constexpr std::array<std::pair<V, std::string_view>, 1> table{{
        {V::newerSchema, "newerSchema"},
    }};
};
