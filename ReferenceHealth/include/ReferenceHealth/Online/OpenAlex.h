#pragma once
// The scholarly-works index's API: the addresses of its works list by DOIs,
// single work and title autocomplete, and the reading of its answers into
// work records and suggestions. Pure functions; answers are untrusted and
// never make anything here throw.

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ReferenceHealth/Model/WorkRecord.h"
#include "ReferenceHealth/Online/HealthServices.h"

namespace ReferenceHealth::OpenAlex {

inline constexpr std::array<std::string_view, 8> selectFields{
    "id", "doi", "title", "publication_year", "type", "is_retracted", "authorships", "primary_location"};

// Longest search text of an autocomplete request, in characters.
inline constexpr std::size_t searchTextLimit = 120;

// base + "/works?filter=doi:A|B&select=...&per_page=N[&api_key=K]"
// (per_page the DOI count, from 1 to 200).
std::string listURL(const std::vector<std::string>& dois, const std::optional<std::string>& apiKey,
                    std::string_view base = ServiceEndpoints::defaultOpenAlex);
// base + "/works/" + ID + "?select=...[&api_key=K]"
std::string workURL(std::string_view id, const std::optional<std::string>& apiKey,
                    std::string_view base = ServiceEndpoints::defaultOpenAlex);
// base + "/autocomplete/works?q=" + the search text of the title with
// `words` words, cut to its first 120 characters [+ "&api_key=K"].
std::string autocompleteURL(std::string_view title, std::size_t words, const std::optional<std::string>& apiKey,
                            std::string_view base = ServiceEndpoints::defaultOpenAlex);

// The title's first `words` words, markup stripped, without ",.;:" and
// blanks at either end.
std::string searchText(std::string_view title, std::size_t words);

struct Suggestion {
    std::string id;     // the index's work identifier ("W...")
    std::string title;  // plain text
    std::optional<std::string> hint;
    std::optional<std::string> doi;  // normalised

    bool operator==(const Suggestion& other) const = default;
};

// The records of a list answer; nothing when the body is not an object
// with a "results" array of objects. Works without an identifier are
// skipped; when there are results and not one of them reads, the answer is
// not understood and gives nothing as well.
std::optional<std::vector<WorkRecord>> list(std::string_view body);
// The record of a single-work answer (the body is the work object).
std::optional<WorkRecord> work(std::string_view body);
// The suggestions of an autocomplete answer, read like a list answer.
std::optional<std::vector<Suggestion>> suggestions(std::string_view body);

// The last non-empty piece of an identifier between slashes.
std::optional<std::string> workID(std::string_view id);

}  // namespace ReferenceHealth::OpenAlex
