// The order of one health run: local checks, the network test, the two
// prefetch phases, the per-reference pass, the second works-index list, the
// post pass, record duplicates, the stop state and the report.

#include "ReferenceHealth/Checker/ReferenceHealthChecker.h"

#include "ReferenceHealth/Matching/LocalChecks.h"

namespace ReferenceHealth {

std::string ReferenceHealthChecker::Settings::userAgent() const { return ReferenceHealth::userAgent(appVersion); }

ReferenceHealthChecker::ReferenceHealthChecker(Settings settings, std::shared_ptr<HealthTransport> transport,
                                               std::shared_ptr<HealthCache> cache,
                                               RequestGate::Permission networkAllowed, HealthSleep sleep, HealthNow now)
    : settings_(std::move(settings)),
      transport_(std::move(transport)),
      cache_(std::move(cache)),
      networkAllowed_(std::move(networkAllowed)),
      sleep_(std::move(sleep)),
      now_(std::move(now)) {}

// Builds a fresh gate for each run, with one pacing interval per lane. timeoutRetries is fixed at
// 1 whatever the settings say.
std::unique_ptr<RequestGate> ReferenceHealthChecker::makeGate(std::optional<HealthTime> deadline) const {
    RequestGate::Settings gate;
    gate.deadline = deadline;
    gate.maxRequests = settings_.maxRequests;
    gate.retries = settings_.retries;
    gate.timeoutRetries = 1;
    gate.longestWait = settings_.longestWait;
    gate.intervals = {{RequestGate::Lane::crossrefWork, settings_.crossrefWorkInterval},
                      {RequestGate::Lane::crossrefList, settings_.crossrefSearchInterval},
                      {RequestGate::Lane::openAlex, settings_.openAlexInterval},
                      {RequestGate::Lane::doiOrg, settings_.doiOrgInterval}};
    return std::make_unique<RequestGate>(gate, *transport_, networkAllowed_, sleep_, now_);
}

namespace {

std::vector<std::string> normalisedDOIs(const std::vector<ReferenceItem>& references) {
    std::vector<std::string> dois;
    for (const ReferenceItem& item : references)
        if (auto doi = item.normalizedDOI()) dois.push_back(*doi);
    return dois;
}

}  // namespace

// The local duplicate and key checks run before the network permission check, so their results
// appear in offline reports too.
HealthReport ReferenceHealthChecker::check(const HealthInput& input, const Progress& progress, std::stop_token stop) {
    HealthReport report;
    const std::vector<Finding> localDuplicates = LocalChecks::duplicates(input.references);
    std::set<std::string> ownKeys;
    // Without a bib key list, the references' own keys serve as the defined keys.
    if (!input.bibKeys)
        for (const ReferenceItem& item : input.references) ownKeys.insert(item.key);
    auto keys = LocalChecks::undefinedAndUnused(input.citedKeys, input.bibKeys ? *input.bibKeys : ownKeys);
    report.undefinedKeys = std::move(keys.undefined);
    report.unusedKeys = std::move(keys.unused);

    // A missing permission callback, or one that throws, counts as network denied.
    bool allowed = false;
    try {
        allowed = networkAllowed_ && networkAllowed_();
    } catch (...) {
    }
    // Offline, every reference is notChecked with reason networkOff, only local duplicates are
    // reported, and no gate is created.
    if (!allowed || !transport_) {
        for (const ReferenceItem& item : input.references) {
            ItemHealth h;
            h.key = item.key;
            h.existence = Existence::notChecked;
            h.reason = StopReason::networkOff;
            report.items.push_back(std::move(h));
        }
        report.duplicates = localDuplicates;
        report.online = false;
        report.stop = StopReason::networkOff;
        return report;
    }

    // A run limit of 30 seconds plus 0.5 seconds per reference gives, for 40 references, a
    // deadline 50 seconds from now.
    const double seconds =
        settings_.runTimeLimit + settings_.runTimeLimitPerReference * static_cast<double>(input.references.size());
    std::unique_ptr<RequestGate> gate = makeGate(addingSeconds(now_(), seconds));
    Run run(settings_, *gate, cache_, now_, stop);
    // Both bulk phases run before the per-reference pass, so that single lookups find answers
    // already in run.openAlex and crossrefBatched.
    run.prefetchOpenAlex(normalisedDOIs(input.references));
    run.prefetchCrossref(normalisedDOIs(input.references));

    const auto total = static_cast<std::int64_t>(input.references.size());
    std::int64_t done = 0;
    for (const ReferenceItem& item : input.references) {
        report.items.push_back(run.health(item));
        ++done;
        // Progress is reported after each reference as (done, total). For example, the third of
        // ten references reports (3, 10).
        if (progress) progress(done, total);
    }

    // DOIs learned from records found online, other than doi.org records, get a second works-index
    // list. prefetchOpenAlex skips any DOI already held in run.openAlex.
    std::vector<std::string> foundDOIs;
    for (const ItemHealth& item : report.items)
        if (item.record && item.record->source != RecordSource::doiOrg && item.record->doi)
            foundDOIs.push_back(*item.record->doi);
    run.prefetchOpenAlex(foundDOIs);

    for (ItemHealth& item : report.items) {
        if (!item.record || item.record->source == RecordSource::doiOrg) continue;
        // Copies the works-index retraction flag into records that do not carry one yet.
        if (!item.record->openAlexRetracted && item.record->doi)
            if (auto it = run.openAlex.find(*item.record->doi); it != run.openAlex.end() && it->second)
                item.record->openAlexRetracted = it->second->openAlexRetracted;
        // Notices are added only for found items. Items with no record, or with a doi.org record,
        // skip the severity sort.
        if (item.existence == Existence::found) {
            std::vector<Finding> notices = Run::reconcileNotices(*item.record);
            item.findings.insert(item.findings.end(), notices.begin(), notices.end());
        }
        item.findings = sortedBySeverity(std::move(item.findings));
    }

    const std::vector<Finding> recordDuplicates = Run::recordDuplicates(report.items, localDuplicates);
    const Run::StopState state = run.stopState(report.items);
    report.duplicates = localDuplicates;
    report.duplicates.insert(report.duplicates.end(), recordDuplicates.begin(), recordDuplicates.end());
    report.online = true;
    report.stop = state.reason;
    report.retryAfter = state.retryAfter;
    report.requests = gate->counts();
    return report;
}

// Reports one reason from the notChecked items, picked in fixed priority: if items stopped for
// timeLimit and for cancelled, the run reports timeLimit. retryAfter is the latest rate-limit end
// among the three services.
ReferenceHealthChecker::Run::StopState ReferenceHealthChecker::Run::stopState(
    const std::vector<ItemHealth>& items) const {
    std::set<StopReason> reasons;
    for (const ItemHealth& item : items)
        if (item.existence == Existence::notChecked && item.reason) reasons.insert(*item.reason);
    StopState state;
    // When no notChecked item has a reason, the result is the default state, with no retryAfter
    // even if a service was rate-limited.
    if (reasons.empty()) return state;
    for (StopReason r :
         {StopReason::networkOff, StopReason::rateLimited, StopReason::requestLimit, StopReason::timeLimit,
          StopReason::budgetExhausted, StopReason::serviceError, StopReason::cancelled})
        if (reasons.count(r)) {
            state.reason = r;
            break;
        }
    const auto stopped = gate_.stopped();
    for (HealthService service : {HealthService::crossref, HealthService::openAlex, HealthService::doiOrg}) {
        auto it = stopped.find(service);
        if (it == stopped.end() || it->second.failure != GateError::Failure::rateLimited || !it->second.until) continue;
        // If Crossref is limited until t+5s and the works index until t+30s, retryAfter is t+30s.
        if (!state.retryAfter || *it->second.until > *state.retryAfter) state.retryAfter = it->second.until;
    }
    return state;
}

}  // namespace ReferenceHealth
