// Editorial notices of a found work turned into findings, and the
// references that resolved to one record. Neither sends a request.

#include <algorithm>

#include "ReferenceHealth/Checker/ReferenceHealthChecker.h"
#include "ReferenceHealth/ReferenceText/ReferenceText.h"

namespace ReferenceHealth {

namespace {

// Turns a found work's editorial notices into findings, one per notice, ordered retraction,
// concern, correction and newest first within a level. It then adds at most one
// retraction-unconfirmed finding, drawn from a notice that another kind calls a retraction, from
// the index's retracted flag, or from a title that says retracted. It also reports references
// whose found records share a DOI, and it orders findings by severity while keeping ties in place.
int levelRank(Notice::Level level) {
    switch (level) {
        case Notice::Level::retraction: return 0;
        case Notice::Level::concern: return 1;
        case Notice::Level::correction: return 2;
    }
    return 3;
}

bool onlyRetractionWatch(const Notice& notice) {
    return notice.sources.size() == 1 && notice.sources.front() == "retraction-watch";
}

Finding noticeFinding(Finding::Kind kind, Severity severity) {
    Finding f;
    f.kind = kind;
    f.severity = severity;
    return f;
}

}  // namespace

std::vector<Finding> ReferenceHealthChecker::Run::reconcileNotices(const WorkRecord& record) {
    std::vector<Notice> notices = record.notices;
    std::stable_sort(notices.begin(), notices.end(), [](const Notice& a, const Notice& b) {
        const int la = levelRank(a.level()), lb = levelRank(b.level());
        if (la != lb) return la < lb;
        // Missing dates compare as the empty string, so undated notices follow dated ones within a
        // level.
        return a.date.value_or("") > b.date.value_or("");
    });

    std::vector<Finding> findings;
    std::optional<Finding> unconfirmed;
    bool confirmed = false;
    for (const Notice& notice : notices) {
        const Notice::Level level = notice.level();
        bool disagrees = false, calledRetraction = false;
        // For example, a correction whose other kinds include a retraction sets both flags.
        for (Notice::Kind other : notice.otherKinds) {
            if (Notice::level(other) != level) disagrees = true;
            if (Notice::level(other) == Notice::Level::retraction) calledRetraction = true;
        }
        Finding f;
        switch (level) {
            case Notice::Level::retraction: f = noticeFinding(Finding::Kind::retracted, Severity::high); break;
            case Notice::Level::concern: f = noticeFinding(Finding::Kind::concern, Severity::medium); break;
            case Notice::Level::correction: f = noticeFinding(Finding::Kind::corrected, Severity::low); break;
        }
        f.notice = notice;
        f.sources = {RecordSource::crossref};
        // A disagreement reads as reclassified when retraction-watch is the sole source, and as
        // sources disagreeing otherwise.
        if (disagrees) f.detail = onlyRetractionWatch(notice) ? "reclassified" : "sources_disagree";
        findings.push_back(std::move(f));
        // Retractions sort first, so confirmed is set before any lower notice is seen. Only the
        // first lower notice that another kind calls a retraction fills unconfirmed.
        if (level == Notice::Level::retraction)
            confirmed = true;
        else if (calledRetraction && !unconfirmed) {
            unconfirmed = noticeFinding(Finding::Kind::retractionUnconfirmed, Severity::medium);
            unconfirmed->notice = notice;
            unconfirmed->sources = {RecordSource::crossref};
            // Here reclassified also needs exactly one record ID on the notice.
            unconfirmed->detail =
                notice.recordIDs.size() == 1 && onlyRetractionWatch(notice) ? "reclassified" : "sources_disagree";
        }
    }
    // The index flag counts only when there is no retraction notice. It joins an existing
    // unconfirmed finding as a second source instead of adding another finding.
    if (record.openAlexRetracted == true && !confirmed) {
        if (!unconfirmed) {
            unconfirmed = noticeFinding(Finding::Kind::retractionUnconfirmed, Severity::medium);
            unconfirmed->sources = {RecordSource::openAlex};
            unconfirmed->detail =
                record.source == RecordSource::crossref ? "openalex_only" : "openalex_only_not_in_crossref";
        } else
            unconfirmed->sources.push_back(RecordSource::openAlex);
    }
    // The title test runs only when nothing else raised or confirmed a retraction.
    if (!unconfirmed && !confirmed && record.title &&
        ReferenceText::titleSaysRetracted(std::optional<std::string_view>(*record.title))) {
        unconfirmed = noticeFinding(Finding::Kind::retractionUnconfirmed, Severity::medium);
        unconfirmed->sources = {record.source};
        unconfirmed->detail = "title_says_retracted";
    }
    if (unconfirmed) findings.push_back(std::move(*unconfirmed));
    return findings;
}

std::vector<Finding> ReferenceHealthChecker::Run::recordDuplicates(const std::vector<ItemHealth>& items,
                                                                   const std::vector<Finding>& localDuplicates) {
    // Keys already reported as local duplicates.
    std::set<std::string> known;
    for (const Finding& f : localDuplicates) known.insert(f.keys.begin(), f.keys.end());
    std::vector<std::string> order;
    std::map<std::string, std::vector<std::string>> keysByDOI;
    for (const ItemHealth& item : items) {
        if (item.existence != Existence::found || !item.record || !item.record->doi || !item.match) continue;
        // Only records matched through the DOI, or with a title score of at least 0.9, take part.
        if (!(item.match->title >= 0.9) && item.match->via != MatchScore::Via::doi) continue;
        const std::string& doi = *item.record->doi;
        // order keeps DOIs in first-seen item order, and each key appears once per DOI. For
        // example, items A and C on DOI x and B on y give x:[A, C] and y:[B]; only x yields a
        // finding.
        auto [it, inserted] = keysByDOI.try_emplace(doi);
        if (inserted) order.push_back(doi);
        if (std::find(it->second.begin(), it->second.end(), item.key) == it->second.end())
            it->second.push_back(item.key);
    }
    std::vector<Finding> findings;
    for (const std::string& doi : order) {
        const std::vector<std::string>& keys = keysByDOI[doi];
        if (keys.size() < 2) continue;
        // Groups made only of known keys are not reported again.
        if (std::all_of(keys.begin(), keys.end(), [&](const std::string& k) { return known.count(k) > 0; })) continue;
        Finding f;
        f.kind = Finding::Kind::duplicate;
        f.severity = Severity::low;
        f.suggestedDOI = doi;
        f.keys = keys;
        f.sources = {RecordSource::crossref};
        f.detail = "same_record";
        findings.push_back(std::move(f));
    }
    return findings;
}

// Highest raw severity value first; ties keep their incoming order.
std::vector<Finding> sortedBySeverity(std::vector<Finding> findings) {
    std::stable_sort(findings.begin(), findings.end(),
                     [](const Finding& a, const Finding& b) { return rawValue(a.severity) > rawValue(b.severity); });
    return findings;
}

}  // namespace ReferenceHealth
