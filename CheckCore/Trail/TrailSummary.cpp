/*
 * Builds a per-manuscript summary from a trail: verdict and decision counts, one row per paper,
 * and health finding counts by kind. It is written as indented JSON named by the manuscript id
 * inside the family folder's summaries folder. The field tables drive JSON and equality for every
 * record, and KindCounts handles the health map of integers. The constructor makes one pass over
 * the trail's checks, grouping rows by paperKey. write and remove reach the file only through
 * FamilySubfolder, and only for an id that isUsableID accepts.
 */
#include "CheckCore/Trail/TrailSummary.h"

#include <algorithm>
#include <system_error>
#include <unordered_map>

#include "CheckCore/Records/JSONForms.h"
#include "CheckCore/Trail/FamilySubfolder.h"
#include "CheckCore/Trail/FamilyText.h"
#include "CheckCore/Trail/JSONForms.h"
#include "QuorlatSupport/RecordFields.h"

namespace CheckCore {

using QuorlatSupport::Json;

namespace {

constexpr auto countsFields = QuorlatSupport::recordFields(
    "counts", QuorlatSupport::NestedErrors::asIs, QuorlatSupport::field("supported", &TrailSummary::Counts::supported),
    QuorlatSupport::field("needs_review", &TrailSummary::Counts::needsReview),
    QuorlatSupport::field("not_found", &TrailSummary::Counts::notFound),
    QuorlatSupport::field("unverifiable", &TrailSummary::Counts::unverifiable));

constexpr auto decisionsFields =
    QuorlatSupport::recordFields("decisions", QuorlatSupport::NestedErrors::asIs,
                                 QuorlatSupport::field("accepted", &TrailSummary::Decisions::accepted),
                                 QuorlatSupport::field("rejected", &TrailSummary::Decisions::rejected),
                                 QuorlatSupport::field("pending", &TrailSummary::Decisions::pending),
                                 QuorlatSupport::field("carried", &TrailSummary::Decisions::carried));

// The findings by kind: an object of integers.
struct KindCounts {
    using Map = std::map<std::string, std::int64_t>;
    // An absent map writes no key at all.
    void write(Json& object, const char* key, const std::optional<Map>& value) const {
        if (!value) return;
        Json counts = Json::object();
        for (const auto& [kind, n] : *value) counts[kind] = n;
        object[key] = std::move(counts);
    }
    // A missing key gives nullopt. A value that is not an object throws typeMismatch, and each
    // count is read with asInteger at this key's location.
    void read(const QuorlatSupport::JsonReader& reader, const char* key, std::optional<Map>& out) const {
        out.reset();
        const Json* value = reader.find(key);
        if (!value) return;
        if (!value->is_object())
            throw QuorlatSupport::JsonError(QuorlatSupport::JsonFailure::typeMismatch,
                                            reader.where(key) + ": expected an object");
        Map counts;
        for (const auto& [kind, n] : value->items()) counts[kind] = QuorlatSupport::asInteger(n, reader.where(key));
        out = std::move(counts);
    }
    bool equal(const std::optional<Map>& a, const std::optional<Map>& b) const { return a == b; }
};

constexpr auto manuscriptFields = QuorlatSupport::recordFields(
    "manuscript", QuorlatSupport::NestedErrors::atKey, QuorlatSupport::field("id", &TrailSummary::ManuscriptRef::id),
    QuorlatSupport::field("name", &TrailSummary::ManuscriptRef::name),
    QuorlatSupport::field("format", &TrailSummary::ManuscriptRef::format));

constexpr auto runFields = QuorlatSupport::recordFields(
    "run", QuorlatSupport::NestedErrors::atKey, QuorlatSupport::field("id", &TrailSummary::RunRef::id),
    QuorlatSupport::field("tool_version", &TrailSummary::RunRef::toolVersion),
    QuorlatSupport::field("mode", &TrailSummary::RunRef::mode),
    QuorlatSupport::field("complete", &TrailSummary::RunRef::complete));

constexpr auto paperFields = QuorlatSupport::recordFields(
    "paper", QuorlatSupport::NestedErrors::atKey, QuorlatSupport::field("ref", &TrailSummary::Paper::ref),
    QuorlatSupport::field("doi", &TrailSummary::Paper::doi),
    QuorlatSupport::field("library_key", &TrailSummary::Paper::libraryKey),
    QuorlatSupport::field("checks", &TrailSummary::Paper::checks),
    QuorlatSupport::field("verdicts", &TrailSummary::Paper::verdicts),
    QuorlatSupport::field("decisions", &TrailSummary::Paper::decisions),
    QuorlatSupport::field("health", &TrailSummary::Paper::health));

constexpr auto summaryFields = QuorlatSupport::recordFields(
    "summary", QuorlatSupport::NestedErrors::atKey,
    QuorlatSupport::field("schema_version", &TrailSummary::schemaVersion),
    QuorlatSupport::field("manuscript", &TrailSummary::manuscript), QuorlatSupport::field("run", &TrailSummary::run),
    QuorlatSupport::field("verdicts", &TrailSummary::verdicts),
    QuorlatSupport::field("decisions", &TrailSummary::decisions),
    QuorlatSupport::field("papers", &TrailSummary::papers),
    QuorlatSupport::field("health", &TrailSummary::health, KindCounts{}));

// The last path component; a trailing "/" is ignored.
std::string lastComponent(std::string_view file) {
    while (!file.empty() && file.back() == '/') file.remove_suffix(1);
    // Examples: "a/b/paper.docx/" gives "paper.docx", a name without a slash is returned whole,
    // and "/" gives "".
    const auto slash = file.rfind('/');
    return std::string(slash == std::string_view::npos ? file : file.substr(slash + 1));
}

// The row a check belongs to: its paper's DOI, else its library key, else
// its cite key, each exactly as stored.
std::string paperKey(const Trail::Check& check) {
    // The prefixes keep the three sources apart, so a DOI and a cite key with the same text never
    // share a row. Because values are compared exactly as stored, "10.1/X" and "10.1/x" make two
    // rows.
    if (check.paper.doi) return "doi:" + *check.paper.doi;
    if (check.paper.libraryKey) return "lib:" + *check.paper.libraryKey;
    return "key:" + check.citeKey;
}

std::filesystem::path summaryFile(const std::filesystem::path& familyFolder, std::string_view id) {
    return familyFolder / TrailSummary::folder / (std::string(id) + ".json");
}

}  // namespace

void TrailSummary::Counts::add(Verdict verdict) noexcept {
    // The switch has no default, so a verdict outside the four enumerators is counted nowhere.
    switch (verdict) {
        case Verdict::supported: ++supported; break;
        case Verdict::needsReview: ++needsReview; break;
        case Verdict::notFound: ++notFound; break;
        case Verdict::unverifiable: ++unverifiable; break;
    }
}

TrailSummary::Counts TrailSummary::Counts::of(const std::vector<Trail::Check>& checks) {
    Counts counts;
    for (const auto& c : checks) counts.add(c.verdict);
    return counts;
}

TrailSummary::Counts TrailSummary::Counts::of(const std::vector<CheckResult>& results) {
    Counts counts;
    for (const auto& r : results) counts.add(r.judgment.verdict);
    return counts;
}

Json toJSON(const TrailSummary::Counts& record) { return countsFields.toJSON(record); }
TrailSummary::Counts fromJSON(const Json& json, QuorlatSupport::As<TrailSummary::Counts>) {
    return countsFields.fromJSON(json);
}

void TrailSummary::Decisions::add(const Trail::UserDecision& decision) noexcept {
    using Status = Trail::UserDecision::Status;
    switch (decision.status) {
        case Status::accepted: ++accepted; break;
        case Status::rejected: ++rejected; break;
        case Status::pending: ++pending; break;
    }
    // carried is counted in addition to the status, so it overlaps the other three counts.
    if (decision.carriedOver) ++carried;
}

TrailSummary::Decisions TrailSummary::Decisions::of(const std::vector<Trail::Check>& checks) {
    Decisions decisions;
    for (const auto& c : checks) decisions.add(c.userDecision);
    return decisions;
}

Json toJSON(const TrailSummary::Decisions& record) { return decisionsFields.toJSON(record); }
TrailSummary::Decisions fromJSON(const Json& json, QuorlatSupport::As<TrailSummary::Decisions>) {
    return decisionsFields.fromJSON(json);
}

bool TrailSummary::ManuscriptRef::operator==(const ManuscriptRef& o) const { return manuscriptFields.equal(*this, o); }
Json toJSON(const TrailSummary::ManuscriptRef& record) { return manuscriptFields.toJSON(record); }
TrailSummary::ManuscriptRef fromJSON(const Json& json, QuorlatSupport::As<TrailSummary::ManuscriptRef>) {
    return manuscriptFields.fromJSON(json);
}

bool TrailSummary::RunRef::operator==(const RunRef& o) const { return runFields.equal(*this, o); }
Json toJSON(const TrailSummary::RunRef& record) { return runFields.toJSON(record); }
TrailSummary::RunRef fromJSON(const Json& json, QuorlatSupport::As<TrailSummary::RunRef>) {
    return runFields.fromJSON(json);
}

bool TrailSummary::Paper::operator==(const Paper& o) const { return paperFields.equal(*this, o); }
Json toJSON(const TrailSummary::Paper& record) { return paperFields.toJSON(record); }
TrailSummary::Paper fromJSON(const Json& json, QuorlatSupport::As<TrailSummary::Paper>) {
    return paperFields.fromJSON(json);
}

bool TrailSummary::operator==(const TrailSummary& o) const { return summaryFields.equal(*this, o); }
Json toJSON(const TrailSummary& record) { return summaryFields.toJSON(record); }
TrailSummary fromJSON(const Json& json, QuorlatSupport::As<TrailSummary>) { return summaryFields.fromJSON(json); }

TrailSummary::TrailSummary(const Trail& trail) {
    manuscript.id = trail.manuscript.id;
    manuscript.name = lastComponent(trail.manuscript.file);
    manuscript.format = trail.manuscript.format;
    run.id = trail.run.id;
    run.toolVersion = trail.run.toolVersion;
    run.mode = trail.run.mode;
    run.complete = trail.run.complete;

    std::unordered_map<std::string, std::size_t> rows;  // paper key -> index in `papers`
    for (const Trail::Check& check : trail.checks) {
        verdicts.add(check.verdict);
        decisions.add(check.userDecision);

        // papers.size() is the index a newly created row will take, since it is appended right
        // after.
        const auto [it, created] = rows.try_emplace(paperKey(check), papers.size());
        if (created) {
            Paper row;
            row.doi = check.paper.doi;
            row.libraryKey = check.paper.libraryKey;
            papers.push_back(std::move(row));
        }
        Paper& row = papers[it->second];
        // The row's ref comes from the first of its checks that has one.
        if (!row.ref) row.ref = check.paper.ref;
        ++row.checks;
        row.verdicts.add(check.verdict);
        row.decisions.add(check.userDecision);
        if (trail.health) {
            // Kinds are looked up by each check's cite key, so a paper cited under two keys
            // collects both keys' kinds. The merge keeps the list sorted and free of repeats.
            const auto kinds = trail.health->findingKinds(check.citeKey);
            if (!kinds.empty()) {
                std::vector<std::string> merged = row.health.value_or(std::vector<std::string>{});
                merged.insert(merged.end(), kinds.begin(), kinds.end());
                std::sort(merged.begin(), merged.end());
                merged.erase(std::unique(merged.begin(), merged.end()), merged.end());
                row.health = std::move(merged);
            }
        }
    }
    if (trail.health) {
        auto counts = trail.health->findingCounts();
        // The health key stays absent when there are no findings at all.
        if (!counts.empty()) health = std::move(counts);
    }
}

bool TrailSummary::isUsableID(std::string_view id) noexcept {
    // An id must be 1 to 64 characters, none of them rejected by FamilyText::hasNonIDCharacter.
    return !id.empty() && id.size() <= 64 && !FamilyText::hasNonIDCharacter(id);
}

std::optional<std::string> TrailSummary::relativePath() const {
    if (!manuscript.id || !isUsableID(*manuscript.id)) return std::nullopt;
    return std::string(folder) + "/" + *manuscript.id + ".json";
}

std::string TrailSummary::encoded() const { return QuorlatSupport::dumpJson(toJSON(*this), {.indent = 2}) + "\n"; }

std::optional<std::filesystem::path> TrailSummary::write(const std::filesystem::path& familyFolder) const {
    // Without a usable manuscript id, nothing is written and nullopt is returned.
    if (!relativePath()) return std::nullopt;
    // The summaries' folder is opened so that no link on the way can lead
    // the write out of the family folder.
    const std::optional<FamilySubfolder> summaries = FamilySubfolder::open(familyFolder, folder, true);
    const std::string bytes = encoded();
    summaries->write(*manuscript.id + ".json", bytes);
    // The returned path is the family folder joined with the summaries folder and "<id>.json".
    return summaryFile(familyFolder, *manuscript.id);
}

void TrailSummary::remove(std::string_view id, const std::filesystem::path& familyFolder) noexcept {
    // An unusable id, or a summaries folder that openIfInside does not return, removes nothing,
    // and every exception is swallowed as noexcept requires.
    if (!isUsableID(id)) return;
    try {
        if (const auto summaries = FamilySubfolder::openIfInside(familyFolder, folder))
            summaries->remove(std::string(id) + ".json");
    } catch (...) {
        // Building the path may allocate; nothing of this may reach the caller.
    }
}

}  // namespace CheckCore
