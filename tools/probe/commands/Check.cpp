// check MANUSCRIPT [--papers DIR]... [--texts DIR] [--bib FILE...]: runs a
// check session in rules mode, offline, and prints its events as JSON lines
// ({"event": "<name>", ...}); the audit trail is written beside the
// manuscript and a previous trail there is reused.
#include <uuid/uuid.h>

#include "../CheckInputs.h"
#include "CheckCore/Session/CheckSession.h"
#include "CheckCore/Session/HealthBridge.h"
#include "CheckCore/Trail/TrailFile.h"

namespace {

using namespace CheckCore;
using Support::Json;

std::string newRunID() {
    uuid_t id;
    ::uuid_generate_random(id);
    char text[37];
    ::uuid_unparse_lower(id, text);
    return text;
}

Json resultJSON(const CheckResult& result) {
    Json out = Json::object();
    out["claim"] = result.claim.toJSON();
    out["references"] = Json::array();
    for (const auto& r : result.references) out["references"].push_back(r.toJSON());
    out["candidates"] = Json::array();
    for (const auto& c : result.candidates) out["candidates"].push_back(c.toJSON());
    out["judgment"] = result.judgment.toJSON();
    out["seconds"] = Support::finiteNumber(result.seconds, "seconds");
    out["stage"] = Support::rawValueJSON(result.stage);
    if (result.reusedFrom) out["reusedFrom"] = *result.reusedFrom;
    return out;
}

Json eventJSON(const CheckEvent& event) {
    Json out = Json::object();
    out["event"] = std::string(event.name());
    if (auto e = event.get<CheckEvent::Started>()) {
        out["claims"] = e->claims;
        out["mode"] = Support::rawValueJSON(e->mode);
        out["reason"] = Support::rawValueJSON(e->reason);
    } else if (auto e = event.get<CheckEvent::Ruled>()) {
        out["index"] = e->index;
        out["result"] = resultJSON(e->result);
    } else if (auto e = event.get<CheckEvent::RulesFinished>()) {
        out["counts"] = e->counts.toJSON();
    } else if (auto e = event.get<CheckEvent::Health>()) {
        out["report"] = e->report.toJSON();
    } else if (auto e = event.get<CheckEvent::Judged>()) {
        out["index"] = e->index;
        out["result"] = resultJSON(e->result);
        out["reused"] = e->reused;
    } else if (auto e = event.get<CheckEvent::Saved>()) {
        out["url"] = e->url.string();
        if (e->movedAside) out["movedAside"] = e->movedAside->string();
    } else if (auto e = event.get<CheckEvent::SaveFailed>()) {
        out["url"] = e->url.string();
        out["reason"] = e->reason;
    } else if (auto e = event.get<CheckEvent::Finished>()) {
        out["complete"] = e->outcome.complete;
        out["mode"] = Support::rawValueJSON(e->outcome.mode);
        out["results"] = static_cast<std::int64_t>(e->outcome.results.size());
        if (e->outcome.saveError) out["saveError"] = *e->outcome.saveError;
    }
    return out;
}

Probe::Command check(
    "check", "check MANUSCRIPT [--papers DIR]... [--texts DIR] [--bib FILE...]", [](const Probe::Args& args) {
        const Probe::CheckInputs inputs = Probe::CheckInputs::parse(args);
        Manuscript manuscript = inputs.manuscript();
        const auto entries = inputs.entries();
        const std::vector<Reference> bibliography = inputs.references(entries);
        const std::filesystem::path trailPath = Trail::fileURL(inputs.manuscriptPath);
        const TrailFile::Loaded previous = TrailFile(trailPath).load();
        ReferenceHealth::HealthInput health =
            inputs.bibFiles.empty() ? HealthBridge::input(manuscript) : HealthBridge::input(entries, &manuscript);

        CheckRequest request(std::move(manuscript), LibraryIndex(bibliography, {}), inputs.texts(),
                             RuleJudge(0.62, 0.4, true, true), nullptr, std::nullopt, previous.trail,
                             std::move(health), HealthOptions{}, std::nullopt, trailPath, 10, newRunID(),
                             PROBE_VERSION, "bibtex", "rule", 5, std::nullopt, nullptr);
        CheckSession session(std::move(request));
        while (auto event = session.nextEvent()) Probe::printJson(eventJSON(*event));
        return 0;
    });

}  // namespace
