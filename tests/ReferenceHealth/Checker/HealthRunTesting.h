/*
 * Builds each test's world: a loopback fake of the registry, index and resolver, virtual time, an
 * in-memory cache, and a checker wired to all three. HealthHarness owns these and creates a new
 * ReferenceHealthChecker on every call, from its current settings, cache, transport and online
 * flag. So settings changed after construction, or the online flag changed between runs, apply to
 * the next check. The cache and transport stay the same across checks, so a second run in one
 * harness sees the first run's cached answers. The free builders shape fake registry and index
 * records and reference items.
 */
#pragma once
// A health run against the loopback fake of the three services, on virtual
// time (waits move the clock at once), with an in-memory answer cache, and
// builders for the services' work objects and for reference items.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "../Online/VirtualTime.h"
#include "ReferenceHealth/Cache/MemoryHealthCache.h"
#include "ReferenceHealth/Checker/ReferenceHealthChecker.h"
#include "ReferenceHealth/Online/CurlHealthTransport.h"
#include "tests/Support/FakeServices.h"

namespace ReferenceHealthTest {

using Json = FakeServices::Json;

// crossrefMessage writes given and family as separate fields, while openAlexWork joins them with a
// space, so Ann Smith becomes the display name "Ann Smith".
struct Author {
    std::string given;
    std::string family;
};

// The title is wrapped in a one-element array. The issued date-parts is written only when a year
// is given, so 2019 gives {"date-parts": [[2019]]}. Every record gets the same container title,
// and every author gets sequence "first".
inline Json crossrefMessage(const std::string& doi, const std::string& title, const std::vector<Author>& authors,
                            std::optional<int> year, const std::string& type = "journal-article") {
    Json m = {{"DOI", doi}, {"type", type}, {"title", Json::array({title})}};
    Json list = Json::array();
    for (const Author& a : authors) list.push_back({{"given", a.given}, {"family", a.family}, {"sequence", "first"}});
    m["author"] = list;
    if (year) m["issued"] = {{"date-parts", Json::array({Json::array({*year})})}};
    m["container-title"] = Json::array({"Journal of Examples"});
    return m;
}

inline Json openAlexWork(const std::string& id, const std::optional<std::string>& doi, const std::string& title,
                         const std::vector<Author>& authors, std::optional<int> year, bool retracted = false) {
    Json w = {{"id", "https://openalex.org/" + id},
              {"title", title},
              {"display_name", title},
              {"type", "article"},
              {"is_retracted", retracted}};
    if (doi) w["doi"] = "https://doi.org/" + *doi;
    if (year) w["publication_year"] = *year;
    Json list = Json::array();
    for (const Author& a : authors) list.push_back({{"author", {{"display_name", a.given + " " + a.family}}}});
    w["authorships"] = list;
    return w;
}

// Authors are plain strings in "Family, Given" form, as in "Smith, Ann". Fields not set here, such
// as url and entryType, keep their defaults.
inline ReferenceItem item(const std::string& key, std::optional<std::string> title, std::optional<std::string> doi = {},
                          std::vector<std::string> authors = {}, std::optional<std::int64_t> year = {}) {
    ReferenceItem i;
    i.key = key;
    i.title = std::move(title);
    i.doi = std::move(doi);
    i.authors = std::move(authors);
    i.year = year;
    return i;
}

// Only the references are set; citedKeys and everything else stay at their defaults.
inline HealthInput inputOf(std::vector<ReferenceItem> references) {
    HealthInput input;
    input.references = std::move(references);
    return input;
}

struct HealthHarness {
    // The fake records every request it receives, and tests count those requests over the whole
    // life of the harness.
    FakeServices fake{false};
    VirtualTime time;
    // Shared by every checker this harness creates, which is what lets a second check be answered
    // from the first one's entries.
    std::shared_ptr<MemoryHealthCache> cache = std::make_shared<MemoryHealthCache>();
    std::shared_ptr<CurlHealthTransport> transport = std::make_shared<CurlHealthTransport>();
    ReferenceHealthChecker::Settings settings;
    // Read through the lambda in checker() at each check, so setting it to false before a check
    // makes that run offline.
    bool online = true;

    // Points the checker at the fake. Tests may still edit other settings, such as crossrefBatch,
    // before calling check.
    HealthHarness() { settings.endpoints = fake.endpoints(); }

    // The online lambda captures this, so the harness must outlive any checker it returns.
    ReferenceHealthChecker checker() {
        return ReferenceHealthChecker(
            settings, transport, cache, [this] { return online; }, time.sleeper(), time.clock());
    }
    // Runs with no stop token, so the run cannot be cancelled.
    HealthReport check(const HealthInput& input, const ReferenceHealthChecker::Progress& progress = {}) {
        return checker().check(input, progress);
    }
    // Requests whose target contains the text.
    std::size_t sentWith(const std::string& text) const {
        // Counts over every request the fake has recorded so far, across all checks run in this
        // harness.
        std::size_t n = 0;
        for (const auto& r : fake.requests())
            if (r.target.find(text) != std::string::npos) ++n;
        return n;
    }
};

}  // namespace ReferenceHealthTest
