// check MANUSCRIPT [--papers DIR|PDF]... [--texts DIR] [--bib FILE...]
// [--model-server URL --model NAME]: runs a check session, offline, and
// prints its events as JSON lines ({"event": "<name>", ...}); the audit
// trail is written beside the manuscript and a previous trail there is
// reused. Without papers every claim is unverifiable; without --bib the
// manuscript's own bibliography files serve. Without a model server the run
// judges by rules only; with one, the model judge (in the configuration a
// check run uses) asks the named model through the server's
// chat-completions endpoint after the rules, and answers of the previous
// trail for the same question are reused.
//
// Besides the session's own fields, "started" tells the run's inputs
// ("inputs": the bibliography files and where they came from, the names the
// manuscript gives that name no usable file and those of files outside the
// manuscript's folder, which are not read, the papers and texts given,
// "matchedPapers": by cited key, the file its paper's text comes from (the
// structured text of --texts, the PDF of the --papers paths, the text
// received from a sibling application), keys without one left out, and
// "warnings": what the manuscript and
// bibliography readers could not read whole, as "FILE:LINE: ..."
// sentences, and each --papers path that gives no paper text),
// each ruled result carries "quote" (the passage's sentences that the trail
// keeps as evidence), and "finished" tells what the trail carried over from
// the earlier trail ("carriedChecks": checks paired with an earlier check,
// same or reworded claim; "carriedAnswers": checks whose answer was given
// in an earlier run; "decisions": {"index", "decision"} for each check that
// holds a decision of the user).
//
// With --model-file FILE.gguf the model stage runs on this machine as the
// application runs it: the same model judge over the on-device text model
// and its shared runtime (--threads N sets the runtime's threads; 0 or
// absent follows its rule). Answers of the previous trail for the same
// question are reused; a claim the model gives no usable answer for keeps
// the rule judge's verdict, its engine marked "(fallback)".
//
// With --family DIR the paper texts that sibling applications handed over
// through the family folder DIR serve after the given ones (see
// FamilyShelfTexts.h); "started" then tells the exchange pass in
// "inputs"."family".
// With --own-key-service URL the model stage is the own-key judge, which
// sends each claim with its cited papers whole to a Messages service at
// URL: the cost estimate is printed first ("own_key_estimate"), and nothing
// is sent (and no check runs) without --accept-cost; then every reservation
// and settlement against the run's budget is an event, and "own_key_ledger"
// closes the run.
//
// A manuscript file that is empty (white space only) is an input mistake:
// told, exit status 1, and no trail is written.
//
// Exit status 3 when the audit trail could not be written: the reason is
// told once on standard error. An earlier trail that could not be read (not
// a trail, a newer format, larger than a trail may be) and was moved aside
// is told on standard error too.
#include <charconv>
#include <iostream>
#include <mutex>
#include <set>

#include <uuid/uuid.h>

#include "../CheckInputs.h"
#include "../FamilyShelfTexts.h"
#include "../OwnKeyStage.h"
#include "QuorlatCheck/OnDeviceModel/Runtime/LlamaRuntime.h"
#include "QuorlatCheck/OnDeviceModel/Runtime/LlamaTextModel.h"

