#pragma once
// The reference-health section of the audit trail ("health"), in plain
// strings and numbers: what a health run found about the reference list.
// Built from a HealthReport, completed from an earlier trail's section for
// references the run did not check, and counted for the trail summary.
// Known to callers as Trail::Health.

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "ReferenceHealth/Model/Finding.h"
#include "ReferenceHealth/Model/HealthReport.h"
#include "ReferenceHealth/Model/ReferenceItem.h"

namespace CheckCore {

struct TrailHealth {
    // The service record a reference was matched to.
    struct Record {
        std::string source;  // "crossref", "openalex", "doi_org", "local"
        std::optional<std::string> doi;
        std::optional<std::string> title;
        std::optional<std::int64_t> year;
        std::optional<std::string> journal;

        bool operator==(const Record& other) const;
    };

    struct NoticeInfo {
        std::string kind;  // the notice kind's raw value
        std::optional<std::string> date;
        std::optional<std::string> doi;
        std::vector<std::string> sources;

        bool operator==(const NoticeInfo& other) const;
    };

    struct Difference {
        std::string field;  // "title", "authors", "year", "journal"
        std::string ours;
        std::string theirs;

        bool operator==(const Difference& other) const;
    };

    struct Finding {
        std::string kind{};      // the finding kind's raw value
        std::string severity{};  // "info", "low", "medium", "high"
        std::optional<std::string> detail{};
        std::optional<std::string> suggestedDOI{};
        std::optional<NoticeInfo> notice{};
        std::optional<std::vector<Difference>> differences{};  // absent rather than empty
        std::optional<std::vector<std::string>> keys{};        // absent rather than empty

        // One finding of a health report.
        static Finding fromReport(const ReferenceHealth::Finding& finding);

        bool operator==(const Finding& other) const;
    };

    struct Item {
        std::string key{};
        std::optional<std::string> doi{};  // the reference's own DOI, normalised
        std::string existence{};           // "found", "uncertain", "not_found", "not_checked"
        std::optional<Record> record{};
        std::vector<Finding> findings{};
        std::optional<std::string> checkedIn{};  // absent when not checked
        std::optional<std::string> reason{};     // a stop reason's raw value

        // The item of the report's item health at position `index`. Its DOI
        // comes from the reference with the same key: the one at the same
        // position when its key agrees, else the first with that key.
        static Item fromReport(std::size_t index, const ReferenceHealth::ItemHealth& health,
                               const std::vector<ReferenceHealth::ReferenceItem>& references,
                               const std::string& checkedIn);

        bool operator==(const Item& other) const;
    };

    std::string checkedIn{};
    bool online = false;
    std::optional<std::string> stop{};
    std::vector<Item> items{};
    std::vector<std::vector<std::string>> duplicates{};
    std::vector<std::string> undefinedKeys{};
    std::vector<std::string> unusedKeys{};

    // The section of a run's report; `references` are the items the run was
    // given (empty when the request held none).
    static TrailHealth fromReport(const ReferenceHealth::HealthReport& report,
                                  const std::vector<ReferenceHealth::ReferenceItem>& references,
                                  const std::string& checkedIn);

    // A copy in which items this run did not check take the earlier
    // section's result for the same key and DOI.
    TrailHealth keepingChecked(const TrailHealth& earlier) const;

    // Finding kind to count, with duplicate groups, undefined and unused
    // keys included; kinds that never occur have no entry.
    std::map<std::string, std::int64_t> findingCounts() const;
    // The finding kinds of every item whose key is exactly `key`.
    std::set<std::string> findingKinds(const std::string& key) const;

    bool operator==(const TrailHealth& other) const;
};

}  // namespace CheckCore
