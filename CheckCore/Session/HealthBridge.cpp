/*
 * Converts the core's records into reference-health input and folds a health report back into
 * check results as issues. One builder takes BibTeX entries and an optional manuscript and fills
 * references, bib keys and cited keys. The other takes the works cited by a manuscript's claims,
 * once per key, using embedded reference data where present. annotate looks up each claim key in
 * the report and adds retracted or not-found issues to that claim, each at most once.
 */
#include "CheckCore/Session/HealthBridge.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "QuorlatSupport/Unicode.h"

namespace CheckCore {

using ReferenceHealth::Existence;
using ReferenceHealth::Finding;
using ReferenceHealth::HealthInput;
using ReferenceHealth::HealthReport;
using ReferenceHealth::ItemHealth;
using ReferenceHealth::ReferenceItem;

namespace {

// Keys compare as everywhere else in the core: canonical equivalence, case
// kept.
using KeySet = std::unordered_set<std::string, QuorlatSupport::CanonicalHash, QuorlatSupport::CanonicalEqual>;
template <typename T>
using KeyMap = std::unordered_map<std::string, T, QuorlatSupport::CanonicalHash, QuorlatSupport::CanonicalEqual>;

// Keeps first-seen order and adds an issue only once, however many of a claim's keys raise it.
void addIssue(std::vector<Issue>& issues, Issue issue) {
    if (std::find(issues.begin(), issues.end(), issue) == issues.end()) issues.push_back(issue);
}

}  // namespace

HealthInput HealthBridge::input(const std::vector<BibTeXReader::Entry>& entries, const Manuscript* manuscript) {
    HealthInput input;
    input.references.reserve(entries.size());
    // A std::set sorts and deduplicates, so a key present in two entries gives two references but
    // only one bib key.
    std::set<std::string> bibKeys;
    for (const auto& entry : entries) {
        input.references.push_back(ReferenceItem::fromBibTeX(entry.key, entry.fields, std::nullopt));
        bibKeys.insert(entry.key);
    }
    input.bibKeys = std::move(bibKeys);
    // Without a manuscript the cited keys are left as default-constructed.
    if (manuscript) {
        const auto cited = manuscript->citedKeys();
        std::set<std::string> keys(cited.begin(), cited.end());
        // "\nocite{*}" cites every entry.
        if (manuscript->usesAllKeys) keys.insert(input.bibKeys->begin(), input.bibKeys->end());
        input.citedKeys = std::move(keys);
    }
    return input;
}

HealthInput HealthBridge::input(const Manuscript& manuscript) {
    HealthInput input;
    KeySet seen;
    for (const auto& claim : manuscript.claims) {
        for (const auto& work : claim.works) {
            // Keys are compared by canonical equivalence, and the first occurrence of a key
            // decides whether embedded data is used.
            if (!seen.insert(work.key).second) continue;
            if (work.embedded) {
                input.references.push_back(item(*work.embedded));
            } else {
                // A work without embedded data becomes a reference carrying only its key, so the
                // checker still sees it.
                Reference bare;
                bare.key = work.key;
                input.references.push_back(item(bare));
            }
        }
    }
    return input;
}

ReferenceItem HealthBridge::item(const Reference& reference) {
    ReferenceItem item;
    item.key = reference.key;
    item.doi = reference.doi;
    item.title = reference.title;
    item.authors = reference.authors;
    item.year = reference.year;
    item.journal = reference.journal;
    item.volume = reference.volume;
    item.pages = reference.pages;
    return item;
}

std::vector<CheckResult> HealthBridge::annotate(std::vector<CheckResult> results, const HealthReport& report) {
    KeyMap<const ItemHealth*> byKey;
    for (const auto& health : report.items) byKey.emplace(health.key, &health);  // first item of a key wins
    // An empty report returns the results unchanged without walking the claims.
    if (byKey.empty()) return results;

    for (auto& result : results) {
        auto& issues = result.judgment.issues;
        for (const auto& key : result.claim.keys()) {
            const auto found = byKey.find(key);
            if (found == byKey.end()) continue;
            const ItemHealth& health = *found->second;
            // Both retracted and concern findings map to the same retracted issue.
            const bool retracted = std::any_of(health.findings.begin(), health.findings.end(), [](const Finding& f) {
                return f.kind == Finding::Kind::retracted || f.kind == Finding::Kind::concern;
            });
            if (retracted) addIssue(issues, Issue::retracted);
            // A key cited by several claims marks each of those claims.
            if (health.existence == Existence::notFound) addIssue(issues, Issue::referenceNotFound);
        }
    }
    return results;
}

}  // namespace CheckCore