namespace {

using namespace CheckCore;
using QuorlatSupport::Json;

std::string newRunID() {
    uuid_t id;
    ::uuid_generate_random(id);
    char text[37];
    ::uuid_unparse_lower(id, text);
    return text;
}

// A result as check-rules prints it, with its stage, where it was reused
// from and the quote of its evidence as the trail keeps it.
Json sessionResultJSON(const CheckResult& result) {
    Json out = Probe::resultJSON(result);
    out["stage"] = QuorlatSupport::rawValueJSON(result.stage);
    QuorlatSupport::putOptional(out, "reusedFrom", result.reusedFrom);
    if (result.judgment.evidence)
        out["quote"] = Trail::quote(result.judgment.evidence->paragraph.text, result.claim.text);
    return out;
}

Json inputsJSON(const Probe::CheckInputs& inputs, const QuorlatCheck::LoadedManuscript::Bibliography& bibliography,
                const std::vector<std::string>& warnings) {
    using From = QuorlatCheck::LoadedManuscript::Bibliography::From;
    Json out = Json::object();
    out["manuscript"] = inputs.manuscriptPath;
    Json files = Json::array();
    for (const std::filesystem::path& file : bibliography.files) files.push_back(file.string());
    out["bibliography"] = std::move(files);
    out["bibliographyFrom"] = bibliography.from == From::source       ? "arguments"
                              : bibliography.from == From::manuscript ? "manuscript"
                                                                      : "none";
    out["missingBibliography"] = bibliography.missing;
    out["outsideBibliography"] = bibliography.outside;
    out["papers"] = inputs.paperFolders;
    QuorlatSupport::putOptional(out, "texts", inputs.textsFolder);
    out["warnings"] = warnings;
    return out;
}

// What a run knows beyond its events: its identifier, its inputs and the
// ids of the earlier trail's checks.
struct RunContext {
    std::string runID;
    Json inputs;
    std::set<std::string> earlierChecks;
};

// What the run's trail holds from the earlier trail.
void putCarriedOver(Json& out, const Trail& trail, const RunContext& run) {
    std::int64_t checks = 0, answers = 0;
    Json decisions = Json::array();
    for (std::size_t i = 0; i < trail.checks.size(); ++i) {
        const Trail::Check& check = trail.checks[i];
        if (run.earlierChecks.count(check.id)) ++checks;
        if (check.judgedIn && *check.judgedIn != run.runID) ++answers;
        if (check.userDecision.holdsUserWork())
            decisions.push_back(
                Json{{"index", static_cast<std::int64_t>(i)}, {"decision", toJSON(check.userDecision)}});
    }
    out["carriedChecks"] = checks;
    out["carriedAnswers"] = answers;
    out["decisions"] = std::move(decisions);
}

Json eventJSON(const CheckEvent& event, const RunContext& run) {
    Json out = Json::object();
    out["event"] = std::string(event.name());
    if (auto e = event.get<CheckEvent::Started>()) {
        out["claims"] = e->claims;
        out["mode"] = QuorlatSupport::rawValueJSON(e->mode);
        out["reason"] = QuorlatSupport::rawValueJSON(e->reason);
        out["inputs"] = run.inputs;
    } else if (auto e = event.get<CheckEvent::Ruled>()) {
        out["index"] = e->index;
        out["result"] = sessionResultJSON(e->result);
    } else if (auto e = event.get<CheckEvent::RulesFinished>()) {
        out["counts"] = toJSON(e->counts);
    } else if (auto e = event.get<CheckEvent::Health>()) {
        out["report"] = toJSON(e->report);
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
        out["mode"] = QuorlatSupport::rawValueJSON(e->outcome.mode);
        out["results"] = static_cast<std::int64_t>(e->outcome.results.size());
        QuorlatSupport::putOptional(out, "saveError", e->outcome.saveError);
        putCarriedOver(out, e->outcome.trail, run);
    }
    return out;
}

// The model server's options, taken out of the arguments: both or neither.
struct ModelServerOptions {
    std::optional<std::string> url;
    std::optional<std::string> model;
};

ModelServerOptions takeModelServerOptions(Probe::Args& args) {
    ModelServerOptions options;
    Probe::Args rest;
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::optional<std::string>* target = args[i] == "--model-server" ? &options.url
                                             : args[i] == "--model"      ? &options.model
                                                                         : nullptr;
        if (!target) {
            rest.push_back(args[i]);
            continue;
        }
        if (i + 1 >= args.size()) throw Probe::UsageError(args[i] + " needs a value");
        *target = args[++i];
    }
    if (options.url.has_value() != options.model.has_value())
        throw Probe::UsageError("--model-server URL and --model NAME go together");
    args = std::move(rest);
    return options;
}

