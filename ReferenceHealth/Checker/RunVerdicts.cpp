// The verdict for one reference: through its DOI when it has one that
// normalises, else through a search for its work.

#include <unicode/unistr.h>

#include "QuorlatSupport/RawValue.h"
#include "ReferenceHealth/Checker/ReferenceHealthChecker.h"
#include "ReferenceHealth/ReferenceText/ReferenceText.h"

namespace ReferenceHealth {

namespace {

using Decision = Matcher::Decision;

// Decides one reference's existence and findings. health skips an unstructured reference with
// blank raw text and no DOI, sends one whose DOI normalises to healthByDOI, and sends the rest to
// healthBySearch. healthByDOI passes the registry record, or else an index record held for the
// DOI, to judgeDOIRecord. With neither record, it asks whether the DOI is registered and then
// falls back to search. A search is read through its best candidate's decision: partial or
// confident means found, uncertain means uncertain, and a failure with no usable candidate leaves
// the reference not checked.
bool partialOrConfident(const std::optional<Matcher::Scored>& best) {
    return best && (best->decision == Decision::partial || best->decision == Decision::confident);
}

Finding finding(Finding::Kind kind, Severity severity, std::vector<RecordSource> sources) {
    Finding f;
    f.kind = kind;
    f.severity = severity;
    f.sources = std::move(sources);
    return f;
}

// A notChecked verdict carries no record or findings, only the optional stop reason.
ItemHealth notChecked(const ReferenceItem& item, std::optional<StopReason> reason) {
    ItemHealth h;
    h.key = item.key;
    h.existence = Existence::notChecked;
    h.reason = reason;
    return h;
}

bool concernsField(const std::vector<FieldDifference>& differences, std::initializer_list<BibField> fields) {
    for (const FieldDifference& d : differences)
        for (BibField f : fields)
            if (d.field == f) return true;
    return false;
}

// Up to the first three authors, joined by "; ", for a displayed difference.
std::string firstAuthors(const std::vector<std::string>& authors) {
    std::string out;
    for (std::size_t i = 0; i < authors.size() && i < 3; ++i) {
        if (i) out += "; ";
        out += authors[i];
    }
    return out;
}

// Text within the limit is returned whole; the cut never splits a code point.
std::string firstCharacters(const std::string& text, std::int32_t limit) {
    icu::UnicodeString u = icu::UnicodeString::fromUTF8(text);
    if (u.countChar32() <= limit) return text;
    std::string out;
    u.tempSubString(0, u.moveIndex32(0, limit)).toUTF8String(out);
    return out;
}

}  // namespace

ItemHealth ReferenceHealthChecker::Run::health(const ReferenceItem& item) {
    std::optional<RawReference> raw;
    // Only unstructured references get a parsed raw form; structured ones pass none to scoring and
    // search.
    if (!item.isStructured()) raw = RawReference(item.raw.value_or(""));
    const std::optional<std::string> doi = item.normalizedDOI();
    // Blank means absent or only ASCII white space.
    const bool rawBlank = !item.raw || item.raw->find_first_not_of(" \t\r\n\f\v") == std::string::npos;
    if (!item.isStructured() && rawBlank && !doi) return notChecked(item, std::nullopt);
    if (doi) return healthByDOI(item, *doi, raw);
    return healthBySearch(item, raw);
}

ItemHealth ReferenceHealthChecker::Run::healthByDOI(const ReferenceItem& item, const std::string& doi,
                                                    const std::optional<RawReference>& raw) {
    auto work = crossrefWork(doi);
    // A failed registry lookup stops the check with its stop reason, and no fallback is tried.
    if (work.isFailed()) return notChecked(item, work.failure->stopReason());
    std::optional<WorkRecord> record = *work.value;
    // An openAlex entry for the DOI that holds no record does not count.
    if (!record)
        if (auto it = openAlex.find(doi); it != openAlex.end() && it->second) record = it->second;
    if (record) return judgeDOIRecord(item, raw, *record);

    auto registered = doiRegistered(doi);
    // A DOI reported as registered, with no record at either source, counts as found. Its bare
    // record holds only the DOI and the doiOrg source, with a DOI match of title score 0.
    if (registered.value && *registered.value == true) {
        ItemHealth h;
        h.key = item.key;
        h.existence = Existence::found;
        WorkRecord only;
        only.source = RecordSource::doiOrg;
        only.doi = doi;
        h.record = only;
        h.match = MatchScore{MatchScore::Via::doi, 0.0, std::nullopt, std::nullopt};
        return h;
    }

    SearchResult s = search(item, raw);
    ItemHealth h;
    h.key = item.key;
    // The search found the work although the DOI gave no record. The DOI finding suggests the
    // found DOI: medium for structured items, low for raw ones. A low metadata finding is added
    // when fields differ.
    if (partialOrConfident(s.best)) {
        h.existence = Existence::found;
        h.record = s.best->record;
        h.match = s.best->score;
        Finding f = finding(Finding::Kind::doiNotFound, item.isStructured() ? Severity::medium : Severity::low,
                            {RecordSource::crossref, RecordSource::openAlex});
        f.suggestedDOI = s.best->record.doi;
        h.findings.push_back(std::move(f));
        auto differences = Matcher::differences(item, s.best->record, s.best->score, settings.thresholds, false, false);
        if (!differences.empty()) {
            Finding m = finding(Finding::Kind::metadataDiffers, Severity::low, {s.best->record.source});
            m.differences = std::move(differences);
            h.findings.push_back(std::move(m));
        }
        return h;
    }
    // A resolver that could not be asked is no evidence that the DOI is
    // unregistered: without a candidate the reference is not checked.
    std::optional<GateError> failure = s.failure;
    // A search failure takes precedence; the registration check's failure is used only when the
    // search had none.
    if (!failure && registered.isFailed()) failure = registered.failure;
    // With no failure, or with any candidate at all, a verdict is given: uncertain when the best
    // is uncertain, else not found.
    if (!failure || s.best) {
        h.existence = s.best && s.best->decision == Decision::uncertain ? Existence::uncertain : Existence::notFound;
        if (s.best) {
            h.record = s.best->record;
            h.match = s.best->score;
        }
        Finding f;
        // Exactly one of three cases sets f: the resolver gave no answer (medium,
        // registry_unchecked), it answered unregistered (high, with doiOrg as a source), or the
        // resolver check is off (high).
        if (settings.doiOrgCheck && !(registered.value && *registered.value)) {
            f = finding(Finding::Kind::doiNotFound, Severity::medium, {RecordSource::crossref, RecordSource::openAlex});
            f.detail = "registry_unchecked";
        }
        if (settings.doiOrgCheck && registered.value && *registered.value && **registered.value == false)
            f = finding(Finding::Kind::doiNotFound, Severity::high,
                        {RecordSource::crossref, RecordSource::openAlex, RecordSource::doiOrg});
        if (!settings.doiOrgCheck)
            f = finding(Finding::Kind::doiNotFound, Severity::high, {RecordSource::crossref, RecordSource::openAlex});
        h.findings.push_back(std::move(f));
        if (s.best && s.best->decision == Decision::uncertain) {
            Finding u = finding(Finding::Kind::uncertainMatch, Severity::medium, {s.best->record.source});
            u.suggestedDOI = s.best->record.doi;
            h.findings.push_back(std::move(u));
        }
        return h;
    }
    // Reached only with a failure and no candidate, so no verdict is given.
    return notChecked(item, failure->stopReason());
}

ItemHealth ReferenceHealthChecker::Run::judgeDOIRecord(const ReferenceItem& item,
                                                       const std::optional<RawReference>& raw,
                                                       const WorkRecord& record) {
    const MatchScore score = Matcher::score(item, raw, record, MatchScore::Via::doi);
    const bool recordTitled = record.title && !record.title->empty();
    ItemHealth h;
    h.key = item.key;
    // The DOI's record stands as found unless it has a title and the matcher says the DOI points
    // elsewhere.
    if (!recordTitled || !Matcher::doiPointsElsewhere(score, settings.thresholds)) {
        auto differences = Matcher::differences(item, record, score, settings.thresholds, true, true);
        if (!differences.empty()) {
            // Differences in title or authors raise the metadata finding to medium; others stay
            // low.
            const bool serious = concernsField(differences, {BibField::title, BibField::authors});
            Finding m =
                finding(Finding::Kind::metadataDiffers, serious ? Severity::medium : Severity::low, {record.source});
            m.differences = std::move(differences);
            h.findings.push_back(std::move(m));
        }
        h.existence = Existence::found;
        h.record = record;
        h.match = score;
        return h;
    }

    // The mismatch is high when the author check is false, else medium. It shows the reference's
    // cleaned title, or its first 160 raw code points, against the record's title.
    const bool authorsDisagree = score.author == false;
    Finding elsewhere = finding(Finding::Kind::doiPointsElsewhere, authorsDisagree ? Severity::high : Severity::medium,
                                {record.source});
    const std::string ours =
        item.isStructured() ? ReferenceText::cleanLaTeX(*item.title) : firstCharacters(item.raw.value_or(""), 160);
    elsewhere.differences.push_back(FieldDifference{BibField::title, ours, record.title.value_or("")});
    if (authorsDisagree)
        elsewhere.differences.push_back(
            FieldDifference{BibField::authors, firstAuthors(item.authors), firstAuthors(record.authors)});

    SearchResult s = search(item, raw);
    // A partial or confident candidate under another DOI becomes the found record, and its DOI is
    // suggested.
    if (partialOrConfident(s.best) && s.best->record.doi != record.doi) {
        elsewhere.suggestedDOI = s.best->record.doi;
        h.existence = Existence::found;
        h.record = s.best->record;
        h.match = s.best->score;
        h.findings.push_back(std::move(elsewhere));
        return h;
    }
    // A merely partial candidate on the same DOI does not qualify here and falls through to the
    // last case.
    if (s.best && s.best->decision == Decision::confident && s.best->record.doi == record.doi) {
        // The search confirms this very DOI with a confident record: the
        // work is found, and the mismatch is kept for the user to review.
        h.existence = Existence::found;
        h.record = s.best->record;
        h.match = s.best->score;
        h.findings.push_back(std::move(elsewhere));
        return h;
    }
    // Otherwise the DOI's own record is kept, with existence uncertain if the best is uncertain or
    // the search failed, and not found otherwise.
    h.record = record;
    h.match = score;
    h.findings.push_back(std::move(elsewhere));
    h.existence =
        (s.best && s.best->decision == Decision::uncertain) || s.failure ? Existence::uncertain : Existence::notFound;
    return h;
}

ItemHealth ReferenceHealthChecker::Run::healthBySearch(const ReferenceItem& item,
                                                       const std::optional<RawReference>& raw) {
    SearchResult s = search(item, raw);
    ItemHealth h;
    h.key = item.key;
    // An uncertain best is reported even when the search failed, with the failure kept as the
    // reason.
    if (s.best && s.best->decision == Decision::uncertain) {
        h.existence = Existence::uncertain;
        h.record = s.best->record;
        h.match = s.best->score;
        Finding u = finding(Finding::Kind::uncertainMatch, Severity::medium, {s.best->record.source});
        u.suggestedDOI = s.best->record.doi;
        h.findings.push_back(std::move(u));
        if (s.failure) h.reason = s.failure->stopReason();
        return h;
    }
    if (partialOrConfident(s.best)) {
        h.existence = Existence::found;
        h.record = s.best->record;
        h.match = s.best->score;
        // A found record that has a DOI yields an informational finding suggesting it.
        if (s.best->record.doi) {
            Finding m = finding(Finding::Kind::missingDOI, Severity::info, {s.best->record.source});
            m.suggestedDOI = s.best->record.doi;
            h.findings.push_back(std::move(m));
        }
        // Only partial matches are checked for field differences, and only author differences make
        // them medium.
        if (s.best->decision == Decision::partial) {
            auto differences =
                Matcher::differences(item, s.best->record, s.best->score, settings.thresholds, false, false);
            if (!differences.empty()) {
                const bool serious = concernsField(differences, {BibField::authors});
                Finding m = finding(Finding::Kind::metadataDiffers, serious ? Severity::medium : Severity::low,
                                    {s.best->record.source});
                m.differences = std::move(differences);
                h.findings.push_back(std::move(m));
            }
        }
        return h;
    }
    // A failure with no usable candidate leaves the reference not checked rather than not found.
    if (s.failure) return notChecked(item, s.failure->stopReason());
    h.existence = Existence::notFound;
    // A best whose decision is none is still attached to the verdict.
    if (s.best) {
        h.record = s.best->record;
        h.match = s.best->score;
    }
    // The finding cites only the sources whose answers were used. A web-looking reference lowers
    // it to low; otherwise a non-article cue gives medium, with the cue's raw value in the detail.
    Finding f = finding(Finding::Kind::notFound, Severity::high, s.asked);
    if (item.looksLikeWebResource()) {
        f.severity = Severity::low;
        f.detail = "web_resource";
    } else if (auto cue = item.nonArticleCue()) {
        f.severity = Severity::medium;
        f.detail = "non_article:" + std::string(QuorlatSupport::rawValue(*cue));
    }
    h.findings.push_back(std::move(f));
    return h;
}

}  // namespace ReferenceHealth
