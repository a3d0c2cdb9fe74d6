// The golden run: every case through retrieval, hybrid retrieval with the
// pseudo-embedding, the checker's judging with the rule judge and the model
// judge's prompt building, then the manuscripts through their readers.

#include <algorithm>
#include <cmath>
#include <memory>
#include <system_error>

#include "CheckCore/Checker/Checker.h"
#include "CheckCore/Checker/LibraryIndex.h"
#include "CheckCore/Golden/Golden.h"
#include "CheckCore/PDFManuscript/PDFManuscript.h"
#include "CheckCore/Readers/MarkdownReader.h"
#include "CheckCore/Readers/TextFile.h"
#include "CheckCore/Retrieval/EmbeddingStore.h"
#include "CheckCore/Retrieval/Embeddings.h"
#include "CheckCore/Text/SHA256Digest.h"
#include "CheckCore/Trail/Trail.h"
#include "QuorlatSupport/Cancellation.h"
#include "QuorlatSupport/RawValue.h"

namespace CheckCore {

namespace {

bool endsWith(std::string_view name, std::string_view ending) {
    // The size test comes first, so substr is never given a position past the end.
    // endsWith("a.md", ".md") is true, and endsWith("md", ".md") is false.
    return name.size() >= ending.size() && name.substr(name.size() - ending.size()) == ending;
}

// The names in a folder, one level, in byte order; a folder that is missing
// or cannot be listed gives none.
std::vector<std::string> sortedNames(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    std::error_code error;
    std::filesystem::directory_iterator it(folder, error);
    if (error) return names;
    // Any error while advancing drops the whole list rather than returning the names gathered so
    // far.
    for (const std::filesystem::directory_iterator end; it != end; it.increment(error)) {
        if (error) return {};
        names.push_back(it->path().filename().string());
    }
    if (error) return {};
    // Byte order puts "B.md" before "a.md", whatever order the folder yields.
    std::sort(names.begin(), names.end());
    return names;
}

Claim caseClaim(const Golden::Case& c) {
    Claim claim;
    // A case stands in for one claim at index 0, whose text and source text are both the case's
    // claim, located in Golden::caseFile.
    claim.index = 0;
    claim.text = c.claim;
    claim.sourceText = c.claim;
    // Each cite key becomes a cited work with only its key set.
    for (const std::string& key : c.keys) claim.works.push_back(CitedWork{key, std::nullopt, std::nullopt});
    claim.location.file = std::string(Golden::caseFile);
    return claim;
}

// The judgment recorded when the rule judge fails.
Judgment fallbackJudgment() {
    Judgment j;
    // A needsReview verdict with confidence 0, credited to the "rule" engine and not marked as
    // reused.
    j.verdict = Verdict::needsReview;
    j.confidence = 0;
    j.engine = "rule";
    j.reused = false;
    return j;
}

EmbeddingSpec pseudoSpec() {
    return EmbeddingSpec{std::string(Golden::embeddingModel), std::string(Embeddings::defaultInstruction)};
}

}  // namespace

std::string Golden::NeverCalled::generate(const std::string&, const std::string&, const std::optional<std::string>&,
                                          std::int64_t, std::stop_token) {
    // Any call throws Cancelled, so a golden run that reached the model would stop instead of
    // producing text.
    throw QuorlatSupport::Cancelled();
}

RuleJudge Golden::ruleJudge() { return RuleJudge(supportThreshold, reviewThreshold, true, true); }

ModelJudge Golden::modelJudge() {
    // This judge generates through NeverCalled and holds a rule judge. run and runCase use it only
    // for promptHash and for the method's prompt.
    return ModelJudge(std::make_shared<NeverCalled>(), shownPassages, true, false, true, ruleJudge(),
                      ModelJudge::PromptStyle::paraphrase, ModelJudge::NumbersScope::shown, true, 1,
                      ModelJudge::AnswerOrder::verdictFirst);
}

double Golden::rounded(double value, int places) {
    // For example, rounded(0.123456, 4) scales to 1234.56, which rounds to 1235 and gives 0.1235.
    // rounded(-0.00005, 4) gives -0.0001, because halves round away from zero.
    const double scale = std::pow(10.0, places);
    return std::round(value * scale) / scale;  // std::round: halves away from zero
}

std::vector<float> Golden::pseudoEmbedding(std::string_view text) {
    // The same text always gives the same 16 values. They are built from the 32 digest bytes taken
    // in pairs.
    const SHA256Digest::Bytes digest = SHA256Digest::hash(text);
    std::vector<float> vector;
    vector.reserve(16);
    for (std::size_t i = 0; i < 16; ++i) {
        const auto n = static_cast<std::uint16_t>((digest[2 * i] << 8) | digest[2 * i + 1]);
        // Each pair is read big-endian as n in 0..65535 and mapped to n / 32767.5 - 1, so 0 gives
        // -1 and 65535 gives 1. For example, the bytes 0x80 0x00 give 32768, which maps to about
        // 0.0000153.
        vector.push_back(static_cast<float>(n) / 32767.5f + -1.0f);
    }
    return vector;
}

Golden::ExpectedCase Golden::runCase(const Case& c, const PaperTexts& papers) {
    // A fresh cache for each call, so nothing is shared with other cases.
    IndexCache cache;
    return runCase(c, papers, cache);
}

Golden::ExpectedCase Golden::runCase(const Case& c, const PaperTexts& papers, IndexCache& cache) {
    const Claim claim = caseClaim(c);
    std::vector<PaperIndex> indexes;
    std::vector<Candidate> candidates;
    std::optional<std::vector<Candidate>> hybrid;
    // The indexes by cite key, as a check's driver would have found them.
    Checker::IndexCache found;

    // A case with papers runs retrieval. A case with only ready-made candidates uses them
    // directly. A case with neither is judged with no candidates and records no hybrid list.
    if (c.papers) {
        // Keys and papers pair by position, and the surplus of either is ignored. With 3 keys and
        // 2 papers, only the first two keys get indexes, so the third key is absent from found.
        const std::size_t pairs = std::min(c.keys.size(), c.papers->size());
        for (std::size_t i = 0; i < pairs; ++i) {
            const std::string& key = c.keys[i];
            const std::string& stem = (*c.papers)[i];
            // The NUL separator keeps pairs apart: ("ab", "c") and ("a", "bc") would both give
            // "abc" without it.
            std::string cacheKey = key;
            cacheKey.push_back('\0');
            cacheKey += stem;
            if (auto hit = cache.find(cacheKey); hit != cache.end()) {
                indexes.push_back(hit->second);
            } else if (auto text = papers.find(stem); text != papers.end()) {
                PaperIndex index(key, text->second, {});
                cache.emplace(cacheKey, index);
                indexes.push_back(std::move(index));
            } else {
                // A stem with no paper text is skipped, and its key gets no entry in found.
                continue;
            }
            // try_emplace keeps the first index when a key appears twice in keys.
            found.indexes.try_emplace(key, indexes.back());
        }

        for (const PaperIndex& index : indexes) {
            // Each index gives up to perPaper candidates, appended in index order.
            auto found = index.search(claim.text, perPaper);
            candidates.insert(candidates.end(), std::make_move_iterator(found.begin()),
                              std::make_move_iterator(found.end()));
        }
        // The ranking is coverage plus 0.15 for each matched number, highest first. Coverage 0.5
        // with 2 numbers scores 0.8 and beats 0.7 with none. The stable sort keeps paper order on
        // ties.
        std::stable_sort(candidates.begin(), candidates.end(), [](const Candidate& a, const Candidate& b) {
            return a.coverage + 0.15 * static_cast<double>(a.matchedNumbers.size()) >
                   b.coverage + 0.15 * static_cast<double>(b.matchedNumbers.size());
        });
        // At most kept candidates are left after the ranking.
        if (candidates.size() > static_cast<std::size_t>(kept)) candidates.resize(static_cast<std::size_t>(kept));

        // Pseudo-embeddings of the query and of every passage, under the
        // ids the checker's hybrid ranking looks up.
        const EmbeddingSpec embeddingSpec = pseudoSpec();
        auto store = std::make_shared<EmbeddingStore>();
        const std::string query = Embeddings::queryText(claim.text, embeddingSpec.queryInstruction);
        // Each vector is stored under the hash of exactly the text that was embedded: the query
        // with its instruction, and each passage after clipping.
        store->store(Embeddings::normalized(pseudoEmbedding(query)), Embeddings::textHash(query));
        for (const PaperIndex& index : indexes) {
            for (const Paragraph& passage : index.passages()) {
                const std::string cut = Embeddings::clip(passage.text);
                store->store(Embeddings::normalized(pseudoEmbedding(cut)), Embeddings::textHash(cut));
            }
        }
        // This checker has an empty library and a rule judge, and serves only hybridCandidates
        // with linear fusion.
        const Checker checker(LibraryIndex({}, {}), std::make_shared<NoTexts>(),
                              std::make_shared<RuleJudge>(ruleJudge()), kept,
                              EmbeddingRetrieval(embeddingSpec, store, EmbeddingRetrieval::Fusion::linear), false);
        // A std::nullopt result becomes an empty list, so every case with papers records a hybrid
        // list, possibly empty.
        hybrid = checker.hybridCandidates(claim.text, indexes).value_or(std::vector<Candidate>{});
    } else if (c.candidates) {
        candidates = *c.candidates;
    }

    Judgment judgment;
    if (c.papers) {
        // Judged as a check judges the claim: every key names a reference of
        // the library, a key without its paper is marked, and a claim none of
        // whose papers is there is unverifiable without asking the judge.
        std::vector<Reference> references;
        for (const std::string& key : c.keys) {
            Reference reference;
            reference.key = key;
            references.push_back(std::move(reference));
        }
        const auto judge = std::make_shared<RuleJudge>(ruleJudge());
        // This checker's library holds one bare reference per key and has no embedding retrieval.
        const Checker checker(LibraryIndex(references, {}), std::make_shared<NoTexts>(), judge, kept, std::nullopt,
                              false);
        // resolve sees only the indexes in found, so a key whose paper was skipped resolves
        // without an index.
        Checker::Resolution resolution = checker.resolve(claim, found);
        Checker::Prepared prepared;
        prepared.claim = claim;
        prepared.references = std::move(resolution.references);
        prepared.papers = indexes;
        prepared.issues = std::move(resolution.issues);
        prepared.candidates = candidates;
        // The judgment uses the plain retrieval's candidates, not the hybrid ones, and stops at
        // the rules stage.
        judgment = checker.check(prepared, *judge, std::nullopt, CheckResult::Stage::rules).judgment;
    } else {
        // Ready-made candidates stand for retrieval: the rule judge takes them
        // as they are.
        try {
            RuleJudge judge = ruleJudge();
            // Any exception from the rule judge yields fallbackJudgment, whose needsReview verdict
            // is what the expectation records.
            judgment = judge.judge(claim, candidates, indexes);
        } catch (...) {
            judgment = fallbackJudgment();
        }
    }

    ExpectedCase out;
    out.id = c.id;
    // claimHash is derived from the case's claim and its keys in their given order.
    out.claimHash = Trail::inputHash(c.claim, c.keys);
    if (c.papers) {
        // Candidates are recorded only for cases with papers, and ready-made candidates are not
        // echoed. score is kept to 4 places and coverage to 6.
        for (const Candidate& candidate : candidates) {
            out.candidates.push_back(ExpectedCandidate{candidate.key, candidate.paragraph.page,
                                                       candidate.paragraph.index, rounded(candidate.score, 4),
                                                       rounded(candidate.coverage, 6), candidate.matchedNumbers});
        }
    }
    if (hybrid) {
        out.hybrid.emplace();
        for (const Candidate& candidate : *hybrid) {
            // A missing similarity or fused value is recorded as 0.
            out.hybrid->push_back(ExpectedHybrid{candidate.key, candidate.paragraph.page, candidate.paragraph.index,
                                                 rounded(candidate.similarity.value_or(0), 4),
                                                 rounded(candidate.fused.value_or(0), 6)});
        }
    }
    // With no candidates, candidatesHash keeps its default.
    if (!candidates.empty()) out.candidatesHash = Trail::candidatesHash(candidates);
    out.ruleVerdict = std::string(QuorlatSupport::rawValue(judgment.verdict));
    for (Issue issue : judgment.issues) out.ruleIssues.emplace_back(QuorlatSupport::rawValue(issue));
    out.signals = judgment.signals;
    // inputHash is computed even when there are no candidates.
    out.inputHash = modelJudge().promptHash(claim, candidates);
    if (!candidates.empty()) {
        // Only the first shownPassages candidates go into the prompt: with 5 candidates and
        // shownPassages 3, the first 3.
        const std::vector<Candidate> shown(
            candidates.begin(),
            candidates.begin() + static_cast<std::ptrdiff_t>(std::min<std::size_t>(candidates.size(), shownPassages)));
        out.prompt = ModelJudge::userPrompt(claim.text, shown, ModelJudge::PromptStyle::paraphrase);
    }
    return out;
}

Golden::ExpectedManuscript Golden::expectedManuscript(const std::string& file, const std::vector<Claim>& claims) {
    ExpectedManuscript out;
    out.file = file;
    for (const Claim& claim : claims) {
        ExpectedClaim e;
        e.text = claim.text;
        for (const CitedWork& work : claim.works) e.keys.push_back(work.key);
        // Each claim's hash comes from its text and its keys in cited order, the same derivation
        // runCase uses for a case.
        e.claimHash = Trail::inputHash(claim.text, e.keys);
        e.line = claim.location.line;
        e.page = claim.location.page;
        out.claims.push_back(std::move(e));
    }
    return out;
}

Golden::Expected Golden::run(const std::filesystem::path& folder) {
    // "cases.json" must be readable, and its errors propagate. A missing "papers" or "manuscripts"
    // folder yields no names.
    const Cases cases = readCases(folder / "cases.json");

    PaperTexts papers;
    for (const std::string& name : sortedNames(folder / "papers")) {
        if (!endsWith(name, ".json")) continue;
        // Dropping the 5 characters of ".json" turns "smith2020.json" into the stem "smith2020",
        // which a case's papers entries name.
        papers[name.substr(0, name.size() - 5)] = readPaperFile(folder / "papers" / name).text;
    }

    Expected out;
    out.version = version;
    out.rulesVersion = rulesVersion;
    IndexCache cache;
    // One cache serves every case, so a key and stem pair used by several cases is indexed once.
    for (const Case& c : cases.cases) out.cases.push_back(runCase(c, papers, cache));

    const std::filesystem::path manuscripts = folder / "manuscripts";
    for (const std::string& name : sortedNames(manuscripts)) {
        // Names are tested for ".md" first, and names with neither ending are ignored. Manuscripts
        // are recorded in byte order of their names.
        if (endsWith(name, ".md")) {
            const std::string text = TextFile::utf8(manuscripts / name);
            const Manuscript manuscript = MarkdownReader().read(text, name);
            // The expectation takes the manuscript's mainFile, not the folder entry's name.
            out.manuscripts.push_back(expectedManuscript(manuscript.mainFile, manuscript.claims));
        } else if (endsWith(name, ".pdf-input.json")) {
            const PDFInput input = readPDFInput(manuscripts / name);
            // The reference list as the PDF's reference section would give
            // it: key, DOI, title and printed text only.
            std::vector<ReferenceHealth::ReferenceItem> items;
            items.reserve(input.references.size());
            for (const ReferenceItemRecord& record : input.references) {
                ReferenceHealth::ReferenceItem item;
                item.key = record.key;
                item.doi = record.doi;
                item.title = record.title;
                item.raw = record.raw;
                items.push_back(std::move(item));
            }
            // Parsed from the input's file and paragraphs and the copied reference items.
            const PDFManuscript::Result parsed = PDFManuscript::parse(input.file, input.paragraphs, items);
            out.manuscripts.push_back(expectedManuscript(parsed.manuscript.mainFile, parsed.manuscript.claims));
        }
    }

    // An empty string is recorded when the method has no prompt.
    out.prompt = modelJudge().method().prompt.value_or("");
    return out;
}

}  // namespace CheckCore