// The on-device model's options, taken out of the arguments.
struct ModelFileOptions {
    std::optional<std::string> file;
    int threads = 0;
};

ModelFileOptions takeModelFileOptions(Probe::Args& args) {
    ModelFileOptions options;
    bool threadsGiven = false;
    Probe::Args rest;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] != "--model-file" && args[i] != "--threads") {
            rest.push_back(args[i]);
            continue;
        }
        if (i + 1 >= args.size()) throw Probe::UsageError(args[i] + " needs a value");
        const std::string& value = args[++i];
        if (args[i - 1] == "--model-file") {
            options.file = value;
            continue;
        }
        int threads = 0;
        const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), threads);
        if (error != std::errc() || end != value.data() + value.size() || threads < 0 || threads > 1024)
            throw Probe::UsageError("--threads needs a count from 0 to 1024, not " + value);
        options.threads = threads;
        threadsGiven = true;
    }
    if (threadsGiven && !options.file) throw Probe::UsageError("--threads goes with --model-file");
    args = std::move(rest);
    return options;
}

// The on-device model judge, built as the application builds it.
std::shared_ptr<ModelBackedJudge> onDeviceJudge(const ModelFileOptions& options) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(*options.file, error))
        throw Probe::InputError(*options.file + ": no model file there (give the path of a .gguf file)");
    QuorlatCheck::LlamaRuntime::shared().setThreads(options.threads);
    auto model = std::make_shared<QuorlatCheck::LlamaTextModel>(*options.file);
    return std::make_shared<ModelJudge>(ModelJudge::standard(std::move(model)));
}

// Seconds a served model may take without sending anything before a
// question is given up (a long answer on a slow machine takes minutes).
constexpr double modelServerTimeout = 300;

