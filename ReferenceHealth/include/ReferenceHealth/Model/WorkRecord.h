#pragma once
// What one bibliographic service says about one work. Filled by the service
// clients, scored by record matching, and stored as the payload of the
// health answer cache (so its JSON form is also the persisted form).

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "QuorlatSupport/RawValue.h"
#include "ReferenceHealth/Model/Notice.h"

namespace ReferenceHealth {

enum class RecordSource { crossref, openAlex, doiOrg, local };

struct WorkRecord {
    static constexpr std::string_view doiResolverBase = "https://doi.org/";
    static constexpr std::string_view openAlexWorksBase = "https://openalex.org/";

    RecordSource source = RecordSource::crossref;
    std::optional<std::string> doi;
    std::optional<std::string> openAlexID;
    std::optional<std::string> title;
    std::optional<std::string> subtitle;
    std::vector<std::string> authors;
    std::optional<std::int64_t> year;
    std::vector<std::int64_t> years;
    std::optional<std::string> journal;
    std::vector<std::string> journalAbbreviations;
    std::optional<std::string> type;
    std::optional<std::string> volume;
    std::optional<std::string> pages;
    std::vector<Notice> notices;
    std::optional<bool> openAlexRetracted;
    // For a record that is itself a notice: the DOIs of the works it
    // updates. Absent and empty are different values.
    std::optional<std::vector<std::string>> noticeFor;

    // The work's web address: the DOI at the resolver, else the index's page.
    std::optional<std::string> link(std::string_view doiBase = doiResolverBase,
                                    std::string_view openAlexBase = openAlexWorksBase) const;
    bool operator==(const WorkRecord& other) const;
    std::size_t hash() const;
};

}  // namespace ReferenceHealth

template <>
struct QuorlatSupport::RawValues<ReferenceHealth::RecordSource> {
    using S = ReferenceHealth::RecordSource;
    static constexpr std::array<std::pair<S, std::string_view>, 4> table{{
        {S::crossref, "crossref"},
        {S::openAlex, "openalex"},
        {S::doiOrg, "doi_org"},
        {S::local, "local"},
    }};
};
