// The lookups of one health run: the answer cache with its lifetimes, the
// two bulk phases before the per-reference pass, and the single lookups of
// the registry, the works index and the DOI resolver.

#include <unicode/uchar.h>
#include <unicode/utf8.h>
#include <chrono>

#include "QuorlatSupport/Json.h"
#include "ReferenceHealth/Checker/ReferenceHealthChecker.h"
#include "ReferenceHealth/Online/Crossref.h"
#include "ReferenceHealth/Online/DOIResolver.h"
#include "ReferenceHealth/ReferenceText/ReferenceText.h"

namespace ReferenceHealth {

namespace {

// DOIs with this prefix are left out of the Crossref batch, and crossrefWork answers them as
// absent without a request.
constexpr std::string_view arXivPrefix = "10.48550/";
// The works index lists at most this many DOIs a request.
constexpr std::size_t openAlexListBatch = 100;
// Below this remaining allowance (US dollars) the index's list phase stops.
constexpr double openAlexBudgetFloor = 0.0005;
// Cost of one list request when the index does not say.
constexpr double openAlexListDefaultCost = 0.0001;

bool startsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

// Letters and digits (Unicode sense) and "./-_()", and nothing above U+007F.
bool fitsCrossrefFilter(std::string_view doi) {
    // Checks byte by byte: "10.1000/abc(1)" passes, while "10.1000/a b" and "10.1000/a;b" fail.
    for (unsigned char c : doi) {
        if (c > 0x7F) return false;
        const bool alnum = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        if (!alnum && std::string_view("./-_()").find(static_cast<char>(c)) == std::string_view::npos) return false;
    }
    return true;
}

}  // namespace

// gate_ is held by reference, so the gate must outlive the Run; check creates it first and keeps
// it alive until the report is built.
ReferenceHealthChecker::Run::Run(Settings settings_, RequestGate& gate, std::shared_ptr<HealthCache> cache,
                                 HealthNow now, std::stop_token stop)
    : settings(std::move(settings_)),
      headers(serviceHeaders(settings.appVersion)),
      gate_(gate),
      cache_(std::move(cache)),
      now_(std::move(now)),
      stop_(std::move(stop)) {}

// Counts are kept inside the gate, so gate->counts() in check reports them together with the
// request tallies.
void ReferenceHealthChecker::Run::count(const std::function<void(RequestCounts&)>& update) {
    gate_.updateCounts(update);
}

// Callers never see exceptions from the gate. A GateRefusal keeps its own error, and any other
// exception becomes serviceDown for the service asked.
ReferenceHealthChecker::Run::Outcome<HealthResponse> ReferenceHealthChecker::Run::send(const std::string& url,
                                                                                       HealthService service,
                                                                                       RequestGate::Lane lane) {
    try {
        return Outcome<HealthResponse>::ok(gate_.send(HealthRequest{url, headers, service}, lane, stop_));
    } catch (const GateRefusal& refusal) {
        return Outcome<HealthResponse>::failed(refusal.error());
    } catch (...) {
        return Outcome<HealthResponse>::failed(GateError::serviceDown(service));
    }
}

// --- Cache -------------------------------------------------------------

std::optional<CacheEntry> ReferenceHealthChecker::Run::cached(const std::string& key) {
    // For example, with negativeCacheLifetime 3600, a negative entry stored two hours ago has age
    // 7200 and misses. A storedAt in the future gives a negative age and counts as fresh. Only
    // fresh hits count as cacheHits.
    if (!cache_) return std::nullopt;
    std::optional<CacheEntry> entry = cache_->entry(key);
    if (!entry) return std::nullopt;
    const double lifetime = entry->isNegative() ? settings.negativeCacheLifetime : settings.cacheLifetime;
    const double age = std::chrono::duration<double>(now_() - entry->storedAt).count();
    if (!(lifetime >= age)) return std::nullopt;
    count([](RequestCounts& c) { ++c.cacheHits; });
    return entry;
}

// Uses the same freshness test as cached, but does not count a hit or check which kind of payload
// is stored.
bool ReferenceHealthChecker::Run::isCached(const std::string& key) {
    if (!cache_) return false;
    std::optional<CacheEntry> entry = cache_->entry(key);
    if (!entry) return false;
    const double lifetime = entry->isNegative() ? settings.negativeCacheLifetime : settings.cacheLifetime;
    const double age = std::chrono::duration<double>(now_() - entry->storedAt).count();
    return lifetime >= age;
}

void ReferenceHealthChecker::Run::store(const std::string& key, CacheEntry::Payload payload) {
    if (!cache_) return;
    cache_->store(key, CacheEntry{now_(), std::move(payload)});
}

// --- Bulk phases -------------------------------------------------------

void ReferenceHealthChecker::Run::prefetchOpenAlex(const std::vector<std::string>& dois) {
    // Once the budget floor has been reached, every later list phase in this run is skipped,
    // including the second one in check.
    if (!settings.useOpenAlex || openAlexListBudgetSpent) return;
    std::vector<std::string> toAsk;
    std::set<std::string> listed;
    for (const std::string& doi : dois) {
        // DOIs already answered in this run, absent answers included, and repeats in the input are
        // skipped.
        if (openAlex.count(doi) || listed.count(doi)) continue;
        if (auto entry = cached("openalex:doi:" + doi)) {
            // A cached entry of another kind falls through, and the DOI is asked again.
            if (auto* work = std::get_if<CacheEntry::Payload::OpenAlexWork>(&entry->payload.value)) {
                openAlex[doi] = work->record;
                continue;
            }
        }
        // DOIs containing a comma or pipe are never listed and are left out of openAlex.
        if (doi.find_first_of(",|") != std::string::npos) continue;
        toAsk.push_back(doi);
        listed.insert(doi);
    }
    // For example, 250 DOIs give three requests of 100, 100 and 50.
    for (std::size_t start = 0; start < toAsk.size(); start += openAlexListBatch) {
        const std::vector<std::string> batch(
            toAsk.begin() + static_cast<std::ptrdiff_t>(start),
            toAsk.begin() + static_cast<std::ptrdiff_t>(std::min(toAsk.size(), start + openAlexListBatch)));
        auto answer = send(OpenAlex::listURL(batch, settings.openAlexKey, settings.endpoints.openAlex),
                           HealthService::openAlex, RequestGate::Lane::openAlex);
        // A failed send ends the whole phase, and the DOIs of the remaining batches stay out of
        // openAlex.
        if (answer.isFailed()) return;
        const HealthResponse& response = *answer.value;
        // The cost comes from the header, or 0.0001 when the header is missing.
        const double cost = response.number("x-ratelimit-cost-usd").value_or(openAlexListDefaultCost);
        count([cost](RequestCounts& c) {
            ++c.openAlexList;
            c.openAlexCostUSD += cost;
        });
        // A non-200 answer or an unreadable body is counted, but nothing is stored and the next
        // batch goes ahead.
        if (response.status != 200) continue;
        std::optional<std::vector<WorkRecord>> works = OpenAlex::list(response.body);
        if (!works) continue;
        std::map<std::string, WorkRecord> byDOI;
        for (const WorkRecord& work : *works) {
            if (!work.doi) continue;
            // The first record for each DOI is kept. A later duplicate marked retracted sets the
            // flag on the kept record.
            auto [it, inserted] = byDOI.try_emplace(*work.doi, work);
            if (!inserted && work.openAlexRetracted == true) it->second.openAlexRetracted = true;
        }
        // Every asked DOI gets an answer: DOIs missing from the list are recorded as absent and
        // cached as negative entries.
        for (const std::string& doi : batch) {
            std::optional<WorkRecord> work;
            if (auto it = byDOI.find(doi); it != byDOI.end()) work = it->second;
            openAlex[doi] = work;
            store("openalex:doi:" + doi, CacheEntry::Payload::openAlexWork(work));
        }
        // Checked after the batch is stored, so the answers already paid for are kept.
        if (auto remaining = response.number("x-ratelimit-remaining-usd");
            remaining && *remaining < openAlexBudgetFloor) {
            openAlexListBudgetSpent = true;
            return;
        }
    }
}

void ReferenceHealthChecker::Run::prefetchCrossref(const std::vector<std::string>& dois) {
    if (!settings.crossrefBatch) return;
    std::vector<std::string> toAsk;
    std::set<std::string> listed;
    for (const std::string& doi : dois) {
        // crossrefBatchAsked spans calls, so a DOI is batched at most once per run, even if the
        // list did not return it.
        if (listed.count(doi) || crossrefBatchAsked.count(doi)) continue;
        if (!fitsCrossrefFilter(doi) || startsWith(doi, arXivPrefix)) continue;
        // isCached does not count a hit here. crossrefWork counts it later when it reads the
        // entry.
        if (isCached("crossref:work:" + doi)) continue;
        toAsk.push_back(doi);
        listed.insert(doi);
    }
    // With a minimum of 5 and only 3 DOIs to ask, no batch is sent, and the per-reference pass
    // asks each DOI on its own.
    if (static_cast<std::int64_t>(toAsk.size()) < settings.crossrefBatchMinimum) return;
    // A size of zero or less is raised to 1, so the loop always advances.
    const std::size_t size = static_cast<std::size_t>(std::max<std::int64_t>(1, settings.crossrefBatchSize));
    for (std::size_t start = 0; start < toAsk.size(); start += size) {
        const std::vector<std::string> batch(
            toAsk.begin() + static_cast<std::ptrdiff_t>(start),
            toAsk.begin() + static_cast<std::ptrdiff_t>(std::min(toAsk.size(), start + size)));
        // DOIs are marked before sending, so a failed batch is not tried again by a later call.
        crossrefBatchAsked.insert(batch.begin(), batch.end());
        auto answer = send(Crossref::batchURL(batch, settings.endpoints.crossref), HealthService::crossref,
                           RequestGate::Lane::crossrefList);
        if (answer.isFailed()) return;
        count([](RequestCounts& c) { ++c.crossrefBatch; });
        if (answer.value->status != 200) continue;
        std::optional<std::vector<WorkRecord>> works = Crossref::list(answer.value->body);
        if (!works) continue;
        const std::set<std::string> wanted(batch.begin(), batch.end());
        for (const WorkRecord& work : *works) {
            // Only works whose DOI exactly matches an asked DOI are kept. DOIs the list did not
            // return get no entry and no negative cache, so crossrefWork asks for them singly.
            if (!work.doi || !wanted.count(*work.doi)) continue;
            crossrefBatched[*work.doi] = work;
            store("crossref:work:" + *work.doi, CacheEntry::Payload::crossrefWork(work));
        }
    }
}

// --- Single lookups ----------------------------------------------------

ReferenceHealthChecker::Run::Outcome<std::optional<WorkRecord>> ReferenceHealthChecker::Run::crossrefWork(
    const std::string& doi) {
    using Result = Outcome<std::optional<WorkRecord>>;
    // Lookup order is batched answers, then the cache, then the arXiv rule, then a single request.
    // Batched answers are not counted as cache hits.
    if (auto it = crossrefBatched.find(doi); it != crossrefBatched.end()) return Result::ok(it->second);
    if (auto entry = cached("crossref:work:" + doi))
        if (auto* work = std::get_if<CacheEntry::Payload::CrossrefWork>(&entry->payload.value))
            return Result::ok(work->record);
    // Answered as absent without a request and without storing anything.
    if (startsWith(doi, arXivPrefix)) return Result::ok(std::nullopt);
    auto answer = send(Crossref::workURL(doi, settings.endpoints.crossref), HealthService::crossref,
                       RequestGate::Lane::crossrefWork);
    if (answer.isFailed()) return Result::failed(*answer.failure);
    count([](RequestCounts& c) { ++c.crossrefWork; });
    // Only a 404 is cached as absent. A 200 with an unreadable body, or any other status, is a
    // failure and is not cached.
    if (answer.value->status == 200) {
        if (std::optional<WorkRecord> work = Crossref::work(answer.value->body)) {
            store("crossref:work:" + doi, CacheEntry::Payload::crossrefWork(work));
            return Result::ok(work);
        }
    } else if (answer.value->status == 404) {
        store("crossref:work:" + doi, CacheEntry::Payload::crossrefWork(std::nullopt));
        return Result::ok(std::nullopt);
    }
    return Result::failed(GateError::serviceDown(HealthService::crossref));
}

// Results are cached by query text. A 200 answer with an empty list is cached as candidates, which
// isNegative treats as negative.
ReferenceHealthChecker::Run::Outcome<std::vector<WorkRecord>> ReferenceHealthChecker::Run::crossrefSearch(
    const std::string& query) {
    using Result = Outcome<std::vector<WorkRecord>>;
    const std::string key = "crossref:search:" + query;
    if (auto entry = cached(key))
        if (auto* list = std::get_if<CacheEntry::Payload::Candidates>(&entry->payload.value))
            return Result::ok(list->records);
    auto answer = send(Crossref::searchURL(query, settings.crossrefRows, settings.endpoints.crossref),
                       HealthService::crossref, RequestGate::Lane::crossrefList);
    if (answer.isFailed()) return Result::failed(*answer.failure);
    count([](RequestCounts& c) { ++c.crossrefSearch; });
    if (answer.value->status == 200)
        if (std::optional<std::vector<WorkRecord>> list = Crossref::list(answer.value->body)) {
            store(key, CacheEntry::Payload::candidates(*list));
            return Result::ok(std::move(*list));
        }
    return Result::failed(GateError::serviceDown(HealthService::crossref));
}

ReferenceHealthChecker::Run::Outcome<std::vector<OpenAlex::Suggestion>>
ReferenceHealthChecker::Run::openAlexSuggestions(const std::string& title) {
    // For example, a six-word title with no suggestions at 5 words gets a second request at 3
    // words. A failed first request is returned as it is. Nothing here is cached.
    auto first = openAlexAutocomplete(title, 5);
    if (first.value && first.value->empty() && ReferenceText::words(title).size() > 3)
        return openAlexAutocomplete(title, 3);
    return first;
}

ReferenceHealthChecker::Run::Outcome<std::vector<OpenAlex::Suggestion>>
ReferenceHealthChecker::Run::openAlexAutocomplete(const std::string& title, std::size_t words) {
    using Result = Outcome<std::vector<OpenAlex::Suggestion>>;
    auto answer = send(OpenAlex::autocompleteURL(title, words, settings.openAlexKey, settings.endpoints.openAlex),
                       HealthService::openAlex, RequestGate::Lane::openAlex);
    if (answer.isFailed()) return Result::failed(*answer.failure);
    // Unlike the list phase, a missing cost header counts as 0 here.
    const double cost = answer.value->number("x-ratelimit-cost-usd").value_or(0.0);
    count([cost](RequestCounts& c) {
        ++c.openAlexAutocomplete;
        c.openAlexCostUSD += cost;
    });
    if (answer.value->status == 200)
        if (auto list = OpenAlex::suggestions(answer.value->body)) return Result::ok(std::move(*list));
    return Result::failed(GateError::serviceDown(HealthService::openAlex));
}

ReferenceHealthChecker::Run::Outcome<std::optional<WorkRecord>> ReferenceHealthChecker::Run::openAlexWork(
    const std::string& id) {
    using Result = Outcome<std::optional<WorkRecord>>;
    const std::string key = "openalex:id:" + id;
    if (auto entry = cached(key))
        if (auto* work = std::get_if<CacheEntry::Payload::OpenAlexWork>(&entry->payload.value))
            return Result::ok(work->record);
    auto answer = send(OpenAlex::workURL(id, settings.openAlexKey, settings.endpoints.openAlex),
                       HealthService::openAlex, RequestGate::Lane::openAlex);
    if (answer.isFailed()) return Result::failed(*answer.failure);
    count([](RequestCounts& c) { ++c.openAlexWork; });
    // A 404 returns absent but, unlike a Crossref 404, is not cached.
    if (answer.value->status == 404) return Result::ok(std::nullopt);
    if (answer.value->status == 200)
        if (std::optional<WorkRecord> work = OpenAlex::work(answer.value->body)) {
            store(key, CacheEntry::Payload::openAlexWork(work));
            // Adds the record to openAlex under its DOI if that DOI has no answer yet, so the
            // retraction merge in check can use it.
            if (work->doi && !openAlex.count(*work->doi)) openAlex[*work->doi] = work;
            return Result::ok(work);
        }
    return Result::failed(GateError::serviceDown(HealthService::openAlex));
}

ReferenceHealthChecker::Run::Outcome<std::optional<bool>> ReferenceHealthChecker::Run::doiRegistered(
    const std::string& doi) {
    using Result = Outcome<std::optional<bool>>;
    // With the check turned off, the answer is unknown and no request is made.
    if (!settings.doiOrgCheck) return Result::ok(std::nullopt);
    if (auto entry = cached("doiorg:" + doi))
        if (auto* flag = std::get_if<CacheEntry::Payload::DoiRegistered>(&entry->payload.value))
            return Result::ok(flag->registered);
    auto answer = send(DOIResolver::handleURL(doi, settings.endpoints.doiResolver), HealthService::doiOrg,
                       RequestGate::Lane::doiOrg);
    if (answer.isFailed()) return Result::failed(*answer.failure);
    count([](RequestCounts& c) { ++c.doiOrg; });
    switch (DOIResolver::handleAnswer(*answer.value)) {
        case DOIResolver::HandleAnswer::registered:
            store("doiorg:" + doi, CacheEntry::Payload::doiRegistered(true));
            return Result::ok(true);
        case DOIResolver::HandleAnswer::notRegistered:
            store("doiorg:" + doi, CacheEntry::Payload::doiRegistered(false));
            return Result::ok(false);
        // An unknown answer is returned without caching, so the next run asks again.
        case DOIResolver::HandleAnswer::unknown: return Result::ok(std::nullopt);
        case DOIResolver::HandleAnswer::unreadable: break;
    }
    // A refusal, a server error or a body that is no handle answer is a
    // failure of the resolver, never evidence against the DOI.
    return Result::failed(GateError::serviceDown(HealthService::doiOrg));
}

}  // namespace ReferenceHealth