Probe::Command check(
    "check",
    "check MANUSCRIPT [--papers DIR|PDF]... [--texts DIR] [--bib FILE...] [--model-server URL --model NAME]\n"
    "      [--model-file FILE.gguf [--threads N]] [--family DIR] [--own-key-service URL [--accept-cost]]\n"
    "      exit status 1: an input cannot be read; 3: the audit trail could not be written",
    [](const Probe::Args& given) {
        Probe::Args args = given;
        const ModelServerOptions served = takeModelServerOptions(args);
        const ModelFileOptions onDevice = takeModelFileOptions(args);
        const std::optional<std::string> familyFolder = Probe::takeFamilyFolder(args);
        const Probe::OwnKeyOptions ownKey = Probe::OwnKeyOptions::take(args);
        if (int(served.url.has_value()) + int(onDevice.file.has_value()) + int(ownKey.service.has_value()) > 1)
            throw Probe::UsageError("--model-server, --model-file and --own-key-service exclude each other");
        // The gate's events come from the run's thread.
        std::mutex printing;
        const auto print = [&printing](const Json& event) {
            std::lock_guard guard(printing);
            Probe::printJson(event);
            std::fflush(stdout);
        };
        std::shared_ptr<ModelBackedJudge> modelJudge;
        if (served.url) {
            auto model = std::make_shared<LlamaServerModel>(*served.model, *served.url, modelServerTimeout);
            try {
                model->endpoint();
            } catch (const LlamaServerModel::Error& e) {
                throw Probe::InputError(std::string(e.what()) +
                                        " (--model-server takes https, or http to this machine)");
            }
            modelJudge = std::make_shared<ModelJudge>(ModelJudge::standard(std::move(model)));
        }
        if (onDevice.file) modelJudge = onDeviceJudge(onDevice);
        const Probe::CheckInputs inputs = Probe::CheckInputs::parse(args, false);
        QuorlatCheck::LoadedManuscript loaded = inputs.open();
        // Nothing to check: said, and no trail is written for it.
        if (loaded.mainFileEmpty)
            throw Probe::InputError(inputs.manuscriptPath + ": the file is empty; there is nothing to check");
        const QuorlatCheck::LoadedManuscript::Bibliography& bibliography = loaded.bibliography;
        // The file each source takes a reference's text from, in the order
        // the sources serve.
        std::vector<Probe::PaperFile> paperFiles;
        // What the readers could not read whole, for the user to see.
        std::vector<std::string> warnings = loaded.manuscript.warnings;
        warnings.insert(warnings.end(), bibliography.warnings.begin(), bibliography.warnings.end());
        auto texts = inputs.texts(loaded, &paperFiles, &warnings);
        Manuscript manuscript = std::move(loaded.manuscript);
        const std::vector<Reference>& references = loaded.bibReferences;
        std::optional<Json> family;
        if (familyFolder) {
            auto shelved = Probe::withFamilyTexts(std::move(texts), *familyFolder, references);
            texts = std::move(shelved.texts);
            family = std::move(shelved.report);
            paperFiles.push_back(std::move(shelved.file));
        }
        const std::filesystem::path trailPath = Trail::fileURL(inputs.manuscriptPath);
        const TrailFile::Loaded previous = TrailFile(trailPath).load();
        // One library for the estimate, the matched papers and the check:
        // each resolves the cited keys in it.
        LibraryIndex library(references, {});
        std::optional<Probe::OwnKeyStage> ownKeyStage;
        if (ownKey.service) {
            ownKeyStage.emplace(*ownKey.service, print);
            ownKeyStage->plan(manuscript, library, texts, previous.trail);
            if (!ownKey.acceptCost) {
                std::cerr << "quorlat-probe check: nothing was sent; give --accept-cost to send at this cost\n";
                return 0;
            }
            modelJudge = ownKeyStage->judge();
        }
        RunContext run{newRunID(), inputsJSON(inputs, bibliography, warnings), {}};
        run.inputs["matchedPapers"] = Probe::CheckInputs::matchedPDFs(paperFiles, manuscript, library);
        if (family) run.inputs["family"] = *family;
        if (previous.trail)
            for (const Trail::Check& check : previous.trail->checks) run.earlierChecks.insert(check.id);

        CheckRequest request{.manuscript = std::move(manuscript),
                             .library = std::move(library),
                             .texts = std::move(texts),
                             .rules = RuleJudge::standard(),
                             .model = modelJudge,
                             .previous = previous.trail,
                             .health = std::move(loaded.health),
                             .trailURL = trailPath,
                             .saveEvery = 10,
                             .runID = run.runID,
                             .toolVersion = std::string(ReferenceHealth::buildVersion()),
                             .libraryType = loaded.pdf ? "pdf" : "bibtex",
                             .engine = ownKeyStage  ? "own-key"
                                       : modelJudge ? "local"
                                                    : "rule",
                             .topK = 5};
        CheckSession session(std::move(request));
        std::optional<std::string> saveError;
        while (auto event = session.nextEvent()) {
            print(eventJSON(*event, run));
            if (auto finished = event->get<CheckEvent::Finished>()) saveError = finished->outcome.saveError;
            // A trail that could not be read was set aside: the user's
            // decisions in it are not in the new trail, so this is told
            // where it cannot be missed.
            if (auto saved = event->get<CheckEvent::Saved>(); saved && saved->movedAside) {
                std::fflush(stdout);
                std::cerr << "quorlat-probe check: the earlier audit trail could not be read ("
                          << (previous.problems.empty() ? std::string("unreadable") : previous.problems.front())
                          << "); it was moved aside to " << saved->movedAside->string()
                          << " and a new trail was started\n";
            }
        }
        if (ownKeyStage) print(ownKeyStage->ledgerEvent());
        if (saveError) {
            std::fflush(stdout);
            std::cerr << "quorlat-probe check: the audit trail could not be written (" << *saveError
                      << "); the results were not kept\n";
            return 3;
        }
        return 0;
    });

}  // namespace
