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

// A result as check-rules prints it, with its stage and where it was reused
// from.
Json sessionResultJSON(const CheckResult& result) {
    Json out = Probe::resultJSON(result);
    out["stage"] = Support::rawValueJSON(result.stage);
    Support::putOptional(out, "reusedFrom", result.reusedFrom);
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
        out["result"] = sessionResultJSON(e->result);
    } else if (auto e = event.get<CheckEvent::RulesFinished>()) {
        out["counts"] = e->counts.toJSON();
    } else if (auto e = event.get<CheckEvent::Health>()) {
        out["report"] = e->report.toJSON();
    } else if (auto e = event.get<CheckEvent::Judged>()) {
        out["index"] = e->index;
        out["result"] = sessionResultJSON(e->result);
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
        Support::putOptional(out, "saveError", e->outcome.saveError);
    }
    return out;
}

Probe::Command check(
    "check", "check MANUSCRIPT [--papers DIR]... [--texts DIR] [--bib FILE...]", [](const Probe::Args& args) {
        const Probe::CheckInputs inputs = Probe::CheckInputs::parse(args);
        Manuscript manuscript = inputs.manuscript();
        const auto entries = inputs.entries();
        const std::vector<Reference> bibliography = Probe::referencesOf(entries);
        const std::filesystem::path trailPath = Trail::fileURL(inputs.manuscriptPath);
        const TrailFile::Loaded previous = TrailFile(trailPath).load();
        ReferenceHealth::HealthInput health =
            inputs.bibFiles.empty() ? HealthBridge::input(manuscript) : HealthBridge::input(entries, &manuscript);

        CheckRequest request(std::move(manuscript), LibraryIndex(bibliography, {}), inputs.texts(),
                             RuleJudge::standard(), nullptr, std::nullopt, previous.trail,
                             std::move(health), HealthOptions{}, std::nullopt, trailPath, 10, newRunID(),
                             PROBE_VERSION, "bibtex", "rule", 5, std::nullopt, nullptr);
        CheckSession session(std::move(request));
        while (auto event = session.nextEvent()) Probe::printJson(eventJSON(*event));
        return 0;
    });

}  // namespace
